/*
 * Drives EditLine through a fake platform: each test resets the fake, queues keystrokes (typed
 * text, keys given by scan code, mouse buttons), runs the editor until its Enter or Esc ends the
 * loop, then checks the returned text, the abort flag, the field's characters and attributes in
 * video memory, the hardware cursor and the logged tones and bells. The fake keeps its keys,
 * screen and sound log between runs, so every scripted run needs SetUp first; table tests call it
 * again for each case.
 */
#include "editors/edit_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/fake_platform.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

// Every field starts here, so a cursor at column 51 is position 1 of the field.
constexpr uint8_t Column = 51;
constexpr uint8_t Row = 13;

// Scripted keys: printable text, or one extended key or control key each.
struct Key {
  // ASCII code of the key; 0 for a key known only by its scan code.
  uint8_t Character;
  uint8_t Scan;
};
// Backspace, Enter and Esc carry both their control character and their scan code; the movement
// keys carry only a scan code.
constexpr Key Right{0, ScanRight}, Left{0, ScanLeft}, Home{0, ScanHome}, End{0, ScanEnd}, Ins{0, ScanInsert},
    Del{0, ScanDelete}, Backspace{8, 14}, Enter{13, 28}, Esc{27, 1};

class EditLineTest : public ::testing::Test {
 protected:
  // The mouse test sets mouse presence between the reset and StartInput, so the input state is
  // fixed by what the fake holds when StartInput runs.
  void SetUp() override {
    FakeReset();
    DetectVideo();
    StartInput();
  }
  void Queue(std::initializer_list<Key> keys) {
    for (Key key : keys) FakeQueueKey(key.Character, key.Scan);
  }
  // Runs the editor on start over the queued keys.
  std::string Edit(std::string start, uint8_t width, size_t capacity = NameCapacity) {
    // EditLine writes abort at its start, so the -1 below shows whether it ran at all.
    text = std::move(start);
    EditLine(Column, Row, width, capacity, text, abort);
    return text;
  }
  // Maps the hardware column to a 1-based field column: column 51 gives 1.
  uint8_t CursorPosition() const { return static_cast<uint8_t>(HardwareCursor.Col - Column + 1); }

  std::string text;
  int16_t abort = -1;
};

// Esc with an empty start draws the bare field: twelve underscores in attribute 0x07, cursor on
// the first.
TEST_F(EditLineTest, EmptyFieldShowsUnderscoresInGreyOnBlackWithTheCursorOnTheFirst) {
  Queue({Esc});
  Edit("", 12);
  EXPECT_EQ(FakeText(Column, Column + 11, Row), std::string(12, '_'));
  for (int col = Column; col < Column + 12; ++col) EXPECT_EQ(FakeAttr(col, Row), 0x07) << col;
  EXPECT_EQ(FakeChar(Column + 12, Row), ' ');  // nothing past the width
  EXPECT_EQ(HardwareCursor.Col, Column);
  EXPECT_EQ(HardwareCursor.Row, Row);
}

// Width 3, capacity 3: after "aBc" the position is 4, past the width, so the window shifts by 4 -
// 3 = 1 and shows "Bc_" with the cursor in column 3; d and E find the text full. Six keys make 12
// tone events, an on and an off each.
TEST_F(EditLineTest, TypingKeepsTheCaseAndStopsAtTheCapacity) {
  FakeQueueText("aBcdE");
  Queue({Enter});
  FakeClearSoundLog();
  EXPECT_EQ(Edit("", 3, 3), "aBc") << "d and E refused: nothing overwritten";
  EXPECT_EQ(abort, 0);
  EXPECT_EQ(FakeTones().size(), 12u) << "every key clicks, the refused ones too";
  EXPECT_EQ(FakeText(Column, Column + 3, Row), "Bc_ ") << "the cursor stands past the end";
  EXPECT_EQ(CursorPosition(), 3);
}

