// How a name is laid out in the picker's fixed columns. A real name is
// first split into the characters the screen shows (platform/code_page_437:
// in its own script on a UTF-8 terminal, else code page 437 with "?" for
// the rest); every width, cut and padding counts columns, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/terminal/code_page_437.h"
#include "platform/video_memory.h"

// A text laid out in screen cells: one code page 437 byte per cell, and
// what each cell carries beyond code page 437 (all plain for most names).
struct CellLine {
  std::string Characters;
  std::vector<CellText> Texts;  // one per cell
  void Append(const ShownCharacter& character);
  void Append(std::string_view codePage437);
  void Append(const CellLine& line);
  bool AllPlain() const;
};

// The characters of a real name as this terminal shows them.
std::vector<ShownCharacter> ShownName(std::string_view realName);

// True for the 8.3 shape: 1 to 8 columns, then at most one dot followed by
// 1 to 3 columns, and no other dot.
bool FitsShortShape(const std::vector<ShownCharacter>& name);
bool FitsShortShape(std::string_view shownName);  // a code page 437 text

constexpr size_t NameColumnWidth = 13;

// What the names of one listing that the name column would show alike
// have in common: the shown characters all of them share at their start,
// and at their end (at most the shortest's characters less the first). In
// between each holds the part that tells it apart.
struct AlikeSpan {
  size_t SharedStart;  // characters
  size_t SharedEnd;    // characters
};
// By the text that such names show in the name column (AlikeKeyOf), and
// for some by ClosestAlikeKey. Empty for most listings; see
// picker/alike_names.h.
using AlikeNames = std::unordered_map<std::string, AlikeSpan>;

// The entry of AlikeNames that holds, for a name of a small group whose
// parts may be too wide for the field, the most characters it shares with
// another of its group at its start and at its end: its shown text after a
// byte that no shown text holds.
std::string ClosestAlikeKey(const std::vector<ShownCharacter>& name);

// The text (UTF-8, as a UTF-8 terminal shows it) that the name shows when
// not laid out in the 8.3 shape: the name, or when wider than the name column
// its default middle cut, without padding.
std::string AlikeKeyOf(const std::vector<ShownCharacter>& name);

// The 13-column name column of a list row. An 8.3-shaped name with a dot:
// the part before it padded to 9, the dot and the extension padded to 4.
// Any other name: see FitToColumns.
CellLine NameColumnCells(std::string_view realName, const AlikeNames* alike = nullptr);

// Characters in exactly width columns: padded with blanks when narrower;
// when wider, cut in the middle: the first third, "~" and the end, so that
// names differing only in their last characters or extension stay
// distinct. A name that alike (the names of its listing) says would show
// like another keeps instead its extension (after the last dot, 1 to 4
// characters) whole at the end, and the part that tells it apart from the
// others (widened to the whole words and numbers it touches where there is
// room) with as much of its start as fits before it: "~" between the parts,
// one where the parts meet. Names alike but for characters shown as "?"
// keep the plain cut. A double-width character is never split (a column it
// leaves is a blank at the end).
// Pre: width >= 5.
CellLine FitToColumns(const std::vector<ShownCharacter>& characters, size_t width,
                      const AlikeNames* alike = nullptr);
std::string FitToColumn(std::string_view shownText, size_t width);  // a code page 437 text

// The UTF-8 text of cells as a UTF-8 terminal shows them.
std::string ShownText(const CellLine& line);
