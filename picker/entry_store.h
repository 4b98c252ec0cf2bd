// The entries of one reading, kept compactly so that a directory of a
// million entries fits in a few tens of megabytes: a 16-byte record per
// entry, and the names, each with its attributes and length in front, in
// blocks that never move. Sorting moves the records only; an entry is
// handed out as a DirEntry of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picker/work_threads.h"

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
inline std::string_view NameOf(const EntryStore& store, const StoredEntry& entry);
inline uint8_t AttributesOf(const EntryStore& store, const StoredEntry& entry);
// Releases every entry and every name block.
void ReleaseEntries(EntryStore& store);

// ---------------------------------------------------------------------------
// Where a name lives: block NameAt / NameBlockBytes, at NameAt % NameBlockBytes,
// its attributes, then its length (low byte first), then its bytes.

constexpr uint32_t NameBlockBytes = 1u << 20;
constexpr size_t NameHead = 3;

inline const unsigned char* NameHeadOf(const EntryStore& store, const StoredEntry& entry) {
  return reinterpret_cast<const unsigned char*>(store.NameBlocks[entry.NameAt / NameBlockBytes].get()) +
         entry.NameAt % NameBlockBytes;
}

inline std::string_view NameOf(const EntryStore& store, const StoredEntry& entry) {
  const unsigned char* head = NameHeadOf(store, entry);
  size_t length = head[1] | size_t{head[2]} << 8;
  return {reinterpret_cast<const char*>(head + NameHead), length};
}

inline uint8_t AttributesOf(const EntryStore& store, const StoredEntry& entry) { return NameHeadOf(store, entry)[0]; }

// Sorts the records of indexes 0 to count - 1 in place by less(a, b) on
// StoredEntry records (not stable). A long list is cut around the median of
// three records and the parts are sorted on threads of their own (up to
// four, where they can be started), joined before it returns.
template <typename Less>
void SortStoredEntries(EntryStore& store, size_t count, const Less& less);

// ---------------------------------------------------------------------------

namespace entry_sort {

constexpr ptrdiff_t ParallelFrom = 20000;  // records in a part worth a thread of its own

template <typename Less>
const StoredEntry& MedianOfThree(const StoredEntry& a, const StoredEntry& b, const StoredEntry& c, const Less& less) {
  if (less(a, b)) return less(b, c) ? b : (less(a, c) ? c : a);
  return less(a, c) ? a : (less(b, c) ? c : b);
}

template <typename Less>
void SortParts(StoredEntry* first, StoredEntry* last, unsigned threads, const Less& less) {
  if (threads < 2 || last - first < ParallelFrom) {
    std::sort(first, last, less);
    return;
  }
  StoredEntry pivot = MedianOfThree(*first, first[(last - first) / 2], last[-1], less);
  StoredEntry* cut = std::partition(first, last, [&](const StoredEntry& entry) { return less(entry, pivot); });
  ShareWork(2, [=, &less](unsigned part) {
    if (part == 1) SortParts(cut, last, threads / 2, less);
    else SortParts(first, cut, threads - threads / 2, less);
  });
}

}  // namespace entry_sort

template <typename Less>
void SortStoredEntries(EntryStore& store, size_t count, const Less& less) {
  unsigned threads = WorkThreads();
  StoredEntry* first = store.Records.data();
  entry_sort::SortParts(first, first + count, threads, less);
}
