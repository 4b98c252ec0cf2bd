/*
 * Answers questions about Unicode characters (columns, letterhood, case) with the C library's
 * wide-character functions, always under a UTF-8 character type. That type is the global locale's
 * when its codeset is UTF-8; otherwise C.UTF-8 is switched in for the current thread and switched
 * back after the question. ASCII answers are computed directly without the library.
 * DecodeUtf8Character and AppendUtf8 convert between bytes and code points without any locale, so
 * invalid bytes can be carried through unchanged.
 */
#include "platform/terminal/character_classes.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>

namespace {

// A C locale has MB_CUR_MAX 1, so its codeset is never taken as UTF-8.
bool GlobalCharacterTypeIsUtf8() { return MB_CUR_MAX > 1 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// C.UTF-8 for the character type alone; null when the system lacks it.
locale_t PlainUtf8() {
  // Created once on first use and kept for the program's life, so every thread can install the
  // same handle.
  static const locale_t plain = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return plain;
}

// Asks under the global character type when it is UTF-8, else under C.UTF-8
// for this thread alone, put back at once.
template <typename Question>
auto AskUnderUtf8(Question question, decltype(question()) withoutUtf8) {
  if (GlobalCharacterTypeIsUtf8()) return question();
  locale_t plain = PlainUtf8();
  if (plain == static_cast<locale_t>(nullptr)) return withoutUtf8;
  // uselocale returns the thread's previous locale, which is reinstated below so the caller's
  // thread is left as it was.
  locale_t before = uselocale(plain);
  auto answer = question();
  uselocale(before);
  return answer;
}

}  // namespace

size_t DecodeUtf8Character(std::string_view text, size_t at, char32_t& codePoint) {
  // `at` must be below text.size(): the lead byte is read before any bounds check.
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The lead keeps 7 minus length bits, e.g. C3h A9h gives 3, then (3 << 6) | 29h = E9h.
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The smallest code point that needs each length; E0h 9Fh BFh decodes to 7FFh, below 800h, so it
  // is rejected as overlong.
  static constexpr char32_t Shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < Shortest[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

int ColumnsOfCharacter(char32_t codePoint) {
  // Printable ASCII skips the locale switch.
  if (codePoint >= 0x20 && codePoint < 0x7F) return 1;
  return AskUnderUtf8([&] { return wcwidth(static_cast<wchar_t>(codePoint)); }, -1);
}

bool StartsWithLetter(std::string_view utf8) {
  char32_t codePoint = 0;
  if (utf8.empty() || DecodeUtf8Character(utf8, 0, codePoint) == 0) return false;
  // OR-ing 20h maps A-Z onto a-z, so 'Z' (5Ah) becomes 7Ah.
  if (codePoint < 0x80) return (codePoint | 0x20) >= 'a' && (codePoint | 0x20) <= 'z';
  return AskUnderUtf8([&] { return iswalpha(static_cast<wint_t>(codePoint)) != 0; }, false);
}

char32_t FoldedCharacter(char32_t codePoint, bool upper) {
  return AskUnderUtf8(
      [&] {
        wint_t to =
            upper ? towupper(static_cast<wint_t>(codePoint)) : towlower(static_cast<wint_t>(codePoint));
        return static_cast<char32_t>(to);
      },
      codePoint);
}

bool IsLetterCharacter(char32_t codePoint) {
  if (codePoint < 0x80) return (codePoint | 0x20) >= 'a' && (codePoint | 0x20) <= 'z';
  return AskUnderUtf8([&] { return iswalpha(static_cast<wint_t>(codePoint)) != 0; }, false);
}

void AppendFoldedCase(std::string& out, std::string_view utf8, bool upper) {
  size_t start = out.size();
  out += utf8;
  bool beyondAscii = false;
  for (size_t i = start; i < out.size(); ++i) {
    char& c = out[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    beyondAscii |= static_cast<unsigned char>(c) >= 0x80;
  }
  // Pure ASCII needs no library call.
  if (!beyondAscii) return;
  AskUnderUtf8(
      [&] {
        // The ASCII pass is discarded and redone from the input; without a UTF-8 type this lambda
        // never runs and the ASCII-only result stays.
        out.resize(start);
        for (size_t at = 0; at < utf8.size();) {
          char32_t codePoint = 0;
          size_t length = DecodeUtf8Character(utf8, at, codePoint);
          // An invalid byte is copied alone and decoding resumes at the next byte.
          if (length == 0) {
            out += utf8[at++];
            continue;
          }
          wint_t to =
              upper ? towupper(static_cast<wint_t>(codePoint)) : towlower(static_cast<wint_t>(codePoint));
          AppendUtf8(out, static_cast<char32_t>(to));
          at += length;
        }
        // The value is unused; it only gives the lambda the type of the fallback.
        return true;
      },
      false);
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  static constexpr unsigned char Lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  // For E9h: length 2, lead C0h | 3 = C3h, then 80h | 29h = A9h.
  out += static_cast<char>(Lead[length] | (codePoint >> (6 * (length - 1))));
  for (int i = length - 2; i >= 0; --i) out += static_cast<char>(0x80 | ((codePoint >> (6 * i)) & 0x3F));
}
