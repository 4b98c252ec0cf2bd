#include "platform/terminal/character_classes.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>

namespace {

bool GlobalCharacterTypeIsUtf8() { return MB_CUR_MAX > 1 && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// C.UTF-8 for the character type alone; null when the system lacks it.
locale_t PlainUtf8() {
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
  locale_t before = uselocale(plain);
  auto answer = question();
  uselocale(before);
  return answer;
}

}  // namespace

int ColumnsOfCharacter(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return 1;
  return AskUnderUtf8([&] { return wcwidth(static_cast<wchar_t>(codePoint)); }, -1);
}

bool IsLetterOfAnyScript(char32_t codePoint) {
  if (codePoint < 0x80) return (codePoint | 0x20) >= 'a' && (codePoint | 0x20) <= 'z';
  return AskUnderUtf8([&] { return iswalpha(static_cast<wint_t>(codePoint)) != 0; }, false);
}
