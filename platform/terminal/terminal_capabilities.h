// The terminal's capability record: everything the terminal platform needs
// to know of the user's terminal type, read from terminfo once at start-up
// and handed to the refresher (terminal_output), the key decoder and the
// terminal session. Nothing else reads terminfo.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video_memory.h"

// A key string of the user's terminal (terminfo key_*) and the keystroke it
// stands for.
struct KeyString {
  std::string Bytes;  // what the terminal sends; starts with ESC, 2 bytes or more
  uint8_t Character;  // character code (0 for extended keys)
  uint8_t ScanCode;   // PC scan code
};

// A capability that takes numbers, kept as the text around them so that
// any numbers can be filled in without terminfo: Before, the first number,
// Between, the second number (for two), After. Absent when empty.
struct NumberedCapability {
  std::string Before;
  std::string Between;
  std::string After;
  bool Present = false;
  std::string With(int first) const { return With(first, 0, false); }
  std::string With(int first, int second) const { return With(first, second, true); }

 private:
  // Built in place: a move's text fits a string's own buffer, with no
  // allocation for each of the thousands made at start.
  std::string With(int first, int second, bool two) const {
    char text[64];
    char* at = text;
    char* end = text + sizeof text;
    auto put = [&](const std::string& part) {
      if (at != nullptr && part.size() <= static_cast<size_t>(end - at)) {
        at = std::copy(part.begin(), part.end(), at);
      } else {
        at = nullptr;
      }
    };
    auto number = [&](int value) {
      if (at != nullptr) at = std::to_chars(at, end, value).ptr;
    };
    put(Before);
    number(first);
    if (two) {
      put(Between);
      number(second);
    }
    put(After);
    if (at != nullptr && at != end) return std::string(text, at);
    std::string whole = Before + std::to_string(first);  // a long text: as it comes
    if (two) whole += Between + std::to_string(second);
    return whole + After;
  }
};

