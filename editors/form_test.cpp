/*
 * Tests the form editor against the fake platform. Keys and mouse events are queued, EditForm runs
 * until the queued End, Esc or right button, and the tests then read the targets, the fake
 * screen's characters and attributes, the hardware cursor and the sound log. FormTest gives one
 * field with a 20-character target at column 10 of row 5; RingTest gives three five-position
 * fields on the rows below, linked in a ring. Table-driven tests call SetUp again for each case,
 * so every case starts with a fresh fake platform and an empty form.
 */
#include "editors/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "look/colours.h"
#include "look/settings.h"
#include "platform/fake_platform.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace {

// A key as queued to the fake keyboard: its character and its scan code, with character 0 for
// extended keys.
struct Key {
  uint8_t Character;
  uint8_t Scan;
};
constexpr Key Up{0, ScanUp}, Down{0, ScanDown}, Right{0, ScanRight}, Left{0, ScanLeft}, End{0, ScanEnd},
    Ins{0, ScanInsert}, Del{0, ScanDelete}, AltE{0, ScanAltE}, Home{0, ScanHome}, Backspace{8, 14},
    Enter{13, 28}, Esc{27, 1};

constexpr uint8_t Row = 5;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    DetectVideo();
    Settings = DefaultSettings();
    SetColours();
    StartInput();
    // Form is global, so each test starts from EndForm's state: field 1, overwrite mode, nothing
    // drawn.
    EndForm();
  }
  void TearDown() override { EndForm(); }
  void Queue(std::initializer_list<Key> keys) {
    for (Key key : keys) FakeQueueKey(key.Character, key.Scan);
  }
  // One field at (10, Row) over a target of capacity 20.
  void OneField(const char* start, std::string_view fieldTemplate) {
    target.Assign(start);
    BeginForm(1);
    ASSERT_TRUE(AddField(1, 1, 1, 10, Row, target, fieldTemplate));
  }
  int16_t Edit() {
    // Starts at -1 so a test can tell that EditForm wrote abort.
    int16_t abort = -1;
    EditForm(abort);
    return abort;
  }
  uint8_t HighlightAttr() const {
    return AttributeOf(ColourTable[ColourHighlight], ColourTable[ColourHighlightBack]);
  }
  // Fields that are not current are drawn in the stamp colour on background 0.
  uint8_t PlainAttr() const { return AttributeOf(ColourTable[ColourStamp], 0); }

  BoundedString<20> target{};
};

TEST_F(FormTest, MergeTemplateShowsTargetCharactersAtInputPositionsOnly) {
  struct Case {
    const char* Template;
    const char* Target;
    const char* Want;
  };
  const Case cases[] = {
      {"!!-!!", "ABCD", "AB-CD"}, {"(**)", "x", "(x )"}, {"***", "", "   "},
      {"**", "abcdef", "ab"},     {"%", "Y", "Y"},       {"*/*/*", "12", "1/2/ "},
  };
  for (const Case& c : cases) {
    target.Assign(c.Target);
    EXPECT_EQ(MergeTemplate(c.Template, TargetOf(target)), c.Want) << c.Template << " " << c.Target;
  }
}

TEST_F(FormTest, YesNoFieldTakesOnlyYAndNUpperCased) {
  OneField("Y", "%");
  FakeQueueText("n");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "N");
  EXPECT_EQ(FakeChar(10, Row), 'N');

  // A second EditForm on the same form goes on where the first stopped. The cursor is still on the
  // single position, since MoveRight cannot pass the last input, and Home only clicks.
  Queue({Home});
  FakeQueueText("x1 ?yqZ");  // only y is taken
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "Y");
}

// A character a position cannot take gives the error click (the bell on a
// terminal without a speaker): one beyond ASCII in any field, a letter
// other than Y or N at a yes/no position. Taken characters give none.
TEST_F(FormTest, ACharacterTheFieldCannotTakeGivesTheErrorClick) {
  constexpr Key BeyondAscii{0, 127};
  struct Case {
    const char* Template;
    std::vector<Key> Keys;  // Character 0 and scan 127: a character beyond ASCII
    const char* Text;
    int ErrorClicks;
  } cases[] = {
      {"********", {{'r', 19}, BeyondAscii, {'s', 31}, BeyondAscii}, "rs", 2},
      {"!!!!!!!!", {BeyondAscii, {'a', 30}}, "A", 1},
      {"%", {{'x', 45}, {'1', 2}, {'y', 21}}, "Y", 2},
      {"********", {{'a', 30}, {' ', 57}, {'~', 41}}, "a ~", 0},
  };
  for (const Case& c : cases) {
    // Running SetUp again for each case clears the form and the fake platform's counts.
    SetUp();
    // Without a tone device the error click is counted as a bell, which FakeBells reads. The
    // ordinary click of each key adds none, as the last case shows.
    FakeSetToneDevice(false);
    OneField("", c.Template);
    for (Key key : c.Keys) FakeQueueKey(key.Character, key.Scan);
    Queue({End});
    Edit();
    EXPECT_EQ(c.Text, target.Text()) << c.Template;
    EXPECT_EQ(c.ErrorClicks, FakeBells()) << c.Template;
  }
}

