// The entries of one reading, kept compactly so that a directory of a
// million entries fits in a few tens of megabytes: a 16-byte record per
// entry, and the names, each with its attributes and length in front, in
// blocks that never move. Sorting moves the records only; an entry is
// handed out as a DirEntry of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One listed directory entry.
struct DirEntry {
  uint8_t Attributes;  // search attribute bits; AttributeDirectory marks a directory
  uint32_t Stamp;      // last write, packed FAT date (high word) and time (low word)
  uint64_t Size;       // bytes
  std::string Name;    // the real name, whole and in its own case; empty for the placeholder
};

// One stored entry: the parts that are not kept with the name.
struct StoredEntry {
  uint64_t Size;    // bytes
  uint32_t Stamp;   // packed FAT date and time
  uint32_t NameAt;  // where its attributes, name length and name start in the name blocks
};

struct EntryStore {
  std::vector<StoredEntry> Records;  // in list order; sorted in place
  std::vector<std::unique_ptr<char[]>> NameBlocks;  // each NameBlockBytes, filled in order
  uint32_t NameBlockUsed = 0;  // bytes used of the last block

  // A copy of the entry at index (0 to size - 1), name and all.
  DirEntry operator[](size_t index) const;
  size_t size() const { return Records.size(); }
};

// Stores an entry after the others. False, with nothing stored, when the
// name blocks are full (4 GiB of names) or the name is longer than 65,535
// bytes.
bool StoreEntry(EntryStore& store, uint8_t attributes, uint32_t stamp, uint64_t size, std::string_view name);
std::string_view NameOf(const EntryStore& store, const StoredEntry& entry);
uint8_t AttributesOf(const EntryStore& store, const StoredEntry& entry);
// Releases every entry and every name block.
void ReleaseEntries(EntryStore& store);