// End puts the cursor at 4; x there would add, but the text is full; Left to 3; y replaces c and
// moves to 4; z is refused like x.
TEST_F(EditLineTest, OverwriteReplacesTheCharacterUnderTheCursorOnly) {
  Queue({End});
  FakeQueueText("x");
  Queue({Left});
  FakeQueueText("yz");
  Queue({Enter});
  EXPECT_EQ(Edit("abc", 3, 3), "aby") << "x past the end of a full text refused, y replaced c, z refused";
}

// Right to position 2, insert mode, b goes between a and c and moves the cursor to 3; z needs room
// the full text lacks.
TEST_F(EditLineTest, InsertModeAddsInTheMiddleAndRefusesAFullText) {
  Queue({Right, Ins});
  FakeQueueText("bz");
  Queue({Enter});
  EXPECT_EQ(Edit("ac", 3, 3), "abc");  // z did not fit
  EXPECT_EQ(FakeText(Column, Column + 2, Row), "abc");
  EXPECT_EQ(CursorPosition(), 3);
}

// A field of 5 columns onto a text of up to 12 characters: the window
// follows the cursor and stays full where the text allows.
TEST_F(EditLineTest, TheFieldScrollsWithTheCursor) {
  // One case: a start text, typed text, then keys, with the returned text, the five visible
  // columns and the cursor's field column wanted.
  struct Case {
    const char* Name;
    const char* Start;
    const char* Typed;
    std::vector<Key> Keys;
    const char* Want;
    const char* Field;
    uint8_t WantColumn;  // of the cursor in the field
  };
  // Traced for "Left past the window's left edge": typing eight characters leaves position 9 and
  // offset 9 - 5 = 4; five Lefts reach position 4, whose index 3 is left of offset 4, so the
  // offset drops to 3 and "defgh" shows with the cursor in column 1.
  const Case cases[] = {
      {"typing past the width", "", "abcdefgh", {}, "abcdefgh", "efgh_", 5},
      {"Home", "", "abcdefgh", {Home}, "abcdefgh", "abcde", 1},
      {"End after Home", "", "abcdefgh", {Home, End}, "abcdefgh", "efgh_", 5},
      {"Right to the window's edge and past it",
       "abcdefgh",
       "",
       {Right, Right, Right, Right, Right},
       "abcdefgh",
       "bcdef",
       5},
      {"Left past the window's left edge",
       "",
       "abcdefgh",
       {Left, Left, Left, Left, Left},
       "abcdefgh",
       "defgh",
       1},
      {"capacity reached", "", "abcdefghijklmn", {}, "abcdefghijkl", "ijkl_", 5},
      {"capacity reached in insert mode",
       "abcdefghijkl",
       "",
       {Ins, Right, Key{'z', 0}},
       "abcdefghijkl",
       "abcde",
       2},
      {"Del at the window's edge",
       "abcdefgh",
       "",
       {Right, Right, Right, Right, Right, Del},
       "abcdegh",
       "bcdeg",
       5},
      {"Backspace pulls the text back in",
       "",
       "abcdefgh",
       {Backspace, Backspace, Backspace},
       "abcde",
       "bcde_",
       5},
      {"Backspace at the window's left edge",
       "",
       "abcdefgh",
       {Left, Left, Left, Left, Left, Backspace},
       "abdefgh",
       "defgh",
       1},
      {"Home and Del", "", "abcdefgh", {Home, Del, Del}, "cdefgh", "cdefg", 1},
  };
  // All cases share one fixture, so each one resets the fake before queuing its own keys.
  for (const Case& c : cases) {
    SetUp();
    FakeQueueText(c.Typed);
    for (Key key : c.Keys) Queue({key});
    Queue({Enter});
    EXPECT_EQ(Edit(c.Start, 5, 12), c.Want) << c.Name;
    EXPECT_EQ(FakeText(Column, Column + 4, Row), c.Field) << c.Name;
    EXPECT_EQ(CursorPosition(), c.WantColumn) << c.Name;
    EXPECT_EQ(FakeChar(Column + 5, Row), ' ') << c.Name << ": nothing past the field";
  }
}

