// The shown characters of a name without their texts (platform/terminal/
// code_page_437.h, ShownCharacterAt), kept in a buffer of their own for
// every name the file system allows (255 bytes): measuring and comparing
// names this way makes nothing per name.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/terminal/code_page_437.h"

class ShownLayout {
 public:
  ShownLayout(std::string_view name, bool ownScript) : Name(name) {
    for (size_t at = 0; at < name.size();) {
      ShownCharacterAt next = NextShownCharacter(name, at, ownScript);
      if (Count < Inline.size()) {
        Inline[Count] = next;
      } else {
        if (Spill.empty()) Spill.assign(Inline.begin(), Inline.end());
        Spill.push_back(next);
      }
      ++Count;
      Columns += next.Columns;
      at = next.End;
    }
  }
  ShownLayout(const ShownLayout&) = delete;
  ShownLayout& operator=(const ShownLayout&) = delete;

  size_t size() const { return Count; }
  const ShownCharacterAt& operator[](size_t index) const {
    return Spill.empty() ? Inline[index] : Spill[index];
  }
  // Whether character i shows as character j of other does.
  bool SameAs(size_t i, const ShownLayout& other, size_t j) const {
    const ShownCharacterAt& a = (*this)[i];
    const ShownCharacterAt& b = other[j];
    if (a.Code != b.Code || a.OwnText != b.OwnText) return false;
    return !a.OwnText || Name.substr(a.Start, a.End - a.Start) == other.Name.substr(b.Start, b.End - b.Start);
  }

  std::string_view Name;
  size_t Columns = 0;  // of the whole name

 private:
  std::array<ShownCharacterAt, 256> Inline;
  std::vector<ShownCharacterAt> Spill;  // all of them, for a name of more characters
  size_t Count = 0;
};
