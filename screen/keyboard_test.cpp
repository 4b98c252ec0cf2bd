/*
 * Checks ReadKeyCode on the fake platform. It covers keystroke translation without a mouse, the
 * motion thresholds, button codes and their pause, and which input wins when both wait. It also
 * covers flushing, re-centring, and the capacity of the type-ahead buffer.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "platform/type_ahead.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void StartWith(bool mouse) {
    FakeReset();
    FakeSetMousePresent(mouse);
    StartInput();
    // StartInput leaves the sensitivity at 1; the threshold cases below are built for 4.
    if (mouse) MouseSensitivity = 4;  // the menu bar's start-up
  }
};

TEST_F(KeyboardTest, KeysWithoutAMouse) {
  StartWith(false);
  struct Case {
    uint8_t Character;
    uint8_t Scan;
    KeyCode Want;
  };
  // A non-zero character is returned as it is whatever its scan code, as 0xE0 with scan 0 shows.
  // Character 0 with scan 3 gives 128 + 3 = 131.
  const Case cases[] = {{13, 28, 13},
                        {27, 1, 27},
                        {'a', 30, 97},
                        {0, ScanUp, KeyUp},
                        {0, ScanAltE, KeyAltE},
                        {0, ScanDelete, KeyDelete},
                        {0, 3, 131},
                        {0xE0, 0, 0xE0}};
  for (const Case& c : cases) {
    FakeQueueKey(c.Character, c.Scan);
    EXPECT_EQ(ReadKeyCode(), c.Want) << int(c.Character) << "/" << int(c.Scan);
  }
}

TEST_F(KeyboardTest, ExtendedKeyWithScanCodeAbove127IsDropped) {
  StartWith(false);
  // 0x90 is 144, which is past 127, so ReadKeyCode skips it and returns the Enter queued after it.
  FakeQueueKey(0, 0x90);
  FakeQueueKey(13, 28);
  EXPECT_EQ(ReadKeyCode(), KeyEnter);
}

TEST_F(KeyboardTest, MouseThresholds) {
  struct Case {
    int Columns;
    int Rows;
    int Want;
  };  // 0: no code
  // Each pair of neighbouring cases straddles one threshold. Row offsets -1 and 3 give a code, but
  // 1 and 2 do not. Column offsets -4 and 6 give a code, but -3 and 5 do not. A row code beats a
  // column code, and when there is no code the queued 'x' comes back instead.
  const Case cases[] = {{0, -1, MouseUp}, {0, 1, 0},          {0, 2, 0}, {0, 3, MouseDown},
                        {-3, 0, 0},       {-4, 0, MouseLeft}, {5, 0, 0}, {6, 0, MouseRight},
                        {6, -1, MouseUp}, {-4, 3, MouseDown}};
  for (const Case& c : cases) {
    StartWith(true);
    FakeQueueMouse(0, c.Columns, c.Rows);
    FakeQueueKey('x');
    KeyCode first = ReadKeyCode();
    if (c.Want == 0) EXPECT_EQ(first, 'x') << c.Columns << "," << c.Rows;
    else EXPECT_EQ(first, c.Want) << c.Columns << "," << c.Rows;
  }
}

TEST_F(KeyboardTest, ButtonsGiveTheirCodesAfter150Milliseconds) {
  struct Case {
    uint8_t Buttons;
    int Want;
  };
  for (const Case& c : {Case{1, MouseLeftButton}, Case{2, MouseRightButton}}) {
    StartWith(true);
    FakeQueueMouse(c.Buttons, 0, 0);
    int64_t before = FakeNowMilliseconds();
    EXPECT_EQ(ReadKeyCode(), c.Want);
    EXPECT_EQ(FakeNowMilliseconds() - before, 150);
  }
}

TEST_F(KeyboardTest, BothButtonsGiveNoCodeAndMotionWinsOverAButton) {
  StartWith(true);
  // Buttons value 3 is neither the left nor the right button, so the key is read.
  FakeQueueMouse(3, 0, 0);
  FakeQueueKey('k');
  EXPECT_EQ(ReadKeyCode(), 'k');
  // Button 1 together with a row offset of 3, where the motion replaces the button code.
  FakeQueueMouse(1, 0, 3);
  int64_t before = FakeNowMilliseconds();
  EXPECT_EQ(ReadKeyCode(), MouseDown);
  EXPECT_EQ(FakeNowMilliseconds(), before);  // no button delay for a motion code
}

TEST_F(KeyboardTest, AWaitingKeyStaysForTheNextCallWhenTheMouseReports) {
  StartWith(true);
  FakeQueueKey('z');
  FakeQueueMouse(0, 0, -2);
  // The mouse report comes first even though the key was queued earlier.
  EXPECT_EQ(ReadKeyCode(), MouseUp);
  EXPECT_EQ(ReadKeyCode(), 'z');
}

TEST_F(KeyboardTest, FlushDiscardsWaitingKeys) {
  StartWith(false);
  FakeQueueText("abc");
  EXPECT_TRUE(KeyWaiting());
  FlushKeyboard();
  EXPECT_FALSE(KeyWaiting());
  FakeQueueKey('d');
  EXPECT_EQ(ReadKeyCode(), 'd');
}

TEST_F(KeyboardTest, PointerIsPutBackInTheMiddleOnEveryCall) {
  StartWith(true);
  FakeQueueMouse(0, 0, -2);
  EXPECT_EQ(ReadKeyCode(), MouseUp);
  FakeQueueKey('q');
  EXPECT_EQ(ReadKeyCode(), 'q');  // re-centred: the earlier motion does not repeat
}

TEST(TypeAheadTest, BufferWrapsAndKeepsOneSlotFree) {
  FakeReset();
  // Fifteen puts fill the buffer, and the sixteenth fails because the slot after the tail is the
  // head.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(TypeAheadPut(static_cast<uint8_t>('a' + i), 0)) << i;
  EXPECT_FALSE(TypeAheadPut('z', 0));
  uint8_t character, scan;
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(TypeAheadTake(character, scan));
    EXPECT_EQ(character, 'a' + i);
  }
  EXPECT_FALSE(TypeAheadTake(character, scan));
}

}  // namespace