// Typing more than the capacity keeps the first NameCapacity characters; Home and Del then remove
// the first character of a full command, giving characters 1 to CommandCapacity - 1.
TEST_F(EditLineTest, ALongNameAndALongCommandAreHeldWhole) {
  std::string name(NameCapacity + 10, 'n');
  FakeQueueText(name);
  Queue({Enter});
  EXPECT_EQ(Edit("", 12, NameCapacity), name.substr(0, NameCapacity));
  std::string command;
  // Joins numbered commands until the text is longer than CommandCapacity.
  for (int i = 0; command.size() < CommandCapacity + 5; ++i) command += "echo " + std::to_string(i) + "; ";
  SetUp();
  FakeQueueText(command);
  Queue({Home, Del, Enter});
  EXPECT_EQ(Edit("", 71, CommandCapacity), command.substr(1, CommandCapacity - 1));
}

TEST_F(EditLineTest, CursorMoves) {
  struct Case {
    const char* Start;
    uint8_t Width;
    std::vector<Key> Keys;
    uint8_t WantPosition;
  };
  // With width 4, "abcd" and five Rights the position stops at 5, one past the end; the window
  // moves by one, so the cursor shows in column 4.
  const Case cases[] = {
      {"ab", 5, {Right, Right, Right, Right}, 3},           // one past the end
      {"abcd", 4, {Right, Right, Right, Right, Right}, 4},  // past the end: the window scrolls
      {"ab", 5, {End}, 3},
      {"abcd", 5, {End}, 5},
      {"", 5, {End}, 1},
      {"abc", 5, {End, Home}, 1},
      {"abc", 5, {Left}, 1},
      {"abc", 5, {Right, Right, Left}, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    for (Key key : c.Keys) Queue({key});
    Queue({Esc});
    Edit(c.Start, c.Width, 8);
    EXPECT_EQ(CursorPosition(), c.WantPosition) << c.Start << " width " << int(c.Width);
  }
}

TEST_F(EditLineTest, DeletingKeys) {
  struct Case {
    const char* Start;
    std::vector<Key> Keys;
    const char* Want;
    uint8_t WantPosition;
  };
  // Backspace at position 1 and Del past the end change nothing; the field is checked padded with
  // underscores to the width of 8.
  const Case cases[] = {
      {"abc", {Backspace}, "abc", 1},  // Backspace at position 1
      {"abc", {End, Del}, "abc", 4},   // Del at the end of the text
      {"abc", {Del}, "bc", 1},
      {"abc", {Right, Del}, "ac", 2},
      {"abc", {End, Backspace}, "ab", 3},
      {"abc", {Right, Right, Backspace}, "ac", 2},
  };
  for (const Case& c : cases) {
    SetUp();
    for (Key key : c.Keys) Queue({key});
    Queue({Enter});
    EXPECT_EQ(Edit(c.Start, 8), c.Want) << c.Start;
    EXPECT_EQ(CursorPosition(), c.WantPosition) << c.Start;
    EXPECT_EQ(FakeText(Column, Column + 7, Row), PadRight(c.Want, 8, '_')) << c.Start;
  }
}

// Typed characters are thrown away by Esc; Enter with no keys hands back the start text unchanged.
TEST_F(EditLineTest, EscLeavesTheCallersTextAndEnterHandsItBack) {
  FakeQueueText("xyz");
  Queue({Esc});
  EXPECT_EQ(Edit("start", 12), "start");
  EXPECT_EQ(abort, 1);

  SetUp();
  Queue({Enter});
  EXPECT_EQ(Edit("untouched", 12), "untouched");
  EXPECT_EQ(abort, 0);
}

TEST_F(EditLineTest, EveryKeyClicksOnceEvenWhenItDoesNothing) {
  // Left at position 1, Backspace at position 1, Home and Up change nothing, yet each of the five
  // keys gives an on and an off tone 1 ms apart.
  Queue({Left, Backspace, Home, Key{0, ScanUp}, Enter});
  FakeClearSoundLog();
  Edit("", 4);
  const auto& tones = FakeTones();
  ASSERT_EQ(tones.size(), 10u);  // five keys, each tone on then off
  for (size_t i = 0; i < tones.size(); i += 2) {
    EXPECT_EQ(tones[i].Hertz, 6000u);
    EXPECT_EQ(tones[i + 1].Hertz, 0u);
    EXPECT_EQ(tones[i + 1].AtMilliseconds - tones[i].AtMilliseconds, 1);
  }
}

// A character beyond ASCII ("é" typed into a name) is refused with the
// error click: the 1000 Hz beep on a speaker, the bell on a terminal
// without one; the characters around it are taken, and each key clicks.
TEST_F(EditLineTest, ACharacterBeyondAsciiIsRefusedWithTheErrorClick) {
  // Scripted with no character and scan code 127; the test takes it as a character beyond ASCII.
  constexpr Key BeyondAscii{0, 127};
  for (bool speaker : {true, false}) {
    SetUp();
    FakeSetToneDevice(speaker);
    FakeQueueText("r");
    Queue({BeyondAscii});
    FakeQueueText("sum");
    Queue({BeyondAscii});
    FakeQueueText(".pdf");
    Queue({Enter});
    FakeClearSoundLog();
    EXPECT_EQ(Edit("", 12), "rsum.pdf");
    auto count = [](unsigned hertz) {
      return std::count_if(FakeTones().begin(), FakeTones().end(),
                           [hertz](const FakeToneEvent& t) { return t.Hertz == hertz; });
    };
    // Only the 6000 Hz on events are counted for clicks: r, s, u, m, ., p, d, f, Enter and the two
    // refused keys make 11; with no speaker there are no tones at all and the two refusals ring
    // the bell.
    EXPECT_EQ(speaker ? 2 : 0, count(1000)) << speaker;
    EXPECT_EQ(speaker ? 0 : 2, FakeBells()) << speaker;
    EXPECT_EQ(speaker ? 11 : 0, count(6000)) << "every key clicks";
  }
}

TEST_F(EditLineTest, AMouseButtonOnlyClicks) {
  FakeReset();
  FakeSetMousePresent(true);
  StartInput();
  // Two button presses and two keys give 4 clicks, but only q reaches the text.
  FakeQueueMouse(1, 0, 0);  // left button
  FakeQueueMouse(2, 0, 0);  // right button
  FakeQueueText("q");
  Queue({Enter});
  FakeClearSoundLog();
  EXPECT_EQ(Edit("", 4), "q");
  EXPECT_EQ(abort, 0);
  EXPECT_EQ(std::count_if(FakeTones().begin(), FakeTones().end(),
                          [](const FakeToneEvent& t) { return t.Hertz == 6000; }),
            4);
}

TEST_F(EditLineTest, ReturnsWithTheNormalCursorAfterInsertMode) {
  // Insert mode is left on by both ending keys, and the cursor must still come back underlined.
  for (Key last : {Enter, Esc}) {
    SetUp();
    Queue({Ins});
    Queue({last});
    Edit("", 4);
    EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);
  }
}

// A start longer than the width shows from offset 0; inserting z at position 1 moves the cursor to
// 2, so the window stays and shows "zabc", with nothing drawn past its 4 columns.
TEST_F(EditLineTest, AStartingTextLongerThanTheWidthIsShownFromItsStart) {
  Queue({Ins});
  FakeQueueText("z");
  Queue({Enter});
  EXPECT_EQ(Edit("abcdef", 4), "zabcdef");
  EXPECT_EQ(FakeText(Column, Column + 4, Row), "zabc ");
}

}  // namespace