TEST_F(FormTest, YesNoFieldInInsertModeTakesNothingUntilErased) {
  OneField("Y", "%");
  // With Ins on, the field is full: its length of 1 already equals its one input position, so n is
  // refused. Alt-E empties it, and insert mode, still on across EditForm calls, then lets N in.
  Queue({Ins});
  FakeQueueText("n");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "Y");
  Queue({AltE});
  FakeQueueText("n");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "N");
}

TEST_F(FormTest, UpperCaseTemplateStoresLettersAsCapitalsAndTheRestAsTyped) {
  OneField("", "!!!!!!!!!!");
  // Only a to z are upper-cased; the digit, space and punctuation are stored unchanged, and the
  // last two of the ten positions show blanks.
  FakeQueueText("ab1 -z.~");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "AB1 -Z.~");
  EXPECT_EQ(FakeText(10, 19, Row), "AB1 -Z.~  ");
}

TEST_F(FormTest, AsTypedTemplateKeepsTheCase) {
  OneField("", "**********");
  FakeQueueText("/home/Ann");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "/home/Ann");
}

TEST_F(FormTest, WideEmptyFieldShowsBlanksInTheFieldColour) {
  BoundedString<70> wide{};
  BeginForm(1);
  // 70 input positions fill columns 6 to 75.
  ASSERT_TRUE(AddField(1, 1, 1, 6, 12, wide, std::string(70, '*')));
  Queue({End});
  Edit();
  EXPECT_EQ(FakeText(6, 75, 12), std::string(70, ' '));
  // Every cell, blanks included, takes the highlight colour because this is the current field.
  for (int col = 6; col <= 75; ++col) ASSERT_EQ(FakeAttr(col, 12), HighlightAttr()) << col;
  EXPECT_EQ(HardwareCursor.Col, 6);
  EXPECT_EQ(HardwareCursor.Row, 12);
}

TEST_F(FormTest, CursorMovesOverInputPositionsOnly) {
  struct Case {
    const char* Template;
    const char* Target;
    std::vector<Key> Keys;
    uint8_t WantColumn;
  };
  // With ten positions and "abc" the cursor goes one past the text to column 13 but no further;
  // with three positions it stops at column 12. In "(!!-!!)" the second Right goes from column 12
  // over the "-" at 13 to 14, and Left comes back over it to 12. An empty target lets the cursor
  // go nowhere.
  const Case cases[] = {
      {"**********", "abc", {Right, Right, Right, Right, Right}, 13},  // one past the end
      {"***", "abc", {Right, Right, Right, Right}, 12},                // the last position
      {"(!!-!!)", "ABCD", {}, 11},                                     // starts on the first input
      {"(!!-!!)", "ABCD", {Right, Right}, 14},                         // skips the "-"
      {"(!!-!!)", "ABCD", {Right, Right, Left}, 12},
      {"(!!-!!)", "ABCD", {Left}, 11},
      {"**********", "", {Right}, 10},
  };
  for (const Case& c : cases) {
    SetUp();
    OneField(c.Target, c.Template);
    for (Key key : c.Keys) Queue({key});
    Queue({End});
    Edit();
    EXPECT_EQ(HardwareCursor.Col, c.WantColumn) << c.Template << " " << c.Target;
  }
}

TEST_F(FormTest, TypingAtTheLastPositionReplacesItAndTheCursorStays) {
  OneField("", "***");
  // a, b and c fill the three positions; d and then e each replace the last one, as the cursor
  // stays on column 12.
  FakeQueueText("abcde");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "abe");
  EXPECT_EQ(HardwareCursor.Col, 12);
}

TEST_F(FormTest, InsertModeInsertsUntilTheFieldIsFull) {
  OneField("ace", "*****");
  // b goes in at position 2, giving "abce" with the cursor on c. Right moves onto e, and d goes in
  // before it. X and Y then find all five positions full.
  Queue({Right, Ins});
  FakeQueueText("b");
  Queue({Right});
  FakeQueueText("dXY");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Text(), "abcde");
}

