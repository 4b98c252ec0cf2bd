#include "platform/terminal/key_decoder.h"

#include <algorithm>

namespace {

// PC scan codes of the keys the decoder gives.
enum : uint8_t {
  ScanEscape = 1,
  ScanCtrlTwo = 3,
  ScanBackspace = 14,
  ScanTab = 15,
  ScanEnter = 28,
  ScanF1 = 59,
  ScanHome = 71,
  ScanUp = 72,
  ScanPageUp = 73,
  ScanLeft = 75,
  ScanRight = 77,
  ScanEnd = 79,
  ScanDown = 80,
  ScanPageDown = 81,
  ScanInsert = 82,
  ScanDelete = 83,
  ScanBeyondAscii = 127,  // no PC key: a character the keyboard has and ASCII lacks
};

// Scan code of each printable ASCII character on a US keyboard (20h-7Eh).
constexpr uint8_t PrintableScanCode[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  // space ! " # $ % & ' ( ) * + , - . /
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0-9 : ; < = > ?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // P-Z [ \ ] ^ _
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // ` a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // p-z { | } ~
};

constexpr size_t LongestSequence = 64;  // longer escape sequences are dropped
constexpr int LongestHeader = 32;       // a Zmodem hex header is 21 bytes with its XON

constexpr unsigned char Can = 0x18;  // Zmodem's ZDLE, and its cancel
constexpr unsigned char Xon = 0x11;

// What the front of the pending bytes gave.
struct Step {
  bool NeedMore = false;  // the bytes so far start a longer sequence
  size_t Length = 0;      // bytes consumed
  bool HasInput = false;
  bool StartsSkipping = false;  // an overlong sequence: drop up to its end
  bool SkipInIntermediates = false;
  bool SkipDigitsOnly = false;
  ProtocolSkip StartsProtocol = ProtocolSkip::None;
  TerminalInput Input;
};

Step NeedMoreBytes() {
  Step step;
  step.NeedMore = true;
  return step;
}

Step Dropped(size_t length) {
  Step step;
  step.Length = length;
  return step;
}

Step KeyStep(size_t length, uint8_t character, uint8_t scanCode) {
  Step step = Dropped(length);
  step.HasInput = true;
  step.Input.Character = character;
  step.Input.ScanCode = scanCode;
  return step;
}

Step ExtendedKey(size_t length, uint8_t scanCode) { return KeyStep(length, 0, scanCode); }

uint8_t ScanCodeOfLetter(char letter) { return PrintableScanCode[(letter | 0x20) - 0x20]; }

bool IsLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// ---------------------------------------------------------------------------
// Single bytes

Step ControlKey(unsigned char byte) {
  switch (byte) {
    case 0x00: return KeyStep(1, 0, ScanCtrlTwo);
    case 0x08:
    case 0x7F: return KeyStep(1, 8, ScanBackspace);
    case 0x09: return KeyStep(1, 9, ScanTab);
    case 0x0A:
    case 0x0D: return KeyStep(1, 13, ScanEnter);
    default: break;
  }
  if (byte <= 0x1A) return KeyStep(1, byte, ScanCodeOfLetter(static_cast<char>('a' + byte - 1)));
  static constexpr uint8_t Others[4] = {43, 27, 7, 12};  // Ctrl-\ Ctrl-] Ctrl-^ Ctrl-_
  return KeyStep(1, byte, Others[byte - 0x1C]);
}

// A UTF-8 character is a key beyond ASCII; a byte that starts none is dropped alone.
Step NonAscii(std::string_view bytes, bool finishing) {
  unsigned char lead = static_cast<unsigned char>(bytes[0]);
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  for (size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return finishing ? Dropped(i) : NeedMoreBytes();
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return Dropped(i);
  }
  return length == 1 ? Dropped(1) : ExtendedKey(length, ScanBeyondAscii);
}

// ---------------------------------------------------------------------------
// Escape sequences

// Keys of "CSI n ~" (VT220, Linux console, rxvt; "$", "^" and "@" are
// rxvt's modified forms). F11 and up are not PC keys of this keyboard.
Step TildeKey(size_t length, int number) {
  switch (number) {
    case 1:
    case 7: return ExtendedKey(length, ScanHome);
    case 2: return ExtendedKey(length, ScanInsert);
    case 3: return ExtendedKey(length, ScanDelete);
    case 4:
    case 8: return ExtendedKey(length, ScanEnd);
    case 5: return ExtendedKey(length, ScanPageUp);
    case 6: return ExtendedKey(length, ScanPageDown);
    default: break;
  }
  if (number >= 11 && number <= 15) return ExtendedKey(length, ScanF1 + number - 11);
  if (number >= 17 && number <= 21) return ExtendedKey(length, ScanF1 + 5 + number - 17);
  return Dropped(length);
}

// Keys of a final letter shared by CSI and SS3 (arrows, Home, End, F1-F4;
// lower-case arrows are rxvt's shifted and controlled ones).
Step LetterKey(size_t length, char final) {
  switch (final) {
    case 'A':
    case 'a': return ExtendedKey(length, ScanUp);
    case 'B':
    case 'b': return ExtendedKey(length, ScanDown);
    case 'C':
    case 'c': return ExtendedKey(length, ScanRight);
    case 'D':
    case 'd': return ExtendedKey(length, ScanLeft);
    case 'H': return ExtendedKey(length, ScanHome);
    case 'F': return ExtendedKey(length, ScanEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return ExtendedKey(length, ScanF1 + final - 'P');
    default: return Dropped(length);
  }
}

// The numbers of a parameter string "12;34;5"; missing ones are 0.
void ReadParameters(std::string_view text, int* numbers, int count) {
  for (int i = 0; i < count; ++i) numbers[i] = 0;
  int index = 0;
  for (char byte : text) {
    if (byte == ';') {
      ++index;
    } else if (byte >= '0' && byte <= '9' && index < count && numbers[index] < 100000) {
      numbers[index] = numbers[index] * 10 + (byte - '0');
    }
  }
}

// A mouse report (SGR or X10 button byte): presses of the left and right
// button and wheel steps; releases, the middle button and motion give none.
Step MouseStep(size_t length, int button, int col, int row, bool press) {
  Step step = Dropped(length);
  if (!press || (button & 32) != 0) return step;
  static constexpr int None = -1;
  int low = button & 3;
  int action = (button & 64) != 0 ? (low == 0   ? int(MouseAction::WheelUp)
                                     : low == 1 ? int(MouseAction::WheelDown)
                                                : None)
                                  : (low == 0   ? int(MouseAction::LeftPress)
                                     : low == 2 ? int(MouseAction::RightPress)
                                                : None);
  if (action == None) return step;
  step.HasInput = true;
  step.Input.What = TerminalInput::Kind::Mouse;
  step.Input.Mouse = static_cast<MouseAction>(action);
  step.Input.Col = col;
  step.Input.Row = row;
  return step;
}

// X10 mouse: CSI M and three bytes (button, column, row, each plus 32).
Step X10Mouse(std::string_view bytes, bool finishing) {
  if (bytes.size() < 6) return finishing ? Dropped(bytes.size()) : NeedMoreBytes();
  auto value = [&](int i) { return static_cast<unsigned char>(bytes[i]) - 32; };
  return MouseStep(6, value(3), value(4), value(5), (value(3) & 3) != 3);
}

Step CursorReport(size_t length, int row, int col) {
  Step step = Dropped(length);
  step.HasInput = true;
  step.Input.What = TerminalInput::Kind::CursorReport;
  step.Input.Row = row;
  step.Input.Col = col;
  return step;
}

// A complete CSI sequence: parameters, intermediates and the final byte.
// Modified keys (CSI 1;5A, CSI 3;5~) give the plain key.
Step CompleteCsi(size_t length, std::string_view parameters, std::string_view intermediates, char final) {
  int numbers[3];
  ReadParameters(parameters, numbers, 3);
  bool twoNumbers = parameters.find(';') != std::string_view::npos;
  if (!parameters.empty() && parameters[0] == '<') {
    bool mouse = final == 'M' || final == 'm';
    return mouse && intermediates.empty()
               ? MouseStep(length, numbers[0], numbers[1], numbers[2], final == 'M')
               : Dropped(length);
  }
  bool rxvtModified = intermediates == "$" || final == '^' || final == '@';
  if (rxvtModified || final == '~') {
    return (intermediates.empty() || rxvtModified) && !parameters.empty() && parameters[0] <= '9'
               ? TildeKey(length, numbers[0])
               : Dropped(length);
  }
  if (!intermediates.empty() || (!parameters.empty() && parameters[0] > '9')) return Dropped(length);
  if (final == 'R' && twoNumbers) return CursorReport(length, numbers[0], numbers[1]);
  if (final == 'Z') return ExtendedKey(length, ScanTab);  // Shift-Tab
  return LetterKey(length, final);
}

// ESC [ ...: parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final
// byte 40h-7Eh. Also the Linux console's F1-F5 (ESC [ [ A to E) and X10
// mouse reports.
Step Csi(std::string_view bytes, bool finishing) {
  if (bytes.size() > 2 && bytes[2] == '[') {
    if (bytes.size() == 3) return finishing ? Dropped(3) : NeedMoreBytes();
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return ExtendedKey(4, ScanF1 + letter - 'A');
    return letter >= 0x40 && letter <= 0x7E ? Dropped(4) : Dropped(3);
  }
  size_t at = 2;
  bool digitsOnly = true;
  for (; at < bytes.size() && at < LongestSequence && bytes[at] >= 0x30 && bytes[at] <= 0x3F; ++at)
    digitsOnly = digitsOnly && bytes[at] <= '9';
  size_t parametersEnd = at;
  // rxvt ends its shifted keys (CSI 2$) with "$", elsewhere an intermediate.
  bool rxvtShift = at > 2 && at < LongestSequence && digitsOnly && at < bytes.size() && bytes[at] == '$';
  while (!rxvtShift && at < bytes.size() && at < LongestSequence && bytes[at] >= 0x20 && bytes[at] <= 0x2F)
    ++at;
  if (at == LongestSequence) {
    // Overlong: dropped up to its end, wherever the reads split it.
    Step step = Dropped(at);
    step.StartsSkipping = true;
    step.SkipInIntermediates = parametersEnd < at;
    step.SkipDigitsOnly = digitsOnly;
    return step;
  }
  if (at == bytes.size() && !rxvtShift) return finishing ? Dropped(at) : NeedMoreBytes();
  char final = bytes[at];
  if (!rxvtShift && (final < 0x40 || final > 0x7E)) return Dropped(at);  // broken off
  if (at == 2 && final == 'M') return X10Mouse(bytes, finishing);
  std::string_view parameters = bytes.substr(2, parametersEnd - 2);
  std::string_view intermediates =
      rxvtShift ? std::string_view("$") : bytes.substr(parametersEnd, at - parametersEnd);
  return CompleteCsi(at + 1, parameters, intermediates, rxvtShift ? '~' : final);
}

// Application keypad keys after ESC O (digits as with Num Lock on).
Step KeypadKey(size_t length, char final) {
  static constexpr uint8_t DigitScan[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (final >= 'p' && final <= 'y')
    return KeyStep(length, static_cast<uint8_t>('0' + final - 'p'), DigitScan[final - 'p']);
  switch (final) {
    case 'M': return KeyStep(length, 13, ScanEnter);
    case 'j': return KeyStep(length, '*', 55);
    case 'k': return KeyStep(length, '+', 78);
    case 'm': return KeyStep(length, '-', 74);
    case 'n': return KeyStep(length, '.', ScanDelete);
    case 'o': return KeyStep(length, '/', 53);
    default: return LetterKey(length, final);
  }
}

// ESC O, optional parameter bytes, a final byte (xterm's application
// cursor keys and F1-F4, the application keypad).
Step Ss3(std::string_view bytes, bool finishing) {
  if (bytes.size() == 2) return finishing ? ExtendedKey(2, ScanCodeOfLetter('O')) : NeedMoreBytes();
  size_t at = 2;
  while (at < bytes.size() && at < LongestSequence && bytes[at] >= 0x30 && bytes[at] <= 0x3F) ++at;
  if (at == bytes.size()) return finishing ? Dropped(at) : NeedMoreBytes();
  char final = bytes[at];
  if (final >= 0x40 && final <= 0x7E) return KeypadKey(at + 1, final);
  return at == 2 ? ExtendedKey(2, ScanCodeOfLetter('O')) : Dropped(at);
}

Step Escape(std::string_view bytes, bool finishing) {
  if (bytes.size() == 1) return finishing ? KeyStep(1, 27, ScanEscape) : NeedMoreBytes();
  unsigned char next = static_cast<unsigned char>(bytes[1]);
  if (next == '[') return Csi(bytes, finishing);
  if (next == 'O') return Ss3(bytes, finishing);
  if (IsLetter(next)) return ExtendedKey(2, ScanCodeOfLetter(static_cast<char>(next)));  // Alt-letter
  if (next > 0x20 && next < 0x7F) return Dropped(2);  // Alt with another key
  return KeyStep(1, 27, ScanEscape);                  // Esc, then the next byte on its own
}

// ---------------------------------------------------------------------------
// The terminal's own key strings

// The longest extra key string at the front of bytes; or NeedMore when the
// bytes so far are the start of one.
bool MatchExtraKey(const KeyDecoder& decoder, std::string_view bytes, bool finishing, Step& step) {
  const KeyString* best = nullptr;
  bool prefix = false;
  for (const KeyString& key : decoder.ExtraKeys) {
    std::string_view text = key.Bytes;
    if (bytes.substr(0, text.size()) == text) {
      if (best == nullptr || text.size() > best->Bytes.size()) best = &key;
    } else if (text.size() > bytes.size() && text.substr(0, bytes.size()) == bytes) {
      prefix = true;
    }
  }
  if (prefix && !finishing) {
    step = NeedMoreBytes();
    return true;
  }
  if (best == nullptr) return false;
  step = KeyStep(best->Bytes.size(), best->Character, best->ScanCode);
  return true;
}

// ---------------------------------------------------------------------------
// Protocol bytes

Step StartsProtocolSkip(size_t length, ProtocolSkip what) {
  Step step = Dropped(length);
  step.StartsProtocol = what;
  return step;
}

// "*": a key, unless it starts a Zmodem header (ZPAD ZPAD ZDLE).
Step Asterisk(std::string_view bytes, bool finishing) {
  constexpr std::string_view HeaderStart = "**\x18";
  size_t known = bytes.size() < HeaderStart.size() ? bytes.size() : HeaderStart.size();
  if (bytes.substr(0, known) == HeaderStart.substr(0, known)) {
    if (known == HeaderStart.size()) return StartsProtocolSkip(known, ProtocolSkip::Header);
    if (!finishing) return NeedMoreBytes();
  }
  return KeyStep(1, '*', PrintableScanCode['*' - 0x20]);
}

// CAN: Ctrl-X, unless another CAN follows it (a cancel).
Step Cancel(std::string_view bytes, bool finishing) {
  if (bytes.size() == 1 && !finishing) return NeedMoreBytes();
  if (bytes.size() > 1 && static_cast<unsigned char>(bytes[1]) == Can)
    return StartsProtocolSkip(2, ProtocolSkip::Cancel);
  return ControlKey(Can);
}

// Drops the rest of a header or cancel; returns the bytes it took.
size_t SkipProtocolBytes(KeyDecoder& decoder, std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size() && decoder.Protocol != ProtocolSkip::None) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    switch (decoder.Protocol) {
      case ProtocolSkip::Header:  // the line end may carry the parity bit
        ++at;
        if ((byte & 0x7F) == '\n') decoder.Protocol = ProtocolSkip::LineEnd;
        else if (++decoder.HeaderBytes >= LongestHeader) decoder.Protocol = ProtocolSkip::None;
        break;
      case ProtocolSkip::LineEnd:
        if ((byte & 0x7F) == Xon) ++at;
        decoder.Protocol = ProtocolSkip::None;
        break;
      case ProtocolSkip::Cancel:
        if (byte == Can || byte == 0x08) ++at;
        else decoder.Protocol = ProtocolSkip::None;
        break;
      case ProtocolSkip::None: break;
    }
  }
  return at;
}

Step DecodeOne(const KeyDecoder& decoder, std::string_view bytes, bool finishing) {
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  Step step;
  if (first == 0x1B && MatchExtraKey(decoder, bytes, finishing, step)) return step;
  if (first == 0x1B) return Escape(bytes, finishing);
  if (first == '*') return Asterisk(bytes, finishing);
  if (first == Can) return Cancel(bytes, finishing);
  if (first < 0x20 || first == 0x7F) return ControlKey(first);
  if (first < 0x7F) return KeyStep(1, first, PrintableScanCode[first - 0x20]);
  return NonAscii(bytes, finishing);
}

// Drops the rest of an overlong sequence by the grammar of a whole one:
// parameter bytes, then intermediates, up to and with the final byte ("$"
// after digits, as rxvt's); any other byte breaks it off and is read.
size_t SkipSequence(KeyDecoder& decoder, std::string_view bytes) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (!decoder.SkipInIntermediates && byte >= 0x30 && byte <= 0x3F) {
      decoder.SkipDigitsOnly = decoder.SkipDigitsOnly && byte <= '9';
      continue;
    }
    if (!decoder.SkipInIntermediates && decoder.SkipDigitsOnly && byte == '$') {
      decoder.SkippingSequence = false;
      return at + 1;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
      decoder.SkipInIntermediates = true;
      continue;
    }
    decoder.SkippingSequence = false;
    return byte >= 0x40 && byte <= 0x7E ? at + 1 : at;
  }
  return bytes.size();
}

