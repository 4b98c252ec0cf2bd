/*
 * Checks EntryStore from outside: StoreEntry appends a record with attributes, stamp, size and
 * name, store[i] returns it as a DirEntry, ReleaseEntries empties the store for reuse, and
 * SortStoredEntries reorders records by a caller's comparison while asking a callback whether to
 * go on.
 */
#include "picker/entry_store.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <random>

#include "platform/platform.h"

namespace {

std::vector<DirEntry> AllOf(const EntryStore& store) {
  std::vector<DirEntry> entries;
  for (size_t i = 0; i < store.size(); ++i) entries.push_back(store[i]);
  return entries;
}

// Compares all four fields; the index or name in each message tells which record failed.
void ExpectSame(const DirEntry& got, const DirEntry& want, size_t index) {
  EXPECT_EQ(got.Name, want.Name) << "entry " << index;
  EXPECT_EQ(got.Attributes, want.Attributes) << want.Name;
  EXPECT_EQ(got.Stamp, want.Stamp) << want.Name;
  EXPECT_EQ(got.Size, want.Size) << want.Name;
}

TEST(EntryStoreTest, EntriesComeBackWhole) {
  // Each edge a record can take: an empty name, the highest stamp and size, a NUL kept inside a
  // name by the explicit length 10, bytes that are not UTF-8, and names of 255 and 0xFFFF bytes.
  const std::vector<DirEntry> entries = {
      {AttributeDirectory, 0, 0, ""},  // the placeholder
      {AttributeDirectory, 0x12345678, 0, ".."},
      {AttributeArchive | AttributeReadOnly, 0xFFFFFFFF, 5046586573ull, "huge.iso"},
      {AttributeArchive, 1, UINT64_MAX, std::string("nul\0inside", 10)},
      {AttributeArchive, 2, 3, "\xFF\xFE bytes \xC3\xA9"},
      {AttributeArchive, 4, 5, std::string(255, 'n')},
      {AttributeArchive, 6, 7, std::string(0xFFFF, 'w')},  // the longest name kept
  };
  EntryStore store;
  for (const DirEntry& entry : entries)
    ASSERT_TRUE(StoreEntry(store, entry.Attributes, entry.Stamp, entry.Size, entry.Name))
        << entry.Name.size();
  ASSERT_EQ(store.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) ExpectSame(store[i], entries[i], i);
  // 0x10000 bytes is one more than the longest kept name, 0xFFFF, so StoreEntry must refuse it.
  EXPECT_FALSE(StoreEntry(store, AttributeArchive, 0, 0, std::string(0x10000, 'x'))) << "too long: refused";
  EXPECT_EQ(store.size(), entries.size()) << "nothing stored for it";
}

// Names filling several blocks: none is split or lost at a block's end.
TEST(EntryStoreTest, NamesAcrossBlocksStayWhole) {
  EntryStore store;
  std::vector<DirEntry> entries;
  for (int i = 0; i < 12000; ++i) {
    // The number keeps every name distinct; the letters add i % 300 bytes, so i = 299 gives "299"
    // plus 299 letters, 302 bytes, and 12000 such names must fill more than one block.
    std::string name = std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'a' + i % 26);
    entries.push_back({static_cast<uint8_t>(i % 2 ? AttributeDirectory : AttributeArchive),
                       static_cast<uint32_t>(i), static_cast<uint64_t>(i) * 1000, name});
    ASSERT_TRUE(
        StoreEntry(store, entries.back().Attributes, entries.back().Stamp, entries.back().Size, name));
  }
  ASSERT_GT(store.NameBlocks.size(), 1u);
  std::vector<DirEntry> back = AllOf(store);
  for (size_t i = 0; i < entries.size(); ++i) ExpectSame(back[i], entries[i], i);
  // Release must empty both the records and the name blocks, and the store must still accept
  // entries afterwards.
  ReleaseEntries(store);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_TRUE(store.NameBlocks.empty());
  ASSERT_TRUE(StoreEntry(store, AttributeArchive, 9, 9, "again"));
  EXPECT_EQ(store[0].Name, "again");
}

// Long enough to be cut and sorted on several threads; duplicates and
// runs of equal keys included. The result is the order std::sort gives.
TEST(EntryStoreTest, SortMatchesAPlainSort) {
  // 0, 1 and 2 entries are the smallest inputs; 150000 is the long case.
  for (size_t count : {0u, 1u, 2u, 17u, 1000u, 150000u}) {
    EntryStore store;
    std::mt19937 random(static_cast<unsigned>(count));
    for (size_t i = 0; i < count; ++i) {
      // Names come from count / 3 + 1 values, so each recurs about three times: for 1000 entries,
      // 334 values.
      std::string name = std::to_string(random() % (count / 3 + 1));
      ASSERT_TRUE(StoreEntry(store, AttributeArchive, static_cast<uint32_t>(i), i, name));
    }
    auto less = [&store](const StoredEntry& a, const StoredEntry& b) {
      return NameOf(store, a) < NameOf(store, b);
    };
    std::vector<std::string> want;
    for (size_t i = 0; i < count; ++i) want.push_back(store[i].Name);
    std::sort(want.begin(), want.end());
    // A callback that always answers true lets the sort finish, and the result must then be true.
    EXPECT_TRUE(SortStoredEntries(store, count, less, [] { return true; }));
    std::vector<std::string> got;
    for (size_t i = 0; i < count; ++i) got.push_back(store[i].Name);
    // Only names are compared, so the check holds whatever order records with equal names end in.
    EXPECT_EQ(got, want) << count << " entries";
  }
}

// A sort told to stop answers false at once, every record still there.
TEST(EntryStoreTest, ASortToldToStopStopsWithEveryRecord) {
  for (int askedBeforeStop : {0, 1, 5}) {
    EntryStore store;
    std::mt19937 random(7);
    std::multiset<std::string> stored;
    for (size_t i = 0; i < 200000; ++i) {
      std::string name = std::to_string(random());
      stored.insert(name);
      ASSERT_TRUE(StoreEntry(store, AttributeArchive, 0, 0, name));
    }
    auto less = [&store](const StoredEntry& a, const StoredEntry& b) {
      return NameOf(store, a) < NameOf(store, b);
    };
    int asked = 0;
    // The callback answers true for the first askedBeforeStop calls and false after; with 0 the
    // very first call stops the sort.
    EXPECT_FALSE(SortStoredEntries(store, store.size(), less, [&] { return asked++ < askedBeforeStop; }));
    EXPECT_EQ(asked, askedBeforeStop + 1) << "not asked again once told";
    std::multiset<std::string> after;
    for (size_t i = 0; i < store.size(); ++i) after.insert(store[i].Name);
    // A multiset ignores order, so this checks only that the stopped sort lost or doubled no
    // record.
    EXPECT_EQ(after, stored);
  }
}

}  // namespace
