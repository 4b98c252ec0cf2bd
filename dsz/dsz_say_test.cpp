/*
 * Checks FitToWidth, AtFirstColumn and ShieldedText against tables of cases. Each FitToWidth
 * result is split into rows by Rows and compared with the rows expected. Each row is also measured
 * by RowColumns, which counts columns apart from FitToWidth, so a row wider than the width fails
 * even when the expected rows agree with it. The terminal output is checked in two parts:
 * AtFirstColumn for what precedes each row, and ShieldedText for the control characters it turns
 * into "?".
 */
#include "dsz/dsz_say.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Splits text at each "\n" into rows without their ends. A final "\n" adds no empty row, so
// "a\nb\n" and "a\nb" both give {"a", "b"}, while "a\n\nb" gives {"a", "", "b"}. An empty text
// gives no rows.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The columns of a row as a terminal shows it: a double-width character
// two, a joining mark none.
int RowColumns(const std::string& row) {
  int columns = 0;
  for (size_t at = 0; at < row.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(row[at]);
    // Continuation bytes (10xxxxxx) add nothing, so each character is counted once, at its lead
    // byte.
    if ((byte & 0xC0) == 0x80) continue;
    if (byte == 0xCC) continue;                       // U+0300 to U+033F: joining marks
    // Every other lead byte counts one column, ASCII and a two-byte "é" (C3 A9) alike. A lead byte
    // from E3 to E9 opens a three-byte character counted as two.
    columns += byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;  // the CJK blocks used here
  }
  return columns;
}

// The command as the summary builds it, with KeepTogether in place of its two blanks. FitToWidth
// must show it as "ssh -e none" and keep it on one row.
const std::string Glued = std::string("ssh") + KeepTogether + "-e" + KeepTogether + "none";

