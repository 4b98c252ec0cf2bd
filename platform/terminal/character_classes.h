// What the C library knows of a Unicode character, asked under a UTF-8
// character type: the locale's own when its codeset is UTF-8, else C.UTF-8,
// so that the answers never depend on a terminal that is not UTF-8. Also
// the decoding of UTF-8 that the names are read with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes one UTF-8 character at text[at]. Answers its length in bytes, or
// 0 when the byte at `at` does not start a valid, complete, shortest form
// (stray or truncated sequences, overlong forms, surrogates, beyond 10FFFFh).
size_t DecodeUtf8Character(std::string_view text, size_t at, char32_t& codePoint);

// Appends the UTF-8 bytes of codePoint (at most 10FFFFh) to out.
void AppendUtf8(std::string& out, char32_t codePoint);

// The columns a terminal gives the character: wcwidth of the C library.
// -1 for a character it calls unprintable (a control, an unassigned code
// point), 0 for one that joins the character before it (a combining mark,
// the vowel and final jamo of decomposed Hangul) or shows nothing (a format
// character), 1 or 2 otherwise. -1 for every character beyond ASCII when the
// system has no UTF-8 character type at all.
int ColumnsOfCharacter(char32_t codePoint);

// True when the text begins with a letter of any script (iswalpha of the C
// library); beyond ASCII false when the system has no UTF-8 character type.
bool StartsWithLetter(std::string_view utf8);

// One character in upper case (upper true) or lower case, and whether it
// is a letter: towupper, towlower and iswalpha under the UTF-8 character
// type; the character itself and false without one.
char32_t FoldedCharacter(char32_t codePoint, bool upper);
bool IsLetterCharacter(char32_t codePoint);

// Appends the text to out with the letters of every script in upper case
// (upper true) or lower case (towupper, towlower); bytes that are not UTF-8
// stay as they are.
void AppendFoldedCase(std::string& out, std::string_view utf8, bool upper);