void DecodePending(KeyDecoder& decoder, std::vector<TerminalInput>& decoded, bool finishing) {
  std::string_view pending = decoder.Pending;
  size_t at = 0;
  while (at < pending.size()) {
    if (decoder.SkippingSequence) {
      at += SkipSequence(decoder, pending.substr(at));
      continue;
    }
    if (decoder.Protocol != ProtocolSkip::None) {
      at += SkipProtocolBytes(decoder, pending.substr(at));
      continue;
    }
    Step step = DecodeOne(decoder, pending.substr(at), finishing);
    if (step.NeedMore) break;
    if (step.HasInput) decoded.push_back(step.Input);
    decoder.SkippingSequence = step.StartsSkipping;
    decoder.SkipInIntermediates = step.SkipInIntermediates;
    decoder.SkipDigitsOnly = step.SkipDigitsOnly;
    if (step.StartsProtocol != ProtocolSkip::None) {
      decoder.Protocol = step.StartsProtocol;
      decoder.HeaderBytes = static_cast<int>(step.Length);
    }
    at += step.Length;
  }
  decoder.Pending.erase(0, at);
}

}  // namespace

KeyDecodeAnswer DecodeKeyBytes(KeyDecoder& decoder, std::string_view bytes,
                               std::vector<TerminalInput>& decoded) {
  size_t before = decoded.size();
  decoder.Pending.append(bytes);
  DecodePending(decoder, decoded, false);
  if (!decoder.Pending.empty() || decoder.SkippingSequence) return KeyDecodeAnswer::NeedMore;
  return decoded.size() > before ? KeyDecodeAnswer::Decoded : KeyDecodeAnswer::Nothing;
}

void FinishKeyBytes(KeyDecoder& decoder, std::vector<TerminalInput>& decoded) {
  DecodePending(decoder, decoded, true);
  decoder.SkippingSequence = false;
  // A header cut off by the quiet time is still dropped up to its line end
  // (a bounded number of bytes); a cancel or a header's XON is over.
  if (decoder.Protocol != ProtocolSkip::Header) decoder.Protocol = ProtocolSkip::None;
}

void ResetKeyDecoder(KeyDecoder& decoder) {
  decoder.Pending.clear();
  decoder.SkippingSequence = false;
  decoder.Protocol = ProtocolSkip::None;
}

int LoneEscapeDelayMs(const char* escdelay) {
  constexpr int Default = 40, Longest = 10000;
  if (escdelay == nullptr || *escdelay == '\0') return Default;
  long value = 0;
  for (const char* at = escdelay; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return Default;
    value = std::min<long>(value * 10 + (*at - '0'), Longest);
  }
  return static_cast<int>(value);
}

bool IsRepaintKey(const TerminalInput& input) {
  return input.What == TerminalInput::Kind::Key && input.Character == 0x0C;
}
