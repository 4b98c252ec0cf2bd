#include "platform/terminal/terminal_capabilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include <clocale>

#include <langinfo.h>
#include <term.h>

namespace {

// ANSI colour number of each PC colour 0-7 (black, blue, green, cyan, red,
// magenta, brown, light grey).
constexpr int AnsiColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A string capability of the entry set up last; nullptr when absent.
const char* StringCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// Drops the delays ("$<5>", "$<2*/>") that only tputs understands.
std::string WithoutPadding(const char* text) {
  std::string result;
  for (const char* at = text; *at != '\0'; ++at) {
    const char* close = at[0] == '$' && at[1] == '<' ? std::strchr(at, '>') : nullptr;
    if (close != nullptr) {
      at = close;
    } else {
      result += *at;
    }
  }
  return result;
}

std::string Plain(const char* name) {
  const char* value = StringCapability(name);
  return value == nullptr ? std::string() : WithoutPadding(value);
}

std::string Expanded(const char* capability, long first, long second = 0) {
  if (capability == nullptr) return std::string();
  const char* text = tiparm(capability, first, second);
  return text == nullptr ? std::string() : WithoutPadding(text);
}

void LoadCellMoves(TerminalCapabilities& out, const char* cup);
void LoadRowMoves(TerminalCapabilities& out, const char* hpa, const char* cuf);

void LoadMoves(TerminalCapabilities& out) {
  const char* cup = StringCapability("cup");
  const char* hpa = StringCapability("hpa");
  const char* cuf = StringCapability("cuf");
  LoadCellMoves(out, cup);
  LoadRowMoves(out, hpa, cuf);
  std::string cuf1 = Plain("cuf1");
  if (!cuf1.empty() && (out.RightBy[1].empty() || cuf1.size() < out.RightBy[1].size())) out.RightBy[1] = cuf1;
  if (cup != nullptr) out.CursorAddress = cup;
  if (hpa != nullptr) out.ColumnAddress = hpa;
  out.LineDown = Plain("cud1");
  out.CarriageReturn = Plain("cr");
  if (out.CarriageReturn.empty()) out.CarriageReturn = "\r";
}

// Foreground or background sequences of the 16 or 8 PC colours: setaf/setab
// take ANSI numbers, the older setf/setb take PC numbers.
void LoadColourSequences(TerminalCapabilities& out) {
  const char* ansiFore = StringCapability("setaf");
  const char* ansiBack = StringCapability("setab");
  const char* pcFore = StringCapability("setf");
  const char* pcBack = StringCapability("setb");
  bool sixteen = out.Colours >= 16;
  for (int colour = 0; colour < 16; ++colour) {
    int base = colour & 7;
    int bright = colour >= 8 && sixteen ? 8 : 0;
    if (ansiFore != nullptr) {
      out.Foreground[colour] = Expanded(ansiFore, AnsiColourOf[base] + bright);
    } else if (pcFore != nullptr) {
      out.Foreground[colour] = Expanded(pcFore, base + bright);
    } else {
      out.Foreground[colour] = "\x1b[" + std::to_string((bright ? 90 : 30) + AnsiColourOf[base]) + "m";
    }
  }
  for (int colour = 0; colour < 8; ++colour) {
    if (ansiBack != nullptr) {
      out.Background[colour] = Expanded(ansiBack, AnsiColourOf[colour]);
    } else if (pcBack != nullptr) {
      out.Background[colour] = Expanded(pcBack, colour);
    } else {
      out.Background[colour] = "\x1b[" + std::to_string(40 + AnsiColourOf[colour]) + "m";
    }
  }
  out.BrightByBold = !sixteen && !out.Bold.empty();
}

void LoadColours(TerminalCapabilities& out) {
  out.Colours = std::max(0, tigetnum("colors"));
  const char* noColour = std::getenv("NO_COLOR");
  out.Monochrome = out.Colours < 8 || (noColour != nullptr && noColour[0] != '\0');
  out.ResetAttributes = Plain("sgr0");
  if (out.ResetAttributes.empty()) out.ResetAttributes = "\x1b[m";
  out.Bold = Plain("bold");
  out.Blink = Plain("blink");
  out.Reverse = Plain("rev");
  if (out.Reverse.empty()) out.Reverse = Plain("smso");
  if (out.Reverse.empty()) out.Reverse = Plain("smul");
  if (!out.Monochrome) LoadColourSequences(out);
}

bool NameStartsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// Ss/Se where the entry has them; otherwise the known terminals: the Linux
// console's own sequence, and DECSCUSR for the xterm-like ones.
void LoadCursorShapes(std::string_view term, TerminalCapabilities& out) {
  if (const char* ss = StringCapability("Ss")) {
    out.UnderlineCursor = Expanded(ss, 3);
    out.BlockCursor = Expanded(ss, 1);
    out.DefaultCursorShape = StringCapability("Se") ? Plain("Se") : Expanded(ss, 0);
  } else if (NameStartsWithAny(term, {"linux"})) {
    out.UnderlineCursor = "\x1b[?2c";
    out.BlockCursor = "\x1b[?6c";
    out.DefaultCursorShape = "\x1b[?0c";
  } else if (NameStartsWithAny(term, {"xterm", "rxvt-unicode", "tmux", "alacritty", "foot", "kitty", "st-",
                                      "vte", "gnome", "konsole", "wezterm"})) {
    out.UnderlineCursor = "\x1b[3 q";
    out.BlockCursor = "\x1b[1 q";
    out.DefaultCursorShape = "\x1b[0 q";
  }
}

void LoadScreenStrings(TerminalCapabilities& out) {
  out.HideCursor = Plain("civis");
  out.ShowCursor = Plain("cnorm");
  out.EnterFullScreen = Plain("smcup");
  out.LeaveFullScreen = Plain("rmcup");
  out.Clear = Plain("clear");
  out.ClearToEndOfLine = Plain("el");
  out.AutoMarginsOff = Plain("rmam");
  out.AutoMarginsOn = Plain("smam");
}

// ---------------------------------------------------------------------------
// Capabilities that save bytes

// Splits text around the decimal numbers first and (when second >= 0)
// second, in that order; false when they are not there.
bool SplitAround(const std::string& text, int first, int second, NumberedCapability& out) {
  std::string firstText = std::to_string(first);
  size_t at = text.find(firstText);
  if (at == std::string::npos) return false;
  out.Before = text.substr(0, at);
  std::string rest = text.substr(at + firstText.size());
  if (second >= 0) {
    std::string secondText = std::to_string(second);
    size_t next = rest.find(secondText);
    if (next == std::string::npos) return false;
    out.Between = rest.substr(0, next);
    rest = rest.substr(next + secondText.size());
  }
  out.After = rest;
  return true;
}

// A capability of one or two numbers as text around them: expand(a, b)
// gives its text for the numbers a and b. Checked on a second pair of
// numbers; absent when the expansion does not follow that form.
template <typename Expand>
NumberedCapability Numbered(const char* name, bool two, Expand expand) {
  NumberedCapability result;
  if (StringCapability(name) == nullptr) return result;
  if (!SplitAround(expand(11, 21), 11, two ? 21 : -1, result)) return result;
  std::string check = two ? result.With(4, 41) : result.With(4);
  result.Present = check == expand(4, 41) && !result.Before.empty();
  if (!result.Present) result = NumberedCapability();
  return result;
}

// The move to every cell of the screen: where cup is text around two
// decimal numbers, by filling them in (a start-up of 2,000 moves without as
// many runs of terminfo's parameter machine); else through terminfo.
void LoadCellMoves(TerminalCapabilities& out, const char* cup) {
  NumberedCapability& form = out.CursorForm;
  form = Numbered("cup", true, [cup](long row, long col) { return Expanded(cup, row - 1, col - 1); });
  for (int row = 0; row < ScreenRows; ++row) {
    for (int col = 0; col < ScreenColumns; ++col)
      out.MoveTo[row][col] = form.Present ? form.With(row + 1, col + 1) : Expanded(cup, row, col);
  }
}

// The moves within a row to every column and by every count, the same way.
void LoadRowMoves(TerminalCapabilities& out, const char* hpa, const char* cuf) {
  out.ColumnForm = Numbered("hpa", false, [hpa](long col, long) { return Expanded(hpa, col - 1); });
  NumberedCapability right = Numbered("cuf", false, [cuf](long by, long) { return Expanded(cuf, by); });
  for (int col = 0; col < ScreenColumns; ++col) {
    out.ColumnTo[col] = out.ColumnForm.Present ? out.ColumnForm.With(col + 1) : Expanded(hpa, col);
    if (col > 0) out.RightBy[col] = right.Present ? right.With(col) : Expanded(cuf, col);
  }
}

// rep: the character given, then a repeat of it; kept without the character.
NumberedCapability LoadRepeat() {
  const char* rep = StringCapability("rep");
  return Numbered("rep", false, [rep](long count, long) {
    std::string text = Expanded(rep, 'x', count + 1);  // the character and count more
    return text.empty() || text[0] != 'x' ? std::string() : text.substr(1);
  });
}

// The parameter text of a plain "ESC [ n m" attribute string; empty when
// the string has another form.
std::string ParameterOf(const std::string& text) {
  if (text.size() < 4 || text.compare(0, 2, "\x1b[") != 0 || text.back() != 'm') return std::string();
  std::string parameter = text.substr(2, text.size() - 3);
  for (char c : parameter)
    if ((c < '0' || c > '9') && c != ';') return std::string();
  return parameter;
}

// Where every attribute string is a plain SGR, they can go out combined.
void LoadCombinedAttributes(TerminalCapabilities& out) {
  const std::string& reset = out.ResetAttributes;
  size_t plain = reset.find("\x1b[m");
  size_t plainLength = 3;
  if (plain == std::string::npos) {
    plain = reset.find("\x1b[0m");
    plainLength = 4;
  }
  if (plain == std::string::npos) return;
  out.ResetExtra = reset.substr(0, plain) + reset.substr(plain + plainLength);
  bool combined = true;
  auto take = [&combined](const std::string& text, std::string& parameter) {
    parameter = ParameterOf(text);
    if (!text.empty() && parameter.empty()) combined = false;
  };
  take(out.Bold, out.BoldParameter);
  take(out.Blink, out.BlinkParameter);
  take(out.Reverse, out.ReverseParameter);
  if (!out.Monochrome) {
    for (int colour = 0; colour < 16; ++colour) take(out.Foreground[colour], out.ForegroundParameter[colour]);
    for (int colour = 0; colour < 8; ++colour) take(out.Background[colour], out.BackgroundParameter[colour]);
  }
  out.CombinedAttributes = combined;
}

void LoadByteSavers(TerminalCapabilities& out) {
  out.RepeatLast = LoadRepeat();
  const char* csr = StringCapability("csr");
  out.ScrollRows =
      Numbered("csr", true, [csr](long top, long bottom) { return Expanded(csr, top - 1, bottom - 1); });
  const char* smglr = StringCapability("smglr");
  out.ColumnMargins = Numbered(
      "smglr", true, [smglr](long left, long right) { return Expanded(smglr, left - 1, right - 1); });
  out.ColumnMarginsOff = Plain("mgc");
  const char* indn = StringCapability("indn");
  out.ScrollUpBy = Numbered("indn", false, [indn](long count, long) { return Expanded(indn, count); });
  const char* rin = StringCapability("rin");
  out.ScrollDownBy = Numbered("rin", false, [rin](long count, long) { return Expanded(rin, count); });
  out.ScrollUp = Plain("ind");
  out.ScrollDown = Plain("ri");
  LoadCombinedAttributes(out);
}

// acsc pairs a VT100 line-drawing character with the byte this terminal
// shows it for. A byte outside printable ASCII (the Linux console's code
// page 437 bytes) is not kept: in a locale that is not UTF-8 no byte of
// 80h or more and no control byte goes out as screen content.
void LoadAlternateCharset(TerminalCapabilities& out) {
  out.EnterAlternateCharset = Plain("smacs");
  out.LeaveAlternateCharset = Plain("rmacs");
  out.EnableAlternateCharset = Plain("enacs");
  const char* pairs = StringCapability("acsc");
  if (pairs == nullptr || out.EnterAlternateCharset.empty() || out.LeaveAlternateCharset.empty()) return;
  for (const char* at = pairs; at[0] != '\0' && at[1] != '\0'; at += 2) {
    unsigned char name = static_cast<unsigned char>(at[0]);
    unsigned char shown = static_cast<unsigned char>(at[1]);
    if (name < 128 && shown > 0x20 && shown < 0x7F) out.AlternateCharacters[name] = static_cast<char>(shown);
  }
}

// The keys the program acts on and their PC scan codes.
constexpr struct {
  const char* Name;
  uint8_t ScanCode;
} KeyCapabilities[] = {{"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71},
                       {"kend", 79},  {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83},
                       {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},
                       {"kf6", 64},   {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68}};

void LoadKeys(TerminalCapabilities& out) {
  for (const auto& key : KeyCapabilities) {
    const char* text = StringCapability(key.Name);
    if (text != nullptr && text[0] == '\x1b' && text[1] != '\0')
      out.KeyStrings.push_back(KeyString{text, 0, key.ScanCode});
  }
  out.KeypadOn = Plain("smkx");
  out.KeypadOff = Plain("rmkx");
  out.MouseKey = Plain("kmous");
  out.Columns = std::max(0, tigetnum("cols"));
  out.Lines = std::max(0, tigetnum("lines"));
}

}  // namespace

bool LoadTerminalCapabilities(const char* term, TerminalCapabilities& out, std::string& error) {
  if (term == nullptr || term[0] == '\0') {
    error = "TERM is not set; it must name a terminal type that can move the cursor";
    return false;
  }
  int status = 0;
  if (setupterm(term, 1, &status) != 0) {  // 0: OK
    error = std::string("the terminal type \"") + term + "\" (TERM) is not known to terminfo";
    return false;
  }
  out = TerminalCapabilities();
  bool addressable = StringCapability("cup") != nullptr;
  if (addressable) {
    LoadMoves(out);
    LoadColours(out);
    LoadCursorShapes(term, out);
    LoadScreenStrings(out);
    LoadAlternateCharset(out);
    LoadKeys(out);
    LoadByteSavers(out);
  }
  del_curterm(cur_term);
  if (!addressable) {
    error = std::string("the terminal type \"") + term + "\" (TERM) cannot move the cursor";
    return false;
  }
  return true;
}

std::string CursorMoveTo(const TerminalCapabilities& caps, int column, int row) {
  if (caps.CursorAddress.empty() || column < 1 || row < 1) return std::string();
  if (caps.CursorForm.Present) return caps.CursorForm.With(row, column);
  return Expanded(caps.CursorAddress.c_str(), row - 1, column - 1);
}

std::string ColumnMoveTo(const TerminalCapabilities& caps, int column) {
  if (caps.ColumnAddress.empty() || column < 1) return std::string();
  if (caps.ColumnForm.Present) return caps.ColumnForm.With(column);
  return Expanded(caps.ColumnAddress.c_str(), column - 1);
}

namespace {

bool NamesUtf8(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // A locale the system lacks (LANG forwarded by ssh, a bare container):
    // its name still tells what the user's terminal speaks.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name != nullptr && name[0] != '\0') return NamesUtf8(name);
    }
    return false;
  }
  return NamesUtf8(nl_langinfo(CODESET));
}
