/*
 * Appends each entry as a 16-byte record plus a name header (attributes, two length bytes, then
 * the name) packed into 1 MiB blocks, and rebuilds a DirEntry from both on indexing. Store makes
 * every allocation before writing anything, so when StoreEntry catches bad_alloc the store is left
 * unchanged.
 */
#include "picker/entry_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// NameAt is 32 bits, so blocks stop at 2^32 / 2^20 = 4096.
constexpr size_t MostNameBlocks = (uint64_t{1} << 32) / NameBlockBytes;

bool Store(EntryStore& store, uint8_t attributes, uint32_t stamp, uint64_t size, std::string_view name);

}  // namespace

DirEntry EntryStore::operator[](size_t index) const {
  const StoredEntry& entry = Records[index];
  return {AttributesOf(*this, entry), entry.Stamp, entry.Size, std::string(NameOf(*this, entry))};
}

bool StoreEntry(EntryStore& store, uint8_t attributes, uint32_t stamp, uint64_t size, std::string_view name) {
  try {
    return Store(store, attributes, stamp, size, name);
  } catch (const std::bad_alloc&) {
    return false;  // nothing stored: a name block or the records could not grow
  }
}

void ReleaseEntries(EntryStore& store) {
  // Swapping with empty vectors frees their capacity too, which clear would keep.
  std::vector<StoredEntry>().swap(store.Records);
  std::vector<std::unique_ptr<char[]>>().swap(store.NameBlocks);
  store.NameBlockUsed = 0;
}

namespace {

bool Store(EntryStore& store, uint8_t attributes, uint32_t stamp, uint64_t size, std::string_view name) {
  if (name.size() > 0xFFFF) return false;
  // At most 3 + 65,535 bytes, so one fresh block always holds it.
  uint32_t needed = static_cast<uint32_t>(NameHead + name.size());
  // Whatever may fail first, while nothing is changed.
  if (store.Records.size() == store.Records.capacity())
    store.Records.reserve(std::max<size_t>(64, store.size() * 2));
  if (store.NameBlocks.empty() || store.NameBlockUsed + needed > NameBlockBytes) {
    if (store.NameBlocks.size() == MostNameBlocks) return false;
    std::unique_ptr<char[]> block(new char[NameBlockBytes]);
    store.NameBlocks.reserve(store.NameBlocks.size() + 1);
    store.NameBlocks.push_back(std::move(block));
    store.NameBlockUsed = 0;
  }
  // A name 10 bytes into the third block gets 2 × 1,048,576 + 10 = 2,097,162, which NameHeadOf
  // splits back into block and offset.
  uint32_t at = static_cast<uint32_t>((store.NameBlocks.size() - 1) * NameBlockBytes) + store.NameBlockUsed;
  char* head = store.NameBlocks.back().get() + store.NameBlockUsed;
  head[0] = static_cast<char>(attributes);
  head[1] = static_cast<char>(name.size() & 0xFF);
  head[2] = static_cast<char>(name.size() >> 8);
  if (!name.empty()) std::memcpy(head + NameHead, name.data(), name.size());
  store.NameBlockUsed += needed;
  store.Records.push_back({size, stamp, at});
  return true;
}

}  // namespace
