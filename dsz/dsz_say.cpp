#include "dsz/dsz_say.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/character_classes.h"

namespace {

constexpr int NarrowestWidth = 20;

// The columns of the character at text[at], as the picker counts them (a
// character that joins the one before takes none), and its length in
// bytes; a byte that starts no character is one column.
size_t CharacterAt(const std::string& text, size_t at, int& columns) {
  char32_t codePoint = 0;
  size_t length = DecodeUtf8Character(text, at, codePoint);
  if (length == 0) {
    columns = 1;
    return 1;
  }
  int shown = ColumnsOfCharacter(codePoint);
  columns = shown < 0 ? 1 : shown;
  return length;
}

// Columns of text from `from` up to `to`.
int Columns(const std::string& text, size_t from, size_t to) {
  int columns = 0;
  for (size_t at = from; at < to;) {
    int width = 0;
    at += CharacterAt(text, at, width);
    columns += width;
  }
  return columns;
}

// Where the text from `from` goes beyond count columns: the end of the
// characters that fit, at least one.
size_t AfterColumns(const std::string& text, size_t from, int count) {
  size_t at = from;
  for (int column = 0; at < text.size();) {
    int width = 0;
    size_t length = CharacterAt(text, at, width);
    if (column + width > count && at > from) break;
    column += width;
    at += length;
  }
  return at;
}

// The blanks of a further row: as deep as the line's text, after "DSZ:"
// and the blanks that follow it, but never more than a quarter of the row.
std::string Indent(const std::string& line, int width) {
  size_t text = line.rfind("DSZ:", 0) == 0 ? 4 : 0;
  while (text < line.size() && line[text] == ' ') ++text;
  if (text >= line.size()) text = 0;
  return std::string(std::min(text, static_cast<size_t>(width / 4)), ' ');
}

void MakeBlanks(std::string& text) {
  for (char& c : text)
    if (c == KeepTogether) c = ' ';
}

// One line without its "\n", as rows each ended by "\n". The blanks
// between two words on a row stay as they were; at a break they go.
std::string FitLine(const std::string& line, int width) {
  std::string indent = Indent(line, width);
  int indentColumns = static_cast<int>(indent.size());
  std::string rows, row;
  int used = 0;
  size_t at = 0;
  while (at < line.size()) {
    size_t wordStart = line.find_first_not_of(' ', at);
    if (wordStart == std::string::npos) break;
    size_t wordEnd = std::min(line.find(' ', wordStart), line.size());
    std::string blanks = line.substr(at, wordStart - at);
    std::string word = line.substr(wordStart, wordEnd - wordStart);
    int columns = Columns(word, 0, word.size());
    int blankColumns = static_cast<int>(blanks.size());
    at = wordEnd;
    if (used + blankColumns + columns <= width) {
      row += blanks + word;
      used += blankColumns + columns;
      continue;
    }
    if (used > indentColumns && indentColumns + columns <= width) {
      rows += row + "\n";
      row = indent + word;
      used = indentColumns + columns;
      continue;
    }
    // Too long for any row: it fills this one and reads on at the indent; a
    // row with no room for its first character (a double-width one at the
    // last column) ends first.
    int firstColumns = 0;
    CharacterAt(word, 0, firstColumns);
    if (used + blankColumns + std::max(firstColumns, 1) <= width) {
      row += blanks;
      used += blankColumns;
    } else {
      rows += row + "\n";
      row = indent;
      used = indentColumns;
    }
    size_t piece = 0;
    while (used + Columns(word, piece, word.size()) > width) {
      size_t cut = AfterColumns(word, piece, width - used);
      rows += row + word.substr(piece, cut - piece) + "\n";
      row = indent;
      used = indentColumns;
      piece = cut;
    }
    row += word.substr(piece);
    used += Columns(word, piece, word.size());
  }
  return rows + row;
}

int SizeOf(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 0;
}

}  // namespace

std::string FitToWidth(const std::string& text, int width) {
  if (width < NarrowestWidth) width = NarrowestWidth;
  std::string fitted;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::string line = text.substr(start, end - start);
    fitted += Columns(line, 0, line.size()) <= width ? line : FitLine(line, width);
    if (ended) fitted += "\n";
    start = end + 1;
  }
  MakeBlanks(fitted);
  return fitted;
}

int TerminalWidth() {
  for (int fd : {STDERR_FILENO, STDOUT_FILENO})
    if (int columns = SizeOf(fd); columns > 0) return columns;
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr) {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    if (end != columns && *end == '\0' && value > 0 && value < 10000) return static_cast<int>(value);
  }
  return 80;
}

std::string ShieldedText(const std::string& text) {
  std::string shielded;
  shielded.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    bool c1 =
        byte == 0xC2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80;
    if (c1) ++at;
    shielded += (byte < 0x20 && byte != '\n') || byte == 0x7F || c1 ? '?' : text[at];
  }
  return shielded;
}

std::string AtFirstColumn(const std::string& text, bool terminal, const char* term) {
  if (!terminal || text.empty()) return text;
  bool clears = term != nullptr && *term != '\0' && std::string(term) != "dumb";
  const std::string start = clears ? "\r\x1b[K" : "\r";
  std::string written = start;
  for (size_t at = 0; at < text.size(); ++at) {
    written += text[at];
    if (text[at] == '\n' && at + 1 < text.size()) written += start;  // every row from column 1
  }
  return written;
}

void Say(const std::string& text) {
  std::string fitted = ShieldedText(FitToWidth(text, TerminalWidth()));
  fitted = AtFirstColumn(fitted, isatty(STDERR_FILENO) != 0, std::getenv("TERM"));
  std::fputs(fitted.c_str(), stderr);
  std::fflush(stderr);
}