TEST(FitToWidth, BreaksBetweenWordsAndIndentsTheFurtherRows) {
  struct Case {
    const char* Name;
    std::string Text;
    int Width;
    std::vector<std::string> Rows;
  };
  // Each case gives the text, the width asked for and the rows expected. In the "quarter" case,
  // the text starts at column 14 but its further rows are indented 5, which is a quarter of 20.
  const Case cases[] = {
      {"a line that fits stays as it is, blanks and all",
       "DSZ:   a.bin  768 bytes  sent\n",
       30,
       {"DSZ:   a.bin  768 bytes  sent"}},
      {"exactly the width fits", "DSZ: 012345678901234", 20, {"DSZ: 012345678901234"}},
      {"exactly the width stays as it is, blanks and all",
       "DSZ: 0123456789012  \n",
       20,
       {"DSZ: 0123456789012  "}},
      {"further rows line up with the text",
       "DSZ: one two three four five six seven\n",
       20,
       {"DSZ: one two three", "     four five six", "     seven"}},
      {"a file line's rows line up with its name",
       "DSZ:   notes.txt  1024 bytes  received\n",
       30,
       {"DSZ:   notes.txt  1024 bytes", "       received"}},
      {"but never deeper than a quarter of the row",
       "DSZ:         x yyyyyyyy\n",
       20,
       {"DSZ:         x", "     yyyyyyyy"}},
      {"a command is never broken apart",
       "DSZ: over ssh, reconnect with " + Glued + " now\n",
       36,
       {"DSZ: over ssh, reconnect with", "     ssh -e none now"}},
      {"a glued command on a line that fits loses its marks",
       "DSZ: " + Glued + "\n",
       80,
       {"DSZ: ssh -e none"}},
      {"a word longer than a row fills it and reads on at the indent",
       "DSZ: into /a/very/long/directory/name/that/goes/on; to cancel\n",
       24,
       {"DSZ: into /a/very/long/d", "     irectory/name/that/", "     goes/on; to cancel"}},
      {"a name kept whole goes to a row of its own",
       std::string("DSZ:   a.bin  my") + KeepTogether + "notes.txt\n",
       24,
       {"DSZ:   a.bin", "      my notes.txt"}},
      {"a figure stays with its unit",
       std::string("DSZ: 1 file, 20000 bytes in 30.0") + KeepTogether + "s\n",
       30,
       {"DSZ: 1 file, 20000 bytes in", "     30.0 s"}},
      {"a UTF-8 character is one column",
       "DSZ: \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9\n",
       20,
       {"DSZ: \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9",
        "     \xc3\xa9t\xc3\xa9"}},
      {"a double-width character is two columns",
       "DSZ: 日本語 日本語 日本語 日本語\n",
       20,
       {"DSZ: 日本語 日本語", "     日本語 日本語"}},
      {"a long word of them breaks between characters",
       "DSZ: 日本語日本語日本語日本語\n",
       20,
       {"DSZ: 日本語日本語日", "     本語日本語"}},
      {"a joining mark takes no column",
       "DSZ: " + Repeated("e\u0301", 15) + "\n",
       20,
       {"DSZ: " + Repeated("e\u0301", 15)}},
      {"nor where a long word breaks",
       "DSZ: " + Repeated("e\u0301", 20) + "\n",
       20,
       {"DSZ: " + Repeated("e\u0301", 15), "     " + Repeated("e\u0301", 5)}},
      {"a first row filled exactly",
       "DSZ: 0123456789 abcd more\n",
       20,
       {"DSZ: 0123456789 abcd", "     more"}},
      {"a further row filled exactly",
       "DSZ: abc 0123456789abcde\n",
       20,
       {"DSZ: abc", "     0123456789abcde"}},
      {"double-width characters filling a row exactly",
       "DSZ: 日本語日 日本語 x\n",
       20,
       {"DSZ: 日本語日 日本語", "     x"}},
      {"a long word after one free column",
       "DSZ: 0123456789012 abcdefghijklmnopqrstuvwxyz\n",
       20,
       {"DSZ: 0123456789012 a", "     bcdefghijklmnop", "     qrstuvwxyz"}},
      {"a long word after a full row",
       "DSZ: 01234567890123 abcdefghijklmnopqrstuvwxyz\n",
       20,
       {"DSZ: 01234567890123", "     abcdefghijklmno", "     pqrstuvwxyz"}},
      {"a long word that ends at the end of a row",
       "DSZ: " + std::string(30, 'a') + "\n",
       20,
       {"DSZ: " + std::string(15, 'a'), "     " + std::string(15, 'a')}},
      {"a double-width character never takes the last free column",
       "DSZ: 0123456789012 日本語日本語日本語日本語\n",
       20,
       {"DSZ: 0123456789012", "     日本語日本語日", "     本語日本語"}},
      {"each line on its own",
       "DSZ: short\nDSZ: a b c d e f g h i j k l m\n",
       20,
       {"DSZ: short", "DSZ: a b c d e f g h", "     i j k l m"}},
      {"below 20 columns counts as 20", "DSZ: one two three four", 5, {"DSZ: one two three", "     four"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string fitted = FitToWidth(c.Text, c.Width);
    EXPECT_EQ(Rows(fitted), c.Rows) << fitted;
    // No row may be wider than the width, with a width below 20 read as 20, as FitToWidth reads
    // it.
    for (const std::string& row : Rows(fitted)) EXPECT_LE(RowColumns(row), std::max(c.Width, 20)) << row;
    // Every KeepTogether is turned into a blank, whether or not its line was broken.
    EXPECT_EQ(fitted.find(KeepTogether), std::string::npos);
    // The output ends with "\n" exactly when the input does. The last case has no final "\n", so
    // it checks that none is added. Every case text is non-empty, so back() is defined.
    EXPECT_EQ(!fitted.empty() && fitted.back() == '\n', c.Text.back() == '\n');
  }
}

}  // namespace

namespace {

// Whatever the driver or the far end left on the line, DSZ's lines start
// at column 1; no control character of the text reaches the terminal.
TEST(Say, StartsAtColumnOneAndCarriesNoControlCharacter) {
  // Each case gives the text, whether standard error is a terminal, TERM (nullptr when unset) and
  // the bytes expected.
  struct Case {
    const char* Name;
    std::string Text;
    bool Terminal;
    const char* Term;
    std::string Written;
  };
  // "\x1b[K" is the ANSI erase-to-end-of-line sequence. It is left out for a dumb or unset TERM,
  // but the CR stays whenever the output is a terminal.
  const Case cases[] = {
      {"on a terminal: CR and clear to end of line", "DSZ: x\n", true, "xterm", "\r\x1b[KDSZ: x\n"},
      {"every row of it", "DSZ: x\nDSZ: y\n", true, "xterm", "\r\x1b[KDSZ: x\n\r\x1b[KDSZ: y\n"},
      {"a dumb terminal: CR alone", "DSZ: x\n", true, "dumb", "\rDSZ: x\n"},
      {"no TERM: CR alone", "DSZ: x\n", true, nullptr, "\rDSZ: x\n"},
      {"a file or pipe: as it is", "DSZ: x\n", false, "xterm", "DSZ: x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AtFirstColumn(c.Text, c.Terminal, c.Term), c.Written);
  }
  // Each C0 control (ESC, BEL, CR), DEL and the two-byte UTF-8 C1 character becomes a single "?",
  // while the "\n" of "\r\n" and the printable "é" stay as they are.
  const std::pair<std::string, std::string> shielded[] = {
      {"title \x1b]2;PWNT\x07 set", "title ?]2;PWNT? set"},
      {"clear \x1b[2J\r\n", "clear ?[2J?\n"},
      {"csi \xc2\x9b"
       "31m del \x7f",
       "csi ?31m del ?"},
      {"caf\xc3\xa9 stays", "caf\xc3\xa9 stays"},
  };
  for (const auto& [text, shown] : shielded) EXPECT_EQ(ShieldedText(text), shown) << text;
}

}  // namespace
