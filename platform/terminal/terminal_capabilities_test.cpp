/*
 * Checks what LoadTerminalCapabilities, CursorMoveTo, ColumnMoveTo and LocaleIsUtf8 produce for
 * several named terminal types from the system's terminfo database, so each expectation depends on
 * those entries being installed. Most cases load a fresh TerminalCapabilities per terminal type
 * and compare its fields with literal escape sequences. The tests change the process environment
 * (NO_COLOR, LC_ALL, LC_CTYPE, LANG); the locale test puts back the values it found. The last test
 * uses terminfo's own parameter expansion, via setupterm and tiparm, as the reference for every
 * cursor move built from the text around the numbers.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <term.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/escaped.h"

namespace {

// Each refusal must give a reason that fits on one line, with no newline.
TEST(LoadTerminalCapabilities, RefusesTerminalsThatCannotBeDrawnOn) {
  struct Case {
    const char* term;
    const char* reason;
  } cases[] = {{nullptr, "TERM is not set"},
               {"", "TERM is not set"},
               {"no-such-terminal-type", "is not known to terminfo"},
               {"dumb", "cannot move the cursor"}};
  for (const Case& c : cases) {
    TerminalCapabilities caps;
    std::string error;
    // A null term is printed as "null" because streaming a null char pointer is undefined.
    EXPECT_FALSE(LoadTerminalCapabilities(c.term, caps, error)) << (c.term ? c.term : "null");
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_EQ(std::string::npos, error.find('\n'));
  }
}

TEST(LoadTerminalCapabilities, ColoursAndFallbacks) {
  // With NO_COLOR unset, Monochrome depends only on the colour count terminfo gives: vt100 has
  // fewer than 8 colours, while linux and screen have exactly 8, so they get BrightByBold.
  unsetenv("NO_COLOR");
  struct Case {
    const char* term;
    bool monochrome;
    bool brightByBold;
    bool shapes;
  } cases[] = {{"xterm-256color", false, false, true},
               {"linux", false, true, true},
               {"screen", false, true, false},
               {"vt100", true, false, false}};
  for (const Case& c : cases) {
    TerminalCapabilities caps;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(c.term, caps, error)) << error;
    EXPECT_EQ(c.monochrome, caps.Monochrome) << c.term;
    EXPECT_EQ(c.brightByBold, caps.BrightByBold) << c.term;
    EXPECT_EQ(c.shapes, !caps.UnderlineCursor.empty()) << c.term;
    // Index [4][9] is row 5, column 10, which every case expects as the ANSI form ESC [ 5 ; 10 H.
    EXPECT_EQ("\x1b[5;10H", caps.MoveTo[4][9]) << c.term;
    EXPECT_EQ(std::string::npos, caps.ResetAttributes.find("$<")) << c.term << ": padding is removed";
  }
}

// Repeat, scroll regions, margins and combined attributes, filled in for
// any numbers from the terminal's own strings.
TEST(LoadTerminalCapabilities, ByteSaversOfTheTerminal) {
  unsetenv("NO_COLOR");
  struct Case {
    const char* term;
    const char* repeat;
    const char* rows;
    const char* margins;
    const char* up;
    bool combined;
  } cases[] = {{"xterm-256color", "\x1b[12b", "\x1b[7;19r", "\x1b[?69h\x1b[31;74s", "\x1b[2S", true},
               {"tmux-256color", "", "\x1b[7;19r", "", "\x1b[2S", true},
               {"linux", "", "\x1b[7;19r", "", "", true},
               {"vt220", "", "\x1b[7;19r", "", "", true}};
  for (const Case& c : cases) {
    TerminalCapabilities caps;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(c.term, caps, error)) << error;
    // An absent capability (Present false) is compared as the empty string; for xterm, rep without
    // its character filled with 12 gives ESC [ 12 b.
    EXPECT_EQ(c.repeat, caps.RepeatLast.Present ? caps.RepeatLast.With(12) : "") << c.term;
    EXPECT_EQ(c.rows, caps.ScrollRows.Present ? caps.ScrollRows.With(7, 19) : "") << c.term;
    // xterm's smglr keeps the switch into margin mode (ESC [ ? 69 h) in Before, so filling 31 and
    // 74 yields both sequences.
    EXPECT_EQ(c.margins, caps.ColumnMargins.Present ? caps.ColumnMargins.With(31, 74) : "") << c.term;
    EXPECT_EQ(c.up, caps.ScrollUpBy.Present ? caps.ScrollUpBy.With(2) : "") << c.term;
    EXPECT_EQ(c.combined, caps.CombinedAttributes) << c.term;
  }
  TerminalCapabilities caps;
  std::string error;
  ASSERT_TRUE(LoadTerminalCapabilities("xterm-256color", caps, error));
  // PC colour 15 (bright white) becomes SGR 97, and PC background 1 (blue) becomes SGR 44, once
  // each attribute is split into its bare parameter.
  EXPECT_EQ("97", caps.ForegroundParameter[15]);
  EXPECT_EQ("44", caps.BackgroundParameter[1]);
  EXPECT_EQ("5", caps.BlinkParameter);
  // ResetExtra is what xterm's sgr0 sends besides ESC [ m, here the switch back to the ASCII
  // character set.
  EXPECT_EQ("\x1b(B", caps.ResetExtra);
  EXPECT_EQ("\x1b[?69l", caps.ColumnMarginsOff);
}

TEST(LoadTerminalCapabilities, ReadsTheKeysOfTheTerminal) {
  struct Expect {
    const char* term;
    const char* bytes;
    uint8_t scanCode;
  } cases[] = {
      {"xterm-256color", "\x1bOA", 72}, {"xterm-256color", "\x1bOP", 59}, {"xterm-256color", "\x1b[3~", 83},
      {"linux", "\x1b[[A", 59},         {"linux", "\x1b[1~", 71},         {"screen", "\x1b[4~", 79},
      {"rxvt", "\x1b[7~", 71}};
  for (const Expect& c : cases) {
    TerminalCapabilities caps;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(c.term, caps, error)) << c.term;
    const std::vector<KeyString>& keys = caps.KeyStrings;
    bool found = false;
    for (const KeyString& key : keys) found = found || (key.Bytes == c.bytes && key.ScanCode == c.scanCode);
    EXPECT_TRUE(found) << c.term << " " << Escaped(c.bytes);
    // Every key kept must start with ESC, even the ones no case names.
    for (const KeyString& key : keys) EXPECT_EQ('\x1b', key.Bytes[0]) << c.term;
  }
  TerminalCapabilities caps;
  std::string error;
  // A failed load must still refuse on a record already used once.
  EXPECT_FALSE(LoadTerminalCapabilities("no-such-terminal-type", caps, error));
  EXPECT_FALSE(LoadTerminalCapabilities("", caps, error));
}

// Line drawing for locales that are not UTF-8: only printable ASCII bytes
// are kept, the switching strings come with them; a highlight mode is
// found where the terminal has rev, smso or smul.
TEST(LoadTerminalCapabilities, LineDrawingAndTheHighlightMode) {
  struct Case {
    const char* term;
    const char* drawing;  // VT100 names that must be present, as themselves
    bool highlight;       // a mode that sets a highlight apart (vt52 has none)
  } cases[] = {{"vt220", "lqkxmjtuvwna~os", true},
               {"xterm", "lqkxmjtuvwna~", true},
               {"screen", "lqkxmjtuvwna~+,-.0", true},
               {"linux", "lqkxmjtuvwna~+,-.0", true},
               {"vt52", "", false}};
  for (const Case& c : cases) {
    TerminalCapabilities caps;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(c.term, caps, error)) << c.term << ": " << error;
    // For these terminals each listed VT100 name maps to itself in acsc, so the kept byte equals
    // the name.
    for (const char* name = c.drawing; *name != '\0'; ++name)
      EXPECT_EQ(*name, caps.AlternateCharacters[static_cast<unsigned char>(*name)]) << c.term << " " << *name;
    bool any = false;
    for (char shown : caps.AlternateCharacters) {
      if (shown == 0) continue;
      any = true;
      // Only printable ASCII from 0x21 to 0x7E survives; space and control or high bytes are
      // dropped.
      EXPECT_TRUE(shown > 0x20 && shown < 0x7F) << c.term;
    }
    if (any) {
      // Any kept byte is useless without smacs and rmacs, so both must come with it.
      EXPECT_FALSE(caps.EnterAlternateCharset.empty() || caps.LeaveAlternateCharset.empty()) << c.term;
    }
    // vt52 has none of rev, smso or smul, so Reverse stays empty.
    EXPECT_EQ(c.highlight, !caps.Reverse.empty()) << c.term;
  }
}

TEST(CursorMoveTo, ReachesCellsBeyondTheTopLeftCorner) {
  TerminalCapabilities caps;
  std::string error;
  ASSERT_TRUE(LoadTerminalCapabilities("xterm-256color", caps, error));
  // Column 120 of row 40 lies outside the 80 x 25 table, so the move is built from CursorForm; the
  // cell inside the table must equal the table's entry.
  EXPECT_EQ("\x1b[40;120H", CursorMoveTo(caps, 120, 40));
  EXPECT_EQ(caps.MoveTo[4][9], CursorMoveTo(caps, 10, 5));
  // hpa is filled with column 101 here, giving ESC [ 101 G.
  EXPECT_EQ("\x1b[101G", ColumnMoveTo(caps, 101));
}

// The locale decides between UTF-8 and the 8-bit drawing; a locale the
// system lacks is judged by its name.
TEST(LocaleIsUtf8, FromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lang;
    bool utf8;
  } cases[] = {{nullptr, "C.UTF-8", true},     {nullptr, "C", false},
               {nullptr, "POSIX", false},      {"C", "C.UTF-8", false},
               {nullptr, "xx_NO.UTF-8", true}, {nullptr, "xx_NO.ISO-8859-1", false},
               {nullptr, nullptr, false}};
  auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  // The current locale variables are saved so that they can be put back after the cases overwrite
  // them.
  std::vector<std::pair<const char*, std::string>> kept;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
  for (const Case& c : cases) {
    // LC_CTYPE is unset so that only LC_ALL and LANG decide; LC_ALL set to C outranks LANG set to
    // C.UTF-8.
    unsetenv("LC_CTYPE");
    set("LC_ALL", c.lcAll);
    set("LANG", c.lang);
    EXPECT_EQ(c.utf8, LocaleIsUtf8()) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  for (const auto& [name, value] : kept) setenv(name, value.c_str(), 1);
  // LocaleIsUtf8 calls setlocale, so LC_CTYPE is reset to C so the change does not leak into later
  // tests.
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace

namespace {

// terminfo's own expansion of a capability for one or two numbers.
std::string Terminfos(const char* name, long first, long second = 0) {
  // tigetstr answers null for a capability the entry lacks and (char*)-1 for a name that is not a
  // string capability; both count as absent.
  const char* capability = tigetstr(name);
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return "";
  // tiparm expands the parameters into a static buffer, which is copied before the next call.
  const char* text = tiparm(capability, first, second);
  return text == nullptr ? "" : text;
}

// The moves, made by filling the numbers into the text of cup, hpa and cuf,
// are terminfo's own for every cell of the image and of a big terminal, on
// terminals of several forms of them.
TEST(TerminalCapabilities, MovesToEveryCellAreTerminfosOwn) {
  for (const char* term : {"xterm-256color", "vt220", "linux", "tmux-256color", "screen", "ansi", "vt52"}) {
    TerminalCapabilities caps;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(term, caps, error)) << term << ": " << error;
    int status = 0;
    // setupterm makes this terminal current for tigetstr, and del_curterm frees it at the end of
    // each pass.
    ASSERT_EQ(0, setupterm(term, -1, &status)) << term;
    for (int row = 1; row <= 60; ++row) {
      for (int col = 1; col <= 200; ++col) {
        // cup takes the row first, then the column, both 0-based, while CursorMoveTo takes 1-based
        // column and row.
        std::string terminfos = Terminfos("cup", row - 1, col - 1);
        ASSERT_EQ(CursorMoveTo(caps, col, row), terminfos) << term << " " << col << "," << row;
        // The precomputed MoveTo table covers only the ScreenRows by ScreenColumns image.
        if (row <= ScreenRows && col <= ScreenColumns) {
          ASSERT_EQ(caps.MoveTo[row - 1][col - 1], terminfos) << term << " " << col << "," << row;
        }
      }
    }
    for (int col = 1; col <= 200; ++col)
      ASSERT_EQ(ColumnMoveTo(caps, col), caps.ColumnAddress.empty() ? "" : Terminfos("hpa", col - 1))
          << term << " " << col;
    for (int by = 1; by < ScreenColumns; ++by) {
      std::string terminfos = Terminfos("cuf", by), one = Terminfos("cuf1", 0);
      // For a one-column step, the shorter of cuf1 and cuf 1 is expected, or cuf1 alone when cuf
      // is absent.
      if (by == 1 && !one.empty() && (terminfos.empty() || one.size() < terminfos.size())) terminfos = one;
      ASSERT_EQ(caps.RightBy[by], terminfos) << term << " " << by;
    }
    del_curterm(cur_term);
  }
}

}  // namespace
