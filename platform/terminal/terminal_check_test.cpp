// The start-up check against emulated terminals (libvterm) that have or
// lack what terminfo promises, against answers that come short or say
// otherwise, and the refresher on what it proved.
#include "platform/terminal/terminal_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/emulator_test_support.h"
#include "platform/terminal/terminal_output.h"
#include "tests/support/escaped.h"

namespace {

// The start-up check against emulators that have or lack what terminfo
// promises, and against answers that do not come or say otherwise: each
// capability counts only where the terminal showed it, and the check
// leaves no margins behind.
TEST(TerminalCheck, ProvesOnlyWhatTheTerminalShows) {
  struct Case {
    const char* name;
    const char* term;
    bool marginsOff, wrapOff;
    bool repeat, wrap, margins, region;
  } cases[] = {
      {"xterm-like", "xterm-256color", false, false, true, true, true, true},
      {"no margins (tmux, screen)", "xterm-256color", true, false, true, true, false, true},
      {"auto-wrap off (minicom)", "xterm-256color", false, true, true, true, true, true},
      {"neither", "xterm-256color", true, true, true, true, false, true},
      {"terminfo without smglr", "tmux-256color", false, false, false, true, false, true},
      {"ansi: no scroll region in terminfo", "ansi", true, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    TerminalCapabilities checked;
    std::string error;
    ASSERT_TRUE(LoadTerminalCapabilities(c.term, checked, error)) << error;
    TerminalCapabilities loaded = checked;
    Emulator emulator(25, 80);
    emulator.MarginsOff = c.marginsOff;
    if (c.wrapOff) emulator.SwitchWrapOff();
    CheckOn(emulator, checked);
    EXPECT_EQ(c.repeat, checked.RepeatLast.Present) << c.name;
    EXPECT_EQ(c.wrap, checked.WrapProven) << c.name;
    EXPECT_EQ(c.margins, checked.MarginsProven) << c.name;
    EXPECT_EQ(c.region, checked.ScrollRows.Present) << c.name;
    EXPECT_EQ(loaded.RightBy[5], checked.RightBy[5]) << c.name << ": right moves shown";
    EXPECT_EQ(loaded.ColumnTo[5], checked.ColumnTo[5]) << c.name << ": column moves shown";
    // No region or margins left: a scroll of the whole screen moves every column.
    emulator.Feed("\x1b[3;1HA\x1b[3;80HZ\x1b[25;1H\n");
    EXPECT_EQ(uint32_t{'A'}, emulator.CharAt(1, 2)) << c.name;
    EXPECT_EQ(uint32_t{'Z'}, emulator.CharAt(80, 2)) << c.name;
  }
}

// Answers that come short or say otherwise: each part counts only where
// its answer is the cell asked for, row and column; tmux and GNU screen
// tell a held wrap as the column past the last.
TEST(TerminalCheck, AnswersThatComeShortOrSayOtherwise) {
  TerminalCapabilities xterm;
  std::string error;
  ASSERT_TRUE(LoadTerminalCapabilities("xterm-256color", xterm, error)) << error;
  TerminalCheck check = TerminalCheckOf(xterm, 80, 25);
  ASSERT_EQ(6u, check.Expected.size());
  struct Answers {
    const char* name;
    std::vector<CursorPosition> answers;
    bool repeat, wrap, region, margins, right, column;
  } answers[] = {
      {"all as asked", {{11, 2}, {80, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, true, true, true, true, true, true},
      {"none in time", {}, false, false, false, false, false, false},
      {"only the first", {{11, 2}}, true, false, false, false, false, false},
      {"a wrap at once", {{11, 2}, {1, 4}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, true, false, true, true, true, true},
      {"the glyph counted wide", {{20, 2}, {80, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, false, true, true, true, true, true},
      {"margins ignored", {{11, 2}, {80, 3}, {1, 1}, {5, 4}, {4, 4}, {7, 4}}, true, true, true, false, true, true},
      {"region ignored", {{11, 2}, {80, 3}, {5, 4}, {1, 1}, {4, 4}, {7, 4}}, true, true, false, true, true, true},
      {"no moves within a row", {{11, 2}, {80, 3}, {1, 1}, {1, 1}, {1, 4}, {1, 4}}, true, true, true, true, false, false},
      {"a wrap held past the last column", {{11, 2}, {81, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, true, true, true, true,
       true, true},
      {"past the last column on the next row", {{11, 2}, {81, 4}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, true, false, true,
       true, true, true},
      {"two past the last column", {{11, 2}, {82, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, true, false, true, true, true,
       true},
      {"every column right, every row wrong", {{11, 3}, {80, 4}, {1, 2}, {1, 2}, {4, 5}, {7, 5}}, false, false, false,
       false, false, false},
      {"the repeat's row wrong", {{11, 3}, {80, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 4}}, false, true, true, true, true, true},
      {"the region's row wrong", {{11, 2}, {80, 3}, {1, 2}, {1, 1}, {4, 4}, {7, 4}}, true, true, false, true, true, true},
      {"the column move's row wrong", {{11, 2}, {80, 3}, {1, 1}, {1, 1}, {4, 4}, {7, 3}}, true, true, true, true, true,
       false},
  };
  for (const Answers& a : answers) {
    TerminalCapabilities answered = xterm;
    TakeCheckAnswers(check, a.answers, answered);
    EXPECT_EQ(a.repeat, answered.RepeatLast.Present) << a.name;
    EXPECT_EQ(a.wrap, answered.WrapProven) << a.name;
    EXPECT_EQ(a.region, answered.ScrollRows.Present) << a.name;
    EXPECT_EQ(a.margins, answered.MarginsProven) << a.name;
    EXPECT_EQ(a.right, !answered.RightBy[3].empty()) << a.name;
    EXPECT_EQ(a.column, !answered.ColumnTo[6].empty() && !answered.ColumnAddress.empty()) << a.name;
  }
}

// Where the check showed no moves to a column (hpa), an image centred on a
// larger terminal is reached by moves to the cell only: the emulator,
// which ignores hpa, shows every changed cell where it belongs.
TEST(TerminalCheck, AColumnMoveNotShownIsNotUsedOnACentredImage) {
  unsetenv("NO_COLOR");
  TerminalCapabilities caps;
  std::string error;
  ASSERT_TRUE(LoadTerminalCapabilities("xterm-256color", caps, error)) << error;
  Emulator emulator(30, 100);
  emulator.ColumnMovesOff = true;
  CheckOn(emulator, caps);
  ASSERT_TRUE(caps.ColumnAddress.empty());
  TerminalShows shown;
  PlaceImageCentred(caps, 100, 30, shown);
  uint8_t video[ScreenCells * 2];
  for (int cell = 0; cell < ScreenCells; ++cell) {
    video[cell * 2] = '.';
    video[cell * 2 + 1] = 0x17;
  }
  const CursorRecord hidden{1, 1, 0x0F, 0};
  emulator.Feed(FlushScreenChanges(caps, video, hidden, false, shown));
  // Cells far apart in each row: a move within the row is shorter than
  // rewriting the cells between them.
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col : {3, 30, 31, 62, 79}) video[((row - 1) * ScreenColumns + col - 1) * 2] = 'a' + (row + col) % 26;
  }
  std::string bytes = FlushScreenChanges(caps, video, hidden, false, shown);
  emulator.Feed(bytes);
  for (int col = 1; col <= 100; ++col) {
    EXPECT_EQ(std::string::npos, bytes.find("\x1b[" + std::to_string(col) + "G")) << Escaped(bytes);
  }
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int col = 1; col <= ScreenColumns; ++col) {
      uint32_t wanted = video[((row - 1) * ScreenColumns + col - 1) * 2];
      ASSERT_EQ(wanted, emulator.CharAt(col + 10, row + 2)) << "image cell (" << col << "," << row << ")";
    }
  }
}

}  // namespace
