// The line's byte watchers by tables: bytes fed in pieces, the events that
// fire, for every rule; and the cursor's moves.
#include "dsz/dsz_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Can = "\x18";
std::string Cans(int count) { return std::string(static_cast<size_t>(count), '\x18'); }

struct WatchCase {
  const char* Name;
  std::vector<Watched> On;  // the rules switched on
  WatchSide Side;
  std::vector<std::string> Pieces;  // fed one after another
  std::vector<unsigned> Events;     // what each piece fired
};

// Gives the same bit that WatchBytes sets and that Fired tests.
unsigned Bit(Watched event) { return 1u << static_cast<unsigned>(event); }

// Partial matches carry between the pieces of one case only. In "its two bytes over two reads",
// "**" leaves one step matched and the CAN completes it. In "a run split by a read with other
// bytes", "ab" resets the three CANs to zero.
TEST(WatchBytes, EachRuleFiresOnItsBytesAndOnlyOnThose) {
  const auto far = WatchSide::FromFarEnd;
  const auto driver = WatchSide::FromDriver;
  const unsigned cancel = Bit(Watched::Cancel);
  // In "a run broken by other bytes" the longest CAN run is four. "ten fire twice" still returns
  // one bit, because events are bits, not counts. "another hex header" reaches "*" ZDLE "B0" and
  // then fails on '9' or '1'. In "rules fire together", ZmodemAnswer fires at the first CAN and
  // Cancel at the fifth, in one read.
  const WatchCase cases[] = {
      {"five CAN in a row cancel", {Watched::Cancel}, far, {Cans(5)}, {cancel}},
      {"four do not", {Watched::Cancel}, far, {Cans(4) + "x"}, {0}},
      {"a run broken by other bytes does not",
       {Watched::Cancel},
       far,
       {Can + Can + "x" + Cans(3) + " " + Cans(4)},
       {0}},
      {"a run split over reads still does", {Watched::Cancel}, far, {Cans(2), Cans(3)}, {0, cancel}},
      {"a run split by a read with other bytes does not",
       {Watched::Cancel},
       far,
       {Cans(3), "ab", Cans(2)},
       {0, 0, 0}},
      {"ten fire twice, once a read", {Watched::Cancel}, far, {Cans(10)}, {cancel}},
      {"a rule reads its own side only", {Watched::Cancel}, driver, {Cans(5)}, {0}},
      {"a rule switched off fires not", {}, far, {Cans(5)}, {0}},
      {"a Zmodem header answers",
       {Watched::ZmodemAnswer},
       far,
       {"xx*" + Can + "B01"},
       {Bit(Watched::ZmodemAnswer)}},
      {"its two bytes over two reads",
       {Watched::ZmodemAnswer},
       far,
       {"**", Can},
       {0, Bit(Watched::ZmodemAnswer)}},
      {"a lone ZPAD or ZDLE does not", {Watched::ZmodemAnswer}, far, {"*x" + Can + "*"}, {0}},
      {"SOH, STX and EOT are blocks",
       {Watched::BlockAnswer},
       far,
       {"a\x01", "\x02", "\x04", "\x03"},
       {Bit(Watched::BlockAnswer), Bit(Watched::BlockAnswer), Bit(Watched::BlockAnswer), 0}},
      {"C, G and NAK ask for blocks",
       {Watched::RequestAnswer},
       far,
       {"C", "G", "\x15", "c"},
       {Bit(Watched::RequestAnswer), Bit(Watched::RequestAnswer), Bit(Watched::RequestAnswer), 0}},
      {"the driver's ZFIN",
       {Watched::ClosingAsked},
       driver,
       {"**" + Can + "B0800000000022d\r\x8a"},
       {Bit(Watched::ClosingAsked)}},
      {"ZFIN over three reads",
       {Watched::ClosingAsked},
       driver,
       {"*", Can + "B", "08"},
       {0, 0, Bit(Watched::ClosingAsked)}},
      {"another hex header is no ZFIN",
       {Watched::ClosingAsked},
       driver,
       {"**" + Can + "B0900", "*" + Can + "B10"},
       {0, 0}},
      {"the sender's OO", {Watched::ClosingCame}, far, {"O", "O"}, {0, Bit(Watched::ClosingCame)}},
      {"one O is not", {Watched::ClosingCame}, far, {"xOx"}, {0}},
      {"bytes other than CAN or BS withdraw",
       {Watched::CancelWithdrawn},
       far,
       {Can + "\x08" + Can, "d"},
       {0, Bit(Watched::CancelWithdrawn)}},
      {"rules fire together",
       {Watched::Cancel, Watched::ZmodemAnswer},
       far,
       {"*" + Cans(5)},
       {cancel | Bit(Watched::ZmodemAnswer)}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Fresh Watchers for each case, so nothing matched in one case leaks into the next.
    Watchers watchers;
    for (Watched event : c.On) SwitchOn(watchers, event);
    ASSERT_EQ(c.Pieces.size(), c.Events.size());
    for (size_t i = 0; i < c.Pieces.size(); ++i)
      EXPECT_EQ(WatchBytes(watchers, c.Side, c.Pieces[i].data(), c.Pieces[i].size()), c.Events[i])
          << "piece " << i;
  }
}

// Where in a read a rule last fired: the line tells a cancel followed by
// block data from one the data came before.
TEST(WatchBytes, TheLastMatchOfEachRuleIsPlaced) {
  Watchers watchers;
  SwitchOn(watchers, Watched::Cancel);
  SwitchOn(watchers, Watched::CancelWithdrawn);
  std::string data = "ab" + Cans(5) + "\x08";
  WatchBytes(watchers, WatchSide::FromFarEnd, data.data(), data.size());
  // "ab" puts the five CANs at indexes 2 to 6, so Cancel ends at 7. CancelWithdrawn fires on 'a'
  // and 'b' but not on BS, so it ends at 2.
  EXPECT_EQ(watchers.LastEnd[static_cast<size_t>(Watched::Cancel)], 7u);
  EXPECT_EQ(watchers.LastEnd[static_cast<size_t>(Watched::CancelWithdrawn)], 2u);
  data = Cans(5) + "more";
  WatchBytes(watchers, WatchSide::FromFarEnd, data.data(), data.size());
  // Cancel ends at 5. CancelWithdrawn fires on each of "more" and last on 'e' at index 8, so it
  // ends at 9.
  EXPECT_EQ(watchers.LastEnd[static_cast<size_t>(Watched::Cancel)], 5u);
  EXPECT_EQ(watchers.LastEnd[static_cast<size_t>(Watched::CancelWithdrawn)], 9u);
  // While Cancel is off, WatchBytes skips it and the three CANs count for nothing. After switching
  // it on, two CANs reach only two of its five steps.
  SwitchOff(watchers, Watched::Cancel);
  data = Cans(3);
  WatchBytes(watchers, WatchSide::FromFarEnd, data.data(), data.size());
  SwitchOn(watchers, Watched::Cancel);
  data = Cans(2);
  EXPECT_EQ(WatchBytes(watchers, WatchSide::FromFarEnd, data.data(), data.size()), 0u)
      << "off forgets the run";
}

TEST(FollowCursor, EachKindOfByteMovesTheCursorAsATerminalDoes) {
  struct Case {
    const char* Name;
    std::string Bytes;
    int Rows;
    int Column;
    bool Any;
  };
  // In "a UTF-8 character is one column", C3 A9 and E6 97 A5 each advance once, giving column 2.
  // "TAB to the next stop" goes from column 1 to 8. In "controls do not move", ESC, BEL and CAN
  // are None, so Any stays false.
  const Case cases[] = {
      {"text advances", "abc", 0, 3, true},
      {"LF, VT and FF go down", "a\n\v\f", 3, 1, true},
      {"CR goes home", "abc\r", 0, 0, true},
      {"BS goes back, not past column 0", "a\b\b", 0, 0, true},
      {"TAB to the next stop", "a\t", 0, 8, true},
      {"a UTF-8 character is one column", "\xc3\xa9\xe6\x97\xa5", 0, 2, true},
      {"controls do not move", "\x1b\x07\x18", 0, 0, false},
      {"past the width wraps", std::string(11, 'x'), 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown shown;
    // Width 10 lets eleven 'x' wrap to Rows 1, Column 1, where the default 80 would need 81.
    shown.Width = 10;
    FollowCursor(shown, c.Bytes.data(), c.Bytes.size());
    EXPECT_EQ(shown.Rows, c.Rows);
    EXPECT_EQ(shown.Column, c.Column);
    EXPECT_EQ(shown.Any, c.Any);
  }
  EXPECT_EQ(CursorMoveOf('\n'), CursorMove::Down);
  // DEL 7Fh lies between the two Advance ranges, so it moves nothing.
  EXPECT_EQ(CursorMoveOf(0x7F), CursorMove::None);
}

}  // namespace
