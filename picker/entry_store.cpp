#include "picker/entry_store.h"

#include <cstring>

namespace {

constexpr size_t MostNameBlocks = (uint64_t{1} << 32) / NameBlockBytes;

}  // namespace

DirEntry EntryStore::operator[](size_t index) const {
  const StoredEntry& entry = Records[index];
  return {AttributesOf(*this, entry), entry.Stamp, entry.Size, std::string(NameOf(*this, entry))};
}

bool StoreEntry(EntryStore& store, uint8_t attributes, uint32_t stamp, uint64_t size, std::string_view name) {
  if (name.size() > 0xFFFF) return false;
  uint32_t needed = static_cast<uint32_t>(NameHead + name.size());
  if (store.NameBlocks.empty() || store.NameBlockUsed + needed > NameBlockBytes) {
    if (store.NameBlocks.size() == MostNameBlocks) return false;
    store.NameBlocks.emplace_back(new char[NameBlockBytes]);
    store.NameBlockUsed = 0;
  }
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

void ReleaseEntries(EntryStore& store) {
  std::vector<StoredEntry>().swap(store.Records);
  std::vector<std::unique_ptr<char[]>>().swap(store.NameBlocks);
  store.NameBlockUsed = 0;
}
