/*
 * Checks the key decoder against tables of byte reads and the input each should give. Each table
 * row is fed read by read into a fresh KeyDecoder, optionally finished after a quiet time, and the
 * decoded input is rendered as text with TextOf and compared. The same row also checks whether the
 * decoder is left waiting for more bytes. A randomized test feeds the same bytes whole and in
 * random slices and requires identical output. Further tests cover the answers DecodeKeyBytes
 * returns, the scan code of every Alt-letter, how ESCDELAY is read, and which key asks for a
 * repaint.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/escaped.h"

namespace {

// Renders inputs as space-separated tokens; an empty vector gives "". Mouse tokens put the column
// first ("left@10,5"), while position reports put the row first ("report@5,12"), the order a
// terminal writes them.
std::string TextOf(const std::vector<TerminalInput>& inputs) {
  // Indexed by the MouseAction value, so this order must stay LeftPress, RightPress, WheelUp,
  // WheelDown, as in the enum.
  static const char* const MouseNames[] = {"left", "right", "wheelup", "wheeldown"};
  std::string text;
  for (const TerminalInput& input : inputs) {
    if (!text.empty()) text += ' ';
    switch (input.What) {
      case TerminalInput::Kind::Key:
        text += std::to_string(input.Character) + "/" + std::to_string(input.ScanCode);
        break;
      case TerminalInput::Kind::Mouse:
        text += std::string(MouseNames[int(input.Mouse)]) + "@" + std::to_string(input.Col) + "," +
                std::to_string(input.Row);
        break;
      case TerminalInput::Kind::CursorReport:
        text += "report@" + std::to_string(input.Row) + "," + std::to_string(input.Col);
        break;
    }
  }
  return text;
}

// What follows the last read: nothing is left (Done), bytes wait for more
// (Waits), or they wait and the quiet time passes (Quiet).
enum Then { Done, Waits, Quiet };

// One row: the bytes as the terminal hands them over (one read per feed),
// what follows, and the input expected, written as "character/scan",
// "left@col,row", "report@row,col".
struct Case {
  // Each string is handed to DecodeKeyBytes as one call, so a row with several feeds tests a
  // sequence split across reads.
  std::vector<std::string> feeds;
  const char* expected;
  Then then = Done;
};

// The answers of DecodeKeyBytes are ignored here; ExpectTable judges waiting from the decoder's
// fields instead. FinishKeyBytes runs only for Quiet, so Waits and Done rows leave any pending
// state for ExpectTable to inspect.
std::string Decode(KeyDecoder& decoder, const Case& c) {
  std::vector<TerminalInput> decoded;
  for (const std::string& feed : c.feeds) DecodeKeyBytes(decoder, feed, decoded);
  if (c.then == Quiet) FinishKeyBytes(decoder, decoded);
  return TextOf(decoded);
}

// Every row gets its own decoder, so pending bytes or an unfinished skip from one row cannot leak
// into the next.
void ExpectTable(const char* family, const std::vector<Case>& cases,
                 const std::vector<KeyString>& extra = {}) {
  for (const Case& c : cases) {
    KeyDecoder decoder;
    decoder.ExtraKeys = extra;
    std::string feeds;
    // Joins the escaped feeds with " | " so a failure message shows where the reads were cut.
    for (const std::string& feed : c.feeds) feeds += (feeds.empty() ? "" : " | ") + Escaped(feed);
    EXPECT_EQ(c.expected, Decode(decoder, c))
        << family << ": " << feeds << (c.then == Quiet ? " (quiet)" : "");
    // Mirrors the NeedMore condition of DecodeKeyBytes. The Protocol state is not counted, so a
    // Zmodem header cut off by the quiet time counts as not waiting even though the rest of its
    // header is still dropped.
    bool waiting = !decoder.Pending.empty() || decoder.SkippingSequence;
    EXPECT_EQ(c.then == Waits, waiting) << family << ": " << feeds << " pending " << Escaped(decoder.Pending);
  }
}

// Expected scan codes are 72 for up, 80 for down, 77 for right and 75 for left, each with
// character 0. In "\x1bO5C" the SS3 path skips the parameter byte 5 and passes C to LetterKey.
TEST(KeyDecoder, CursorKeysInBothModes) {
  ExpectTable("cursor keys", {
                                 {{"\x1b[A"}, "0/72"},
                                 {{"\x1b[B"}, "0/80"},
                                 {{"\x1b[C"}, "0/77"},
                                 {{"\x1b[D"}, "0/75"},
                                 {{"\x1bOA"}, "0/72"},
                                 {{"\x1bOB"}, "0/80"},
                                 {{"\x1bOC"}, "0/77"},
                                 {{"\x1bOD"}, "0/75"},
                                 // Modified forms give the plain key.
                                 {{"\x1b[1;5A"}, "0/72"},
                                 {{"\x1b[1;2D"}, "0/75"},
                                 {{"\x1bO5C"}, "0/77"},
                                 // rxvt's shifted and controlled arrows.
                                 {{"\x1b[a"}, "0/72"},
                                 {{"\x1bOd"}, "0/75"},
                             });
}

// "\x1b[2$" takes the rxvt shift path: the parameters are digits only and "$" follows them, so it
// is read as final "~" with intermediate "$", and TildeKey(2) gives Insert, 82. "\x1b[7^" is
// rxvt-modified by its final byte, and TildeKey(7) gives Home, 71.
TEST(KeyDecoder, EditingKeysAndHomeEndVariants) {
  ExpectTable("editing keys", {
                                  {{"\x1b[1~"}, "0/71"},
                                  {{"\x1b[2~"}, "0/82"},
                                  {{"\x1b[3~"}, "0/83"},
                                  {{"\x1b[4~"}, "0/79"},
                                  {{"\x1b[5~"}, "0/73"},
                                  {{"\x1b[6~"}, "0/81"},
                                  {{"\x1b[H"}, "0/71"},
                                  {{"\x1b[F"}, "0/79"},
                                  {{"\x1bOH"}, "0/71"},
                                  {{"\x1bOF"}, "0/79"},
                                  {{"\x1b[7~"}, "0/71"},
                                  {{"\x1b[8~"}, "0/79"},  // rxvt
                                  {{"\x1b[3;5~"}, "0/83"},
                                  {{"\x1b[2$"}, "0/82"},
                                  {{"\x1b[7^"}, "0/71"},
                                  {{"\x1b[8@"}, "0/79"},
                                  {{"\x1b[Z"}, "0/15"},  // Shift-Tab
                              });
}

// F1-F10 are scan codes 59-68. CSI numbers 11-15 map to F1-F5 and 17-21 to F6-F10, skipping 16.
// Numbers 23 and 24 fall through TildeKey to Dropped, so they give nothing.
TEST(KeyDecoder, FunctionKeys) {
  ExpectTable("function keys", {
                                   {{"\x1bOP"}, "0/59"},    {{"\x1bOQ"}, "0/60"},     {{"\x1bOR"}, "0/61"},
                                   {{"\x1bOS"}, "0/62"},  // xterm, tmux, screen
                                   {{"\x1b[11~"}, "0/59"},  {{"\x1b[12~"}, "0/60"},   {{"\x1b[13~"}, "0/61"},
                                   {{"\x1b[14~"}, "0/62"},  // VT220, rxvt
                                   {{"\x1b[[A"}, "0/59"},   {{"\x1b[[B"}, "0/60"},    {{"\x1b[[C"}, "0/61"},
                                   {{"\x1b[[D"}, "0/62"},   {{"\x1b[[E"}, "0/63"},  // Linux console
                                   {{"\x1b[15~"}, "0/63"},  {{"\x1b[17~"}, "0/64"},   {{"\x1b[18~"}, "0/65"},
                                   {{"\x1b[19~"}, "0/66"},  {{"\x1b[20~"}, "0/67"},   {{"\x1b[21~"}, "0/68"},
                                   {{"\x1b[1;2P"}, "0/59"}, {{"\x1b[15;5~"}, "0/63"}, {{"\x1b[23~"}, ""},
                                   {{"\x1b[24~"}, ""},  // F11, F12: no PC key here
                               });
}

// Control bytes 01h-1Ah carry the scan code of their letter: 01h is 'a' (30) and 1Ah is 'z' (44).
// 1Ch-1Fh come from the Others table, so 1Ch gives 43. Keypad ESC O p is '0' (48) with
// DigitScan[0], 82.
TEST(KeyDecoder, PlainAndControlKeys) {
  ExpectTable("plain keys",
              {
                  {{"a"}, "97/30"},      {{"E"}, "69/18"},      {{"1"}, "49/2"},
                  {{" "}, "32/57"},      {{"~"}, "126/41"},     {{"?"}, "63/53"},
                  {{"\r"}, "13/28"},     {{"\n"}, "13/28"},     {{"\t"}, "9/15"},
                  {{"\x7f"}, "8/14"},    {{"\x08"}, "8/14"},    {{std::string(1, '\0')}, "0/3"},
                  {{"\x01"}, "1/30"},    {{"\x05"}, "5/18"},    {{"\x1a"}, "26/44"},
                  {{"\x1c"}, "28/43"},   {{"\x1f"}, "31/12"},   {{"\x1bOM"}, "13/28"},
                  {{"\x1bOp"}, "48/82"}, {{"\x1bOy"}, "57/73"}, {{"\x1bOk"}, "43/78"},  // keypad
              });
}

// A lone ESC waits and becomes 27/1 only after the quiet time. "\x1b\r" needs no wait: CR is
// neither a letter nor printable, so ESC becomes Esc on its own and CR is read next as Enter.
// Upper- and lower-case Alt-letters share a scan code through the | 0x20 fold. ESC 5 is
// Dropped(2).
TEST(KeyDecoder, EscAndAltLetters) {
  ExpectTable("escape", {
                            {{"\x1b"}, "", Waits},
                            {{"\x1b"}, "27/1", Quiet},
                            {{"\x1b\x1b"}, "27/1 27/1", Quiet},
                            {{"\x1b\r"}, "27/1 13/28"},
                            {{"\x1b"
                              "e"},
                             "0/18"},
                            {{"\x1b"
                              "E"},
                             "0/18"},
                            {{"\x1b"
                              "a"},
                             "0/30"},
                            {{"\x1b"
                              "z"},
                             "0/44"},
                            {{"\x1b"
                              "q"},
                             "0/16"},
                            {{"\x1b"
                              "m"},
                             "0/50"},
                            {{"\x1bO"}, "0/24", Quiet},  // Alt-O after the quiet time
                            {{"\x1b["}, "", Quiet},
                            {{"\x1b[1"}, "", Quiet},
                            {{"\x1b"
                              "5"},
                             ""},  // Alt-5: not a key here
                        });
}

// ESC followed by a blank: Esc, then the space bar (typed quickly, or Alt
// and the space bar); a blank inside a control sequence is an intermediate
// byte, and the sequence is dropped whole, a position report among them.
TEST(KeyDecoder, EscapeAndABlank) {
  // A blank (20h) is not above 20h, so after a bare ESC it is read as the space bar. Inside CSI it
  // is an intermediate byte, which makes CompleteCsi drop the sequence before the 'R' report check
  // is reached.
  ExpectTable("escape and blank", {
                                      {{"\x1b "}, "27/1 32/57"},
                                      {{"\x1b", " "}, "27/1 32/57"},
                                      {{"\x1b  "}, "27/1 32/57 32/57"},
                                      {{"\x1b \x1b"}, "27/1 32/57 27/1", Quiet},
                                      {{"\x1b[ q"}, ""},  // a cursor style with its blank
                                      {{"\x1b[2 qa"}, "97/30"},
                                      {{"\x1b[2 ", "q"}, ""},
                                      {{"\x1b[5;12 R"}, ""},  // no position report
                                      {{"\x1b[5;12R"}, "report@5,12"},
                                  });
}

// In "x\x1b" the x is decoded at once and only the ESC is pending; if the next read brings y, ESC
// y becomes Alt-Y (21).
TEST(KeyDecoder, SplitReadsAndSeveralKeysInOneRead) {
  ExpectTable("reads", {
                           {{"\x1b", "[A"}, "0/72"},
                           {{"\x1b[", "A"}, "0/72"},
                           {{"\x1b", "[1", "5~"}, "0/63"},
                           {{"\x1b", "O", "P"}, "0/59"},
                           {{"\x1b[<0;1", "0;5M"}, "left@10,5"},
                           {{"\x1b[A\x1b[B"}, "0/72 0/80"},
                           {{"ab\r"}, "97/30 98/48 13/28"},
                           {{"x\x1b"}, "120/45", Waits},
                           {{"x\x1b", "y"}, "120/45 0/21"},  // ESC y within the quiet time is Alt-Y
                           {{"\x1b[A\x1b"}, "0/72 27/1", Quiet},
                       });
}

// In the 300-digit sequence, Csi stops at LongestSequence (64) and starts skipping. SkipSequence
// then eats the remaining digits and the "~", and x is read as 120/45.
TEST(KeyDecoder, UnknownSequencesAndGarbageAreSwallowedWhole) {
  std::string overlong = "\x1b[" + std::string(300, '1') + "~x";
  ExpectTable("garbage", {
                             {{"\x1b[9~"}, ""},
                             {{"\x1b[9~x"}, "120/45"},
                             {{"\x1b[99;5~"}, ""},
                             {{"\x1b[200~"}, ""},
                             {{"\x1b[?1;2c"}, ""},
                             {{"\x1b[>0;95;0c"}, ""},
                             {{"\x1b[I\x1b[O"}, ""},
                             {{"\x1b[E"}, ""},
                             {{"\x1b[1 q"}, ""},
                             {{"\x1b[27;5;9~"}, ""},
                             {{"\x1bOX"}, ""},
                             {{"\x1b[12\r"}, "13/28"},  // broken off by a control byte
                             {{overlong}, "120/45"},
                             {{overlong.substr(0, 150), overlong.substr(150)}, "120/45"},
                             // Too long to be a key, whole or split, even with a key's final byte.
                             {{"\x1b[" + std::string(70, '1') + "A" + "x"}, "120/45"},
                             {{"\x1b[" + std::string(70, '1'), "Ax"}, "120/45"},
                             {{"\x1b[" + std::string(70, '0') + "2$x"}, "120/45"},
                             {{"\x1b[" + std::string(70, ';') + " 1A"},
                              "49/2 65/30"},  // broken off after an intermediate
                             {{"\xff"}, ""},
                             {{"a\xff"
                               "b"},
                              "97/30 98/48"},
                             {{"\x80\xbf"}, ""},
                             // A UTF-8 character is one key beyond ASCII (scan code 127), however split.
                             {{"\xc3\xa9"}, "0/127"},
                             {{"a\xc3\xa9"
                               "b"},
                              "97/30 0/127 98/48"},
                             {{"\xe2\x82\xac"}, "0/127"},
                             {{"\xf0\x9f\x98\x80!"}, "0/127 33/2"},
                             {{"\xc3", "\xa9"}, "0/127"},
                             {{"\xe2\x82",
                               "\xac"
                               "a"},
                              "0/127 97/30"},
                             {{"\xc3"
                               "a"},
                              "97/30"},              // a lead byte without its continuation
                             {{"\xc3"}, "", Quiet},  // cut off by the quiet time
                         });
}

// A receiver started too early answers with ZRINIT; a cancelled one sends
// CANs and backspaces. None of it may act as keys ("B", digits, Enter).
TEST(KeyDecoder, ZmodemHeadersAndCancelsAreDroppedWhole) {
  // After "**\x18" the header state drops bytes up to "\n", then the LineEnd state consumes the
  // XON (11h).
  const std::string zrinit =
      "**\x18"
      "B0100000023be50\r\n\x11";
  // The line end here is 8Ah, a newline with the parity bit set, matched through the & 0x7F mask.
  const std::string zrqinit =
      "**\x18"
      "B0000000000000\r\x8a\x11";  // line end with the parity bit
  // The first two CANs start the Cancel skip, which then eats the other eight CANs and all ten
  // backspaces.
  const std::string cancel = std::string(10, '\x18') + std::string(10, '\x08');
  // HeaderBytes starts at 3 for "**\x18" and the header ends at LongestHeader (32). So 29 of the
  // 40 'B's are dropped, and the other 11 decode as 66/48, followed by c as 99/46.
  std::string unended;
  for (int i = 0; i < 40 - 29; ++i) unended += "66/48 ";
  unended += "99/46";
  ExpectTable("protocol", {
                              {{zrinit}, ""},
                              {{zrqinit}, ""},
                              {{"a" + zrinit + "b"}, "97/30 98/48"},
                              {{zrinit.substr(0, 2), zrinit.substr(2, 9), zrinit.substr(11)}, ""},
                              {{zrinit.substr(0, 10)}, "", Quiet},
                              {{zrinit.substr(0, 10), zrinit.substr(10) + "x"},
                               "120/45"},  // a slow line: still the header
                              {{"**\x18"
                                "B0800000000022d\r\n"
                                "c"},
                               "99/46"},  // ZFIN: no XON follows
                              // No line end within a header's length: what follows it is read again.
                              {{"**\x18" + std::string(40, 'B') + "c"}, unended.c_str()},
                              {{cancel}, ""},
                              {{cancel + "a"}, "97/30"},
                              {{"\x18\x18"}, ""},
                              {{"*"}, "", Waits},
                              {{"*"}, "42/9", Quiet},
                              {{"**"}, "42/9 42/9", Quiet},
                              {{"*a"}, "42/9 97/30"},
                              {{"**a"}, "42/9 42/9 97/30"},
                              {{"\x18"}, "", Waits},
                              {{"\x18"}, "24/45", Quiet},
                              {{"\x18"
                                "a"},
                               "24/45 97/30"},
                              {{"\x18", "\x08"}, "24/45 8/14"},
                          });
}

// The same bytes give the same input however the reads cut them: random
// inputs built from the pieces of every kind of sequence, each decoded whole
// and in random slices.
TEST(KeyDecoder, AnySplitOfTheInputGivesTheSameInput) {
  // The pieces are chosen so that random joins hit every decoding path and its boundaries. They
  // include ESC and the CSI and SS3 introducers, parameter and intermediate bytes, UTF-8 lead and
  // continuation bytes, Zmodem header and cancel bytes, runs longer than 64 bytes, and "\x1bZ", a
  // prefix of the extra key string.
  const std::vector<std::string> pieces = {"\x1b",
                                           "[",
                                           "O",
                                           "1",
                                           "9",
                                           ";",
                                           "<",
                                           "?",
                                           "$",
                                           " ",
                                           "~",
                                           "A",
                                           "M",
                                           "m",
                                           "R",
                                           "a",
                                           "*",
                                           "**",
                                           "\x18",
                                           "\x08",
                                           "\r",
                                           "\n",
                                           "\x11",
                                           "\xc3",
                                           "\xa9",
                                           "\xe2\x82",
                                           "\xff",
                                           "B0100000023be50",
                                           std::string(70, '1'),
                                           std::string(30, ';'),
                                           "\x1b[<0;10;5M",
                                           "\x1b[M !!",
                                           "\x1bZ"};
  // With this extra key, a "\x1bZ" piece at the end of a slice must wait rather than decode as
  // Alt-Z.
  std::vector<KeyString> extra = {{"\x1bZx", 0, 59}};
  // A fixed seed gives the same 20000 inputs on each run, so a failure can be reproduced.
  std::mt19937 random(15);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int n = std::uniform_int_distribution<int>(1, 12)(random); n > 0; --n)
      bytes += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    // Both decoders are finished exactly once at the end, so only the cutting of the reads differs
    // between them.
    KeyDecoder whole, split;
    whole.ExtraKeys = split.ExtraKeys = extra;
    std::vector<TerminalInput> fromWhole, fromSplit;
    DecodeKeyBytes(whole, bytes, fromWhole);
    FinishKeyBytes(whole, fromWhole);
    std::string cuts;
    for (size_t at = 0; at < bytes.size();) {
      // Each slice is between 1 byte and what remains, so every byte is fed exactly once and the
      // loop ends.
      size_t length = std::uniform_int_distribution<size_t>(1, bytes.size() - at)(random);
      DecodeKeyBytes(split, std::string_view(bytes).substr(at, length), fromSplit);
      at += length;
      // Records the cumulative cut offsets for the failure message.
      cuts += std::to_string(at) + " ";
    }
    FinishKeyBytes(split, fromSplit);
    ASSERT_EQ(TextOf(fromWhole), TextOf(fromSplit)) << Escaped(bytes) << " cut after " << cuts;
  }
}

// SGR reports are "<button;col;row" with M for a press and m for a release. Bit 32 marks motion,
// so 32 and 35 give nothing. 16 (Ctrl) leaves the low bits 0, giving a left press. X10 bytes are
// each minus 32: "`" is 64 (wheel, low bits 0, so wheel up), 30h is 16, and 25h is 5. "#" is 3, a
// release.
TEST(KeyDecoder, MouseAndCursorReports) {
  ExpectTable("mouse", {
                           {{"\x1b[<0;10;5M"}, "left@10,5"},
                           {{"\x1b[<0;10;5m"}, ""},
                           {{"\x1b[<2;80;25M"}, "right@80,25"},
                           {{"\x1b[<2;80;25m"}, ""},
                           {{"\x1b[<1;3;4M"}, ""},  // middle button
                           {{"\x1b[<64;3;4M"}, "wheelup@3,4"},
                           {{"\x1b[<65;3;4M"}, "wheeldown@3,4"},
                           {{"\x1b[<32;3;4M"}, ""},
                           {{"\x1b[<35;3;4M"}, ""},          // drag, motion
                           {{"\x1b[<16;3;4M"}, "left@3,4"},  // with Ctrl
                           {{"\x1b[M !!"}, "left@1,1"},
                           {{"\x1b[M#!!"}, ""},
                           {{"\x1b[M`\x30\x25"}, "wheelup@16,5"},
                           {{"\x1b[M\"\xff\xff"}, "right@223,223"},
                           {{"\x1b[M ", "!!x"}, "left@1,1 120/45"},
                           {{"\x1b[24;80R"}, "report@24,80"},
                           {{"\x1b[1;1R"}, "report@1,1"},
                       });
}

// The extra strings override built-in meanings. "\x1b[1~" would be Home (71) and becomes 79;
// "\x1b[G" would be dropped and becomes 76. A lone "\x1bZ" is only a prefix, and after the quiet
// time it falls back to Alt-Z.
TEST(KeyDecoder, TerminalKeyStringsComeFirst) {
  std::vector<KeyString> extra = {{"\x1bZx", 0, 59}, {"\x1b[G", 0, 76}, {"\x1b[1~", 0, 79}};
  ExpectTable("extra keys",
              {
                  {{"\x1bZx"}, "0/59"},
                  {{"\x1bZ", "x"}, "0/59"},
                  {{"\x1bZ"}, "0/44", Quiet},  // not the key string after all: Alt-Z
                  {{"\x1b[G"}, "0/76"},
                  {{"\x1b[1~"}, "0/79"},
                  {{"\x1b[A"}, "0/72"},
              },
              extra);
}

TEST(KeyDecoder, AnswersTellWhetherMoreIsAwaited) {
  KeyDecoder decoder;
  std::vector<TerminalInput> decoded;
  EXPECT_EQ(KeyDecodeAnswer::NeedMore, DecodeKeyBytes(decoder, "\x1b", decoded));
  EXPECT_EQ(KeyDecodeAnswer::NeedMore, DecodeKeyBytes(decoder, "[1", decoded));
  EXPECT_EQ(KeyDecodeAnswer::Decoded, DecodeKeyBytes(decoder, "5~", decoded));
  // Both the unknown tilde key and the lone FFh byte are dropped, so nothing is appended and
  // nothing waits.
  EXPECT_EQ(KeyDecodeAnswer::Nothing, DecodeKeyBytes(decoder, "\x1b[9~\xff", decoded));
  // The a is appended, but the trailing ESC waits, so the answer is NeedMore rather than Decoded.
  EXPECT_EQ(KeyDecodeAnswer::NeedMore, DecodeKeyBytes(decoder, "a\x1b", decoded));
  EXPECT_EQ("0/63 97/30", TextOf(decoded));
  // The reset discards the pending ESC, so b below is a plain 98/48 and not Alt-B.
  ResetKeyDecoder(decoder);
  EXPECT_EQ(KeyDecodeAnswer::Decoded, DecodeKeyBytes(decoder, "b", decoded));
  EXPECT_EQ("0/63 97/30 98/48", TextOf(decoded));
  // The skip starts after 64 bytes and swallows the rest. Pending ends up empty, but
  // SkippingSequence keeps the answer at NeedMore.
  EXPECT_EQ(KeyDecodeAnswer::NeedMore, DecodeKeyBytes(decoder, "\x1b[" + std::string(100, '1'), decoded));
  EXPECT_EQ(KeyDecodeAnswer::NeedMore, DecodeKeyBytes(decoder, "11", decoded))
      << "the overlong sequence is still being dropped";
  // "~" ends the skip as its final byte, and c is decoded.
  EXPECT_EQ(KeyDecodeAnswer::Decoded, DecodeKeyBytes(decoder, "~c", decoded));
  EXPECT_EQ("0/63 97/30 98/48 99/46", TextOf(decoded));
}

TEST(KeyDecoder, EveryAltLetterHasItsPcScanCode) {
  // The US-keyboard scan codes of a to z, in order.
  const uint8_t scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int letter = 0; letter < 26; ++letter) {
    for (char base : {'a', 'A'}) {
      KeyDecoder decoder;
      std::vector<TerminalInput> decoded;
      std::string bytes = {'\x1b', static_cast<char>(base + letter)};
      DecodeKeyBytes(decoder, bytes, decoded);
      // Only ESC O waits for more, because it may begin SS3. The other letters decode at once, and
      // finishing leaves them unchanged.
      FinishKeyBytes(decoder, decoded);  // ESC O waits for more
      EXPECT_EQ("0/" + std::to_string(scan[letter]), TextOf(decoded)) << Escaped(bytes);
    }
  }
}

TEST(LoneEscapeDelayMs, TakesEscdelayAsNcursesDoes) {
  struct Delay {
    const char* value;
    int ms;
  } cases[] = {{nullptr, 40}, {"", 40},   {"300", 300}, {"0", 0},
               {"25", 25},    {"-5", 40}, {"12ms", 40}, {"99999999999999999999", 10000}};
  for (const Delay& c : cases) EXPECT_EQ(c.ms, LoneEscapeDelayMs(c.value)) << (c.value ? c.value : "unset");
}

TEST(IsRepaintKey, OnlyCtrlL) {
  KeyDecoder decoder;
  std::vector<TerminalInput> decoded;
  // Feeds Ctrl-L (0Ch), the letter l, and Ctrl-K (0Bh); only the first is the repaint key.
  DecodeKeyBytes(decoder,
                 "\x0c"
                 "l"
                 "\x0b",
                 decoded);
  ASSERT_EQ(3u, decoded.size());
  EXPECT_TRUE(IsRepaintKey(decoded[0]));
  EXPECT_FALSE(IsRepaintKey(decoded[1]));
  EXPECT_FALSE(IsRepaintKey(decoded[2]));
}

}  // namespace
