// What the C library knows of a Unicode character, asked under a UTF-8
// character type: the locale's own when its codeset is UTF-8, else C.UTF-8,
// so that the answers never depend on a terminal that is not UTF-8.
#pragma once

// The columns a terminal gives the character: wcwidth of the C library.
// -1 for a character it calls unprintable (a control, an unassigned code
// point), 0 for one that joins the character before it (a combining mark,
// the vowel and final jamo of decomposed Hangul) or shows nothing (a format
// character), 1 or 2 otherwise. -1 for every character beyond ASCII when the
// system has no UTF-8 character type at all.
int ColumnsOfCharacter(char32_t codePoint);

// True for a letter of any script (iswalpha of the C library); for a
// character beyond ASCII false when the system has no UTF-8 character type.
bool IsLetterOfAnyScript(char32_t codePoint);