TEST_F(FormTest, DeletingKeys) {
  struct Case {
    const char* Template;
    const char* Target;
    std::vector<Key> Keys;
    const char* Want;
  };
  const Case cases[] = {
      {"******", "abcd", {Right, Del}, "acd"},                        // only input positions: the gap closes
      {"**-**", "abcd", {Right, Del}, "a cd"},                        // a literal: a blank, c and d stay put
      {"**-**", "ab", {Right, Right, Del}, "ab "},                    // at the end: a blank is appended
      {"******", "abcd", {Right, Right, Right, Right, Del}, "abcd"},  // past the end: nothing
      {"******", "abcd", {Right, Right, Backspace}, "acd"},
      {"**-**", "abcd", {Right, Right, Backspace}, "acd"},  // Backspace always closes the gap
      {"******", "abcd", {Backspace}, "abcd"},              // on the first position: nothing
      {"******", "abcd", {Right, AltE}, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    OneField(c.Target, c.Template);
    for (Key key : c.Keys) Queue({key});
    Queue({End});
    Edit();
    EXPECT_EQ(target.Text(), c.Want) << c.Template << " " << c.Target;
    // Each key redraws the field, so the screen from column 10 to 9 plus the template length must
    // match MergeTemplate of the target after the edit.
    EXPECT_EQ(FakeText(10, 9 + static_cast<int>(strlen(c.Template)), Row),
              MergeTemplate(c.Template, TargetOf(target)));
  }
}

TEST_F(FormTest, EraseKeepsTheOldCharactersPastTheLength) {
  OneField("abcdef", "********");
  // Alt-E sets the length to 0 and the cursor back to column 10, and X overwrites only the first
  // byte. The cursor then moves to column 11, since the length is now 1.
  Queue({Right, Right, AltE});
  FakeQueueText("X");
  Queue({End});
  Edit();
  EXPECT_EQ(target.Length, 1);
  EXPECT_EQ(std::string(target.Chars, 6), "Xbcdef");
  EXPECT_EQ(HardwareCursor.Col, 11);
}

class RingTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    BeginForm(3);
    for (uint8_t n = 1; n <= 3; ++n) {
      fields[n].Assign("");
      // Field n sits on row Row + n. Field 1's Previous is 3 and field 3's Next is 1, so Up and
      // Down wrap.
      ASSERT_TRUE(AddField(n, n == 1 ? 3 : n - 1, n == 3 ? 1 : n + 1, 10, static_cast<uint8_t>(Row + n),
                           fields[n], "*****"));
    }
  }
  // The field whose row holds the highlight.
  int HighlightedField() const {
    // Gives the one highlighted field, 0 when none is highlighted and -1 when more than one is.
    int found = 0;
    for (int n = 1; n <= 3; ++n)
      if (FakeAttr(10, Row + n) == HighlightAttr()) found = found == 0 ? n : -1;
    return found;
  }
  BoundedString<20> fields[4]{};
};

TEST_F(RingTest, UpDownAndEnterGoRoundTheRing) {
  struct Case {
    std::vector<Key> Keys;
    int WantField;
  };
  const Case cases[] = {
      {{}, 1},   {{Down}, 2},   {{Enter, Enter}, 3}, {{Enter, Enter, Enter}, 1},
      {{Up}, 3}, {{Up, Up}, 2}, {{Down, Up}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    for (Key key : c.Keys) Queue({key});
    Queue({End});
    Edit();
    EXPECT_EQ(HighlightedField(), c.WantField) << c.Keys.size();
    EXPECT_EQ(HardwareCursor.Row, Row + c.WantField);
    for (int n = 1; n <= 3; ++n)
      if (n != c.WantField) {
        EXPECT_EQ(FakeAttr(10, Row + n), PlainAttr()) << n;
      }
    EndForm();
  }
}

TEST_F(RingTest, EachFieldKeepsItsCursor) {
  // Field 1 keeps its cursor on position 3 while field 2 is edited, so the c typed after Up lands
  // after ab.
  FakeQueueText("ab");
  Queue({Down});
  FakeQueueText("x");
  Queue({Up});
  FakeQueueText("c");
  Queue({End});
  Edit();
  EXPECT_EQ(fields[1].Text(), "abc");
  EXPECT_EQ(fields[2].Text(), "x");
}

TEST_F(RingTest, ChangingFieldsSwitchesInsertModeOff) {
  FakeQueueText("ac");
  // Down and Up return to field 1 in overwrite mode; Left puts the cursor on c, and Ins makes the
  // b go in before it.
  Queue({Down, Up, Left, Ins});
  FakeQueueText("b");  // inserted
  Queue({Down});
  // Keys are only queued at this point, so this reads the cursor shape before EditForm runs.
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);  // before: overwrite mode
  FakeQueueText("12");
  // In field 2, "12" leaves the cursor on position 3; Left goes back to position 2, and the 9
  // replaces the 2 there.
  Queue({Left});
  FakeQueueText("9");  // overwrites: insert mode is off
  Queue({End});
  Edit();
  EXPECT_EQ(fields[1].Text(), "abc");
  EXPECT_EQ(fields[2].Text(), "19");
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);
}

