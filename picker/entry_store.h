// The entries of one reading, kept compactly so that a directory of a
// million entries fits in a few tens of megabytes: a 16-byte record per
// entry, and the names, each with its attributes and length in front, in
// blocks that never move. Sorting moves the records only; an entry is
// handed out as a DirEntry of its own.
#pragma once

#include <algorithm>
#include <atomic>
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
  std::vector<StoredEntry> Records;                 // in list order; sorted in place
  std::vector<std::unique_ptr<char[]>> NameBlocks;  // each NameBlockBytes, filled in order
  uint32_t NameBlockUsed = 0;                       // bytes used of the last block

  // A copy of the entry at index (0 to size - 1), name and all.
  DirEntry operator[](size_t index) const;
  size_t size() const { return Records.size(); }
};

// Stores an entry after the others. False, with nothing stored, when the
// name blocks are full (4 GiB of names), the name is longer than 65,535
// bytes or there is no memory for it.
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

inline uint8_t AttributesOf(const EntryStore& store, const StoredEntry& entry) {
  return NameHeadOf(store, entry)[0];
}

// Sorts the records of indexes 0 to count - 1 in place by less(a, b) on
// StoredEntry records (not stable): cut around the median of three records
// into pieces of a few thousand, which up to four threads (where they can
// be started) sort in turn. goOn() is asked on the calling thread between
// steps, at least every few milliseconds; once it says false the sort
// stops, the records in no particular order, and SortStoredEntries answers
// false.
template <typename Less, typename GoOn>
bool SortStoredEntries(EntryStore& store, size_t count, const Less& less, const GoOn& goOn);

// ---------------------------------------------------------------------------

namespace entry_sort {

constexpr ptrdiff_t Piece = 16384;  // records sorted at one go

template <typename Less>
const StoredEntry& MedianOfThree(const StoredEntry& a, const StoredEntry& b, const StoredEntry& c,
                                 const Less& less) {
  if (less(a, b)) return less(b, c) ? b : (less(a, c) ? c : a);
  return less(a, c) ? a : (less(b, c) ? c : b);
}

// Sorts [first, last): cuts it in two around a median until a piece is
// short, each cut one step; false when asked to stop.
template <typename Less, typename Step>
bool SortPiece(StoredEntry* first, StoredEntry* last, const Less& less, const Step& step) {
  while (last - first > Piece) {
    if (!step()) return false;
    StoredEntry pivot = MedianOfThree(*first, first[(last - first) / 2], last[-1], less);
    StoredEntry* cut =
        std::partition(first, last, [&](const StoredEntry& entry) { return less(entry, pivot); });
    if (cut == first || cut == last) break;  // no cut (never for distinct names)
    // The shorter side first, so that the depth stays small.
    if (cut - first < last - cut) {
      if (!SortPiece(first, cut, less, step)) return false;
      first = cut;
    } else {
      if (!SortPiece(cut, last, less, step)) return false;
      last = cut;
    }
  }
  if (!step()) return false;
  std::sort(first, last, less);
  return true;
}

}  // namespace entry_sort

template <typename Less, typename GoOn>
bool SortStoredEntries(EntryStore& store, size_t count, const Less& less, const GoOn& goOn) {
  using namespace entry_sort;
  StoredEntry* records = store.Records.data();
  // The first cuts on this thread, until there are pieces for every thread.
  std::vector<std::pair<StoredEntry*, StoredEntry*>> pieces = {{records, records + count}};
  unsigned threads = WorkThreads();
  while (pieces.size() < 4 * threads) {
    auto longest = std::max_element(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
      return a.second - a.first < b.second - b.first;
    });
    auto [first, last] = *longest;
    if (last - first <= Piece) break;
    if (!goOn()) return false;
    StoredEntry pivot = MedianOfThree(*first, first[(last - first) / 2], last[-1], less);
    StoredEntry* cut =
        std::partition(first, last, [&](const StoredEntry& entry) { return less(entry, pivot); });
    if (cut == first || cut == last) break;
    *longest = {first, cut};
    pieces.push_back({cut, last});
  }
  // The pieces, each taken by the next free thread; this one asks goOn.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  ShareWork(pieces.size() < 2 ? 1u : threads, [&](unsigned part) {
    auto step = [&] {
      if (stop.load(std::memory_order_relaxed)) return false;
      if (part == 0 && !goOn()) stop = true;
      return !stop.load(std::memory_order_relaxed);
    };
    for (size_t at; (at = next.fetch_add(1)) < pieces.size();)
      if (!SortPiece(pieces[at].first, pieces[at].second, less, step)) return;
  });
  return !stop;
}