// The capability strings of one terminal, ready to send (parameters filled
// in, padding removed). An empty string means the terminal lacks it.
struct TerminalCapabilities {
  int Colours = 0;            // colours terminfo gives (0: none)
  bool Monochrome = true;     // fewer than 8 colours, or NO_COLOR set
  bool BrightByBold = false;  // 8 colours: foregrounds 8-15 are bold + 0-7
  // What the terminal showed in the start-up check (terminal_check.h);
  // false until it did. The margins and the wrap are used only as shown,
  // never on terminfo's word (smglr, am, xenl) alone.
  bool MarginsProven = false;                     // smglr sets left and right margins
  bool WrapProven = false;                        // writing the last column leaves the cursor on it (the
                                                  // wrap waits for the next character, or there is none):
                                                  // the bottom-right cell can be written without a scroll
  bool WrapCarriesOn = false;                     // and the next character goes to column 1 of the next row
  bool NarrowProven[256] = {};                    // the glyph of each code page 437 character shown one
                                                  // column wide (printable ASCII, the glyphs checked)
  std::string MoveTo[ScreenRows][ScreenColumns];  // cup to (column + 1, row + 1)
  // The moves within a row: cleared when the start-up check does not show them.
  std::string ColumnTo[ScreenColumns];  // hpa to column + 1
  std::string RightBy[ScreenColumns];   // cuf by n (index n = 1..79)
  std::string CarriageReturn;           // cr
  std::string LineDown;                 // cud1: down a row (never at the bottom one)
  std::string ResetAttributes;          // sgr0
  std::string Bold;                     // bold
  std::string Blink;                    // blink (SGR 5)
  std::string Reverse;                  // rev; where the terminal has none, smso or smul:
                                        // the mode that sets a highlight apart
  std::string Foreground[16];           // PC colour n as foreground (colour mode)
  std::string Background[8];            // PC colour n as background (colour mode)
  std::string HideCursor;               // civis
  std::string ShowCursor;               // cnorm
  std::string UnderlineCursor;          // cursor shape: underline (Ss 3 or the console's)
  std::string BlockCursor;              // cursor shape: block (Ss 1 or the console's)
  std::string DefaultCursorShape;       // Se: the terminal's own shape, for the way out
  std::string EnterFullScreen;          // smcup: the alternate screen
  std::string LeaveFullScreen;          // rmcup
  std::string Clear;                    // clear: whole screen, cursor home
  std::string ClearToEndOfLine;         // el
  std::string AutoMarginsOff;           // rmam
  std::string AutoMarginsOn;            // smam
  std::string KeypadOn;                 // smkx
  std::string KeypadOff;                // rmkx
  std::string MouseKey;                 // kmous: the terminal reports the mouse
  // Fewer bytes: the parameters of the attribute strings when each is one
  // plain "ESC [ n m" (empty otherwise), so that several go out as one.
  bool CombinedAttributes = false;  // sgr0, bold, blink, rev and the colours all plain
  std::string ResetExtra;           // what sgr0 does besides "ESC [ m" (a character set)
  std::string BoldParameter;
  std::string BlinkParameter;
  std::string ReverseParameter;
  std::string ForegroundParameter[16];
  std::string BackgroundParameter[8];
  // rep without its character: the character just written n more times
  // (the number filled in is n). Cleared when the terminal fails the
  // start-up check that it really repeats.
  NumberedCapability RepeatLast;
  NumberedCapability ScrollRows;     // csr: rows first..second (1-based) scroll; cleared when
                                     // the start-up check does not show it
  NumberedCapability ColumnMargins;  // smglr (DECSLRM): columns first..second (1-based);
                                     // used only with MarginsProven
  std::string ColumnMarginsOff;      // mgc
  // indn and rin: the region's rows up or down by n. Not used by the
  // refresher: they move no cursor, so no check can show them; ind and ri serve.
  NumberedCapability ScrollUpBy;
  NumberedCapability ScrollDownBy;
  std::string ScrollUp;       // ind: up one, the cursor on the region's bottom row
  std::string ScrollDown;     // ri: down one, the cursor on the region's top row
  std::string CursorAddress;  // cup unexpanded, for moves beyond the top-left 80 x 25
  std::string ColumnAddress;  // hpa unexpanded; empty when absent or not shown
  // cup and hpa as text around their numbers (row, column; column), where
  // they have that form: moves anywhere without terminfo's parameter machine.
  NumberedCapability CursorForm;
  NumberedCapability ColumnForm;
  // Where the locale's codeset is not UTF-8, line drawing goes through the
  // terminal's alternate character set: the byte to send for each VT100
  // line-drawing character (acsc; 0 where the terminal has none, and only
  // printable ASCII is kept), and the strings that switch it on and off.
  bool Utf8 = true;  // the locale's codeset is UTF-8 (set by the session)
  char AlternateCharacters[128] = {};
  std::string EnterAlternateCharset;   // smacs
  std::string LeaveAlternateCharset;   // rmacs
  std::string EnableAlternateCharset;  // enacs: once, before the first smacs
  int Columns = 0;                     // cols, 0 when absent (for a terminal that tells no size)
  int Lines = 0;                       // lines, 0 when absent
  // The key strings of the keys the program acts on (arrows, Home, End,
  // PgUp, PgDn, Ins, Del, F1-F10); only those that start with ESC.
  std::vector<KeyString> KeyStrings;
};

// Reads the terminfo entry of term (the user's TERM) through ncurses'
// terminfo library, and NO_COLOR from the environment. False with a one-line
// reason in error (no program name in front) when term is null or empty,
// unknown to terminfo, or cannot address the cursor (cup).
bool LoadTerminalCapabilities(const char* term, TerminalCapabilities& out, std::string& error);

// The cursor move to terminal cell (column, row), 1-based, anywhere on a
// terminal of any size; empty when it cannot be made.
std::string CursorMoveTo(const TerminalCapabilities& caps, int column, int row);
// The move to column (1-based) of the cursor's line; empty without hpa.
std::string ColumnMoveTo(const TerminalCapabilities& caps, int column);

// Sets LC_CTYPE from the environment (setlocale(LC_CTYPE, "")) and answers
// whether the locale's codeset is UTF-8; for a locale the system does not
// have, whether its name (LC_ALL, LC_CTYPE or LANG, the first one set) says
// UTF-8.
bool LocaleIsUtf8();