TEST_F(RingTest, InsertModeShowsTheBlockCursor) {
  Queue({Ins, End});
  Edit();
  // The shape set by Ins is still showing when EditForm returns.
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Block);
}

TEST_F(RingTest, EscAfterChangingFieldsKeepsTheEdits) {
  FakeQueueText("one");
  Queue({Down});
  FakeQueueText("two");
  Queue({Esc});
  // Esc gives abort 1, yet both targets keep their text, because the fields write into them
  // directly.
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(fields[1].Text(), "one");
  EXPECT_EQ(fields[2].Text(), "two");
}

TEST_F(RingTest, EndAcceptsWithAbortZero) {
  FakeQueueText("one");
  Queue({End});
  EXPECT_EQ(Edit(), 0);
  EXPECT_EQ(fields[1].Text(), "one");
}

TEST_F(RingTest, MouseMovesAndButtons) {
  FakeReset();
  // The platform is reset with a mouse and input is restarted; the global form built by RingTest's
  // SetUp stays.
  FakeSetMousePresent(true);
  StartInput();
  // Each event a moment after the one before, so keys and mouse stay in order.
  auto text = [](const char* keys) {
    for (const char* k = keys; *k; ++k) FakeQueueKey(static_cast<uint8_t>(*k), 0, 1);
  };
  // Down moves to field 2, and the left button, like Enter, moves to field 3, where abc is typed.
  // The move left puts the cursor back on c, so X replaces it; up then goes to field 2 before the
  // right button abandons.
  FakeQueueMouse(0, 0, 3, 1);  // down
  FakeQueueMouse(1, 0, 0, 1);  // left button: next field
  text("abc");
  FakeQueueMouse(0, -4, 0, 1);  // left
  text("X");
  FakeQueueMouse(0, 0, -2, 1);  // up
  FakeQueueMouse(2, 0, 0, 1);   // right button: abandon
  EXPECT_EQ(Edit(), 1);
  EXPECT_EQ(fields[3].Text(), "abX");
  EXPECT_EQ(HighlightedField(), 2);
}

TEST_F(RingTest, EveryKeyClicks) {
  Queue({Home, Right, Key{0, 59}, Down, End});  // F1 does nothing but click
  // Sounds made before the edit are dropped, so only the clicks of the five keys are left: ten
  // tones, each a 6000 Hz tone followed 1 ms later by silence.
  FakeClearSoundLog();
  Edit();
  const auto& tones = FakeTones();
  ASSERT_EQ(tones.size(), 10u);
  for (size_t i = 0; i < tones.size(); i += 2) {
    EXPECT_EQ(tones[i].Hertz, 6000u);
    EXPECT_EQ(tones[i + 1].Hertz, 0u);
    EXPECT_EQ(tones[i + 1].AtMilliseconds - tones[i].AtMilliseconds, 1);
  }
}

TEST_F(RingTest, EndFormStartsTheNextFormOnFieldOneInOverwriteMode) {
  // This leaves field 2 current and insert mode on. After EndForm and a fresh SetUp, the z goes
  // into field 1.
  Queue({Down, Ins, End});
  Edit();
  EndForm();
  SetUp();
  FakeQueueText("z");
  Queue({End});
  Edit();
  EXPECT_EQ(fields[1].Text(), "z");
}

TEST_F(FormTest, CallsThatBreakTheFormsRulesAreRefused) {
  BoundedString<2> small{};
  BeginForm(2);
  EXPECT_FALSE(AddField(3, 1, 1, 1, 1, target, "*"));   // no such field
  EXPECT_FALSE(AddField(1, 1, 5, 1, 1, target, "*"));   // next outside the form
  EXPECT_FALSE(AddField(1, 1, 1, 1, 1, target, "--"));  // no input position
  EXPECT_FALSE(AddField(1, 1, 1, 1, 1, small, "***"));  // more than the target holds
  // 81 dashes and one asterisk make 82 characters, above the 80 allowed.
  EXPECT_FALSE(AddField(1, 1, 1, 1, 1, target, std::string(81, '-') + "*"));
  // Accepted: 2 lies within a form of two fields, and AddField checks only the number, not whether
  // field 2 has been added.
  EXPECT_TRUE(AddField(1, 2, 2, 1, 1, target, "*"));
  // Field 2 was never added: Down goes nowhere.
  Queue({Down, End});
  Edit();
  EXPECT_EQ(HardwareCursor.Row, 1);
}

}  // namespace
