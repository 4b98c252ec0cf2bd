#include "picker/name_order.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/terminal/character_classes.h"

namespace {

// The fold of every ASCII code, made once: [0] a file's, [1] a directory's.
constexpr auto AsciiFolds = [] {
  std::array<std::array<unsigned char, 128>, 2> folds{};
  for (int c = 0; c < 128; ++c) {
    folds[0][c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    folds[1][c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return folds;
}();

// What the C library says of a character beyond ASCII, kept for the
// characters last asked on this thread: a sort asks of the same few
// characters again and again.
struct CharacterFacts {
  char32_t Character = 0;  // 0: none kept
  char32_t Lower = 0, Upper = 0;
  bool Letter = false;
};

const CharacterFacts& FactsOf(char32_t character) {
  thread_local std::array<CharacterFacts, 512> kept;
  CharacterFacts& facts = kept[(character ^ (character >> 9)) % kept.size()];
  if (facts.Character != character) {
    facts = {character, FoldedCharacter(character, false), FoldedCharacter(character, true),
             IsLetterCharacter(character)};
  }
  return facts;
}

// The bytes of a folded name one at a time, without making it: ASCII by
// the table, each character beyond it folded and encoded again, a byte
// that is not UTF-8 as it is.
class FoldedBytes {
 public:
  // From byte `from` of the name (a character's first byte); the name's
  // first character decides the prefix, so none from a later one.
  FoldedBytes(std::string_view name, bool directory, size_t from)
      : Name(name), Directory(directory), At(from) {
    char32_t first = 0;
    if (from == 0 && !name.empty() && static_cast<unsigned char>(name[0]) >= 0x80 &&
        DecodeUtf8Character(name, 0, first) != 0 && FactsOf(first).Letter) {
      Pending[0] = directory ? 'Z' : 'z';
      Pending[1] = 0xFF;
      PendingCount = 2;
    }
  }

  // The next byte; false at the end.
  bool Next(unsigned char& byte) {
    if (PendingAt < PendingCount) {
      byte = Pending[PendingAt++];
      return true;
    }
    if (At >= Name.size()) return false;
    unsigned char c = static_cast<unsigned char>(Name[At]);
    if (c < 0x80) {
      byte = AsciiFolds[Directory ? 1 : 0][c];
      ++At;
      return true;
    }
    char32_t character = 0;
    size_t length = DecodeUtf8Character(Name, At, character);
    if (length == 0) {
      byte = c;
      ++At;
      return true;
    }
    At += length;
    const CharacterFacts& facts = FactsOf(character);
    Encode(Directory ? facts.Upper : facts.Lower);
    byte = Pending[PendingAt++];
    return true;
  }

 private:
  void Encode(char32_t character) {
    PendingAt = 0;
    if (character < 0x80) {
      Pending[0] = static_cast<unsigned char>(character);
      PendingCount = 1;
      return;
    }
    int length = character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
    static constexpr unsigned char Lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    Pending[0] = static_cast<unsigned char>(Lead[length] | (character >> (6 * (length - 1))));
    for (int i = 1; i < length; ++i)
      Pending[i] = static_cast<unsigned char>(0x80 | ((character >> (6 * (length - 1 - i))) & 0x3F));
    PendingCount = static_cast<uint8_t>(length);
  }

  std::string_view Name;
  bool Directory;
  size_t At;
  unsigned char Pending[4] = {};
  uint8_t PendingCount = 0, PendingAt = 0;
};

int CompareFolded(std::string_view a, bool aDirectory, std::string_view b, bool bDirectory, size_t from) {
  FoldedBytes x(a, aDirectory, from), y(b, bDirectory, from);
  for (;;) {
    unsigned char p = 0, q = 0;
    bool more = x.Next(p), moreToo = y.Next(q);
    if (!more || !moreToo) return more == moreToo ? 0 : (more ? 1 : -1);
    if (p != q) return p < q ? -1 : 1;
  }
}

}  // namespace

int CompareNames(std::string_view a, bool aDirectory, std::string_view b, bool bDirectory) {
  // Names in ASCII, and the ASCII start of any name, fold by the table
  // alone; where a name goes beyond ASCII before the two differ, both are
  // folded from their start, a byte at a time, up to their difference.
  const std::array<unsigned char, 128>& foldA = AsciiFolds[aDirectory ? 1 : 0];
  const std::array<unsigned char, 128>& foldB = AsciiFolds[bDirectory ? 1 : 0];
  size_t common = a.size() < b.size() ? a.size() : b.size();
  // Names of one kind fold alike as far as their bytes are the same: the
  // comparison starts at the character where they first differ.
  size_t from = 0;
  if (aDirectory == bDirectory) {
    from = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin());
    auto continues = [](std::string_view name, size_t at) {
      return at < name.size() && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
    };
    while (from > 0 && (continues(a, from) || continues(b, from))) --from;
  }
  for (size_t i = from; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) {
      int byKey = CompareFolded(a, aDirectory, b, bDirectory, from);
      if (byKey != 0) return byKey;
      return a.compare(b);
    }
    x = foldA[x];
    y = foldB[y];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}
