// BoundedString: a length byte followed by Capacity character bytes, laid out
// as stored in the Settings block. Assigning a longer value keeps only the
// first Capacity characters; bytes past the length are kept as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

template <int Capacity>
struct BoundedString {
  static_assert(Capacity >= 1 && Capacity <= 255);
  uint8_t Length;        // 0 to Capacity
  char Chars[Capacity];  // the characters; those past Length are kept

  std::string Text() const {
    int length = Length > Capacity ? Capacity : Length;  // a damaged length is clamped
    return std::string(Chars, static_cast<size_t>(length));
  }
  void Assign(std::string_view value) {
    size_t length = value.size() > Capacity ? Capacity : value.size();
    for (size_t i = 0; i < length; ++i) Chars[i] = value[i];
    Length = static_cast<uint8_t>(length);
  }
  bool Equals(std::string_view value) const { return Text() == value; }
  void Clamp() {
    if (Length > Capacity) Length = Capacity;
  }
};

// Cuts a working text to a capacity, as an assignment to a BoundedString does.
inline std::string CutTo(std::string_view text, size_t capacity) {
  return std::string(text.substr(0, capacity));
}
