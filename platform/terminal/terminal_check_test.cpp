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
    bool repeat, wrap, carries, margins, region;
  } cases[] = {
      {"xterm-like", "xterm-256color", false, false, true, true, true, true, true},
      {"no margins (tmux, screen)", "xterm-256color", true, false, true, true, true, false, true},
      {"auto-wrap off (minicom)", "xterm-256color", false, true, true, true, false, true, true},
      {"neither", "xterm-256color", true, true, true, true, false, false, true},
      {"terminfo without smglr", "tmux-256color", false, false, false, true, true, false, true},
      {"ansi: no scroll region in terminfo", "ansi", true, false, true, true, true, false, false},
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
    EXPECT_EQ(c.carries, checked.WrapCarriesOn) << c.name;
    EXPECT_TRUE(checked.NarrowProven[219] && checked.NarrowProven[205] && checked.NarrowProven['a'])
        << c.name;
    EXPECT_FALSE(checked.NarrowProven[3]) << c.name << ": a glyph not checked";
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
  ASSERT_EQ(7u, check.Expected.size());
  // In the order asked: the repeat, the widths, the moves right, a move to
  // the last column and the wrap there, the wrap carried on, the region, the
  // margins.
  const std::vector<CursorPosition> all = {{11, 2}, {13, 2}, {16, 2}, {80, 2}, {2, 3}, {1, 1}, {1, 1}};
  auto with = [&all](std::initializer_list<std::pair<size_t, CursorPosition>> changes) {
    std::vector<CursorPosition> answers = all;
    for (const auto& [at, answer] : changes) answers[at] = answer;
    return answers;
  };
  struct Answers {
    const char* name;
    std::vector<CursorPosition> answers;
    bool repeat, widths, right, column, wrap, carries, region, margins;
  } answers[] = {
      {"all as asked", all, true, true, true, true, true, true, true, true},
      {"none in time", {}, false, false, false, false, false, false, false, false},
      {"only the first", {{11, 2}}, true, false, false, false, false, false, false, false},
      {"the repeat ignored: the widths judged from where it left the cursor",
       with({{0, {2, 2}}, {1, {4, 2}}, {2, {7, 2}}}), false, true, true, true, true, true, true, true},
      {"the glyph counted wide", with({{0, {20, 2}}, {1, {22, 2}}, {2, {25, 2}}}), false, true, true, true,
       true, true, true, true},
      {"a frame glyph counted wide", with({{1, {14, 2}}, {2, {17, 2}}}), true, false, true, true, true, true,
       true, true},
      {"no moves right", with({{2, {13, 2}}}), true, true, false, true, true, true, true, true},
      {"a wrap held past the last column (tmux, screen)", with({{3, {81, 2}}}), true, true, true, true, true,
       true, true, true},
      {"two past the last column", with({{3, {82, 2}}}), true, true, true, false, false, false, true, true},
      {"a wrap at once", with({{3, {1, 3}}, {4, {2, 3}}}), true, true, true, false, false, false, true, true},
      {"auto-wrap off: the letter written over the last column", with({{4, {80, 2}}}), true, true, true, true,
       true, false, true, true},
      {"no column move", with({{3, {27, 2}}, {4, {28, 2}}}), true, true, true, false, false, false, true,
       true},
      {"region ignored", with({{5, {5, 3}}}), true, true, true, true, true, true, false, true},
      {"margins ignored", with({{6, {1, 2}}}), true, true, true, true, true, true, true, false},
      {"every column right, every row wrong",
       {{11, 3}, {13, 4}, {16, 5}, {80, 3}, {2, 4}, {1, 2}, {1, 2}},
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       false},
      {"the repeat's row wrong", with({{0, {11, 3}}}), false, false, true, true, true, true, true, true},
      {"the region's row wrong", with({{5, {1, 2}}}), true, true, true, true, true, true, false, true},
      {"the wrap's row wrong", with({{3, {80, 3}}}), true, true, true, false, false, false, true, true},
      {"the carried letter's row wrong", with({{4, {2, 2}}}), true, true, true, true, true, false, true,
       true},
  };
  for (const Answers& a : answers) {
    TerminalCapabilities answered = xterm;
    TakeCheckAnswers(check, a.answers, answered);
    EXPECT_EQ(a.repeat, answered.RepeatLast.Present) << a.name;
    for (int code : {179, 201, 205, 223})
      EXPECT_EQ(a.widths, answered.NarrowProven[code]) << a.name << " " << code;
    EXPECT_TRUE(answered.NarrowProven['~'] || a.answers.empty()) << a.name;
    EXPECT_FALSE(answered.NarrowProven[3] || answered.NarrowProven[224])
        << a.name << ": not in the width class";
    EXPECT_EQ(a.right, !answered.RightBy[3].empty()) << a.name;
    EXPECT_EQ(a.column, !answered.ColumnTo[6].empty() && !answered.ColumnAddress.empty()) << a.name;
    EXPECT_EQ(a.wrap, answered.WrapProven) << a.name;
    EXPECT_EQ(a.carries, answered.WrapCarriesOn) << a.name;
    EXPECT_EQ(a.region, answered.ScrollRows.Present) << a.name;
    EXPECT_EQ(a.margins, answered.MarginsProven) << a.name;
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
    for (int col : {3, 30, 31, 62, 79})
      video[((row - 1) * ScreenColumns + col - 1) * 2] = 'a' + (row + col) % 26;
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
