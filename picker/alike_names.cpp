#include "picker/alike_names.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <string_view>

namespace {

bool IsPrintableAscii(std::string_view name) {
  for (char c : name)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A name that could read like another in the name column: one that may be
// cut (more bytes than columns of the field; a column takes at least one
// byte) or that holds a "~".
bool MayReadAlike(std::string_view name) {
  return name.size() > NameColumnWidth || name.find('~') != std::string_view::npos;
}

// The name's text in the name column, or empty when it is laid out in the
// 8.3 shape. A name of printable ASCII shows its own bytes, one a column.
std::string NameColumnKey(std::string_view name) {
  if (IsPrintableAscii(name)) {
    if (name.size() <= NameColumnWidth)
      return FitsShortShape(name) && name.find('.') != std::string_view::npos ? "" : std::string(name);
    size_t head = (NameColumnWidth - 1) / 3, tail = NameColumnWidth - 1 - head;
    return std::string(name.substr(0, head)) + "~" + std::string(name.substr(name.size() - tail));
  }
  std::vector<ShownCharacter> shown = ShownName(name);
  if (FitsShortShape(shown)) {
    bool dot = std::any_of(shown.begin(), shown.end(), [](const ShownCharacter& c) { return c.Code == '.' && c.Text.empty(); });
    if (dot) return "";
  }
  return AlikeKeyOf(shown);
}

// The shown characters of a name, each as its text followed by a 0 byte,
// so that a common start of two of them in bytes counts whole characters.
std::string CharacterString(std::string_view name) {
  std::string text;
  for (const ShownCharacter& character : ShownName(name)) {
    text += character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
    text += '\0';
  }
  return text;
}

// The same, each character's bytes after its 0 byte, read from the end.
std::string ReversedCharacterString(std::string_view name) {
  std::string text;
  for (const ShownCharacter& character : ShownName(name)) {
    text += '\0';
    text += character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
  }
  std::reverse(text.begin(), text.end());
  return text;
}

size_t CommonCharacters(std::string_view a, std::string_view b) {
  size_t bytes = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  return static_cast<size_t>(std::count(a.begin(), a.begin() + bytes, '\0'));
}

// The most characters two of the strings share at their start: those of
// two neighbours in sorted order.
size_t MostShared(std::vector<std::string>& strings) {
  std::sort(strings.begin(), strings.end());
  size_t most = 0;
  for (size_t i = 1; i < strings.size(); ++i) most = std::max(most, CommonCharacters(strings[i - 1], strings[i]));
  return most;
}

size_t CommonStart(std::string_view a, std::string_view b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

size_t CommonEnd(std::string_view a, std::string_view b) {
  return static_cast<size_t>(std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first - a.rbegin());
}

// Names of printable ASCII show their own bytes: compared as they are.
AlikeSpan SpanOfAsciiGroup(std::vector<std::string_view>& names) {
  AlikeSpan span{0, 0};
  std::sort(names.begin(), names.end());
  for (size_t i = 1; i < names.size(); ++i) span.SharedStart = std::max(span.SharedStart, CommonStart(names[i - 1], names[i]));
  std::sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  });
  for (size_t i = 1; i < names.size(); ++i) span.SharedEnd = std::max(span.SharedEnd, CommonEnd(names[i - 1], names[i]));
  return span;
}

AlikeSpan SpanOfGroup(const NameOfEntry& nameOf, const std::vector<uint32_t>& members) {
  std::vector<std::string_view> names;
  for (uint32_t index : members) names.push_back(nameOf(index));
  if (std::all_of(names.begin(), names.end(), IsPrintableAscii)) return SpanOfAsciiGroup(names);
  std::vector<std::string> starts, ends;
  for (uint32_t index : members) {
    starts.push_back(CharacterString(nameOf(index)));
    ends.push_back(ReversedCharacterString(nameOf(index)));
  }
  return {MostShared(starts), MostShared(ends)};
}

// An entry that may read alike, by the hash of its name column's text: 8
// bytes an entry, so that a listing of a million names costs 8 MB here.
// Names of one hash are told apart by their whole text (AddGroups).
struct Keyed {
  uint32_t Hash;
  uint32_t Index;
};

// Adds the groups among entries of one hash (most often one group) to alike.
void AddGroups(const NameOfEntry& nameOf, const Keyed* first, const Keyed* last, AlikeNames& alike) {
  std::vector<std::pair<std::string, uint32_t>> keyed;
  for (const Keyed* at = first; at != last; ++at) keyed.push_back({NameColumnKey(nameOf(at->Index)), at->Index});
  std::sort(keyed.begin(), keyed.end());
  for (size_t start = 0, end = 0; start < keyed.size(); start = end) {
    std::vector<uint32_t> members;
    for (end = start; end < keyed.size() && keyed[end].first == keyed[start].first; ++end)
      members.push_back(keyed[end].second);
    if (members.size() > 1) alike[keyed[start].first] = SpanOfGroup(nameOf, members);
  }
}

constexpr size_t ParallelFrom = 20000;  // names worth more than one thread

// Runs work(slice) for slices 0 to threads - 1, each but the first on a
// thread of its own, and returns when all are done.
template <typename Work>
void OnThreads(unsigned threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned part = 1; part < threads; ++part) helpers.emplace_back([&work, part] { work(part); });
  work(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

AlikeNames FindAlikeNames(const NameOfEntry& nameOf, int count) {
  // The keys are made and the groups measured on a few threads: a listing
  // of a million names is mostly names that may read alike.
  size_t total = static_cast<size_t>(std::max(count, 0));
  unsigned threads = total < ParallelFrom ? 1u : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
  constexpr uint32_t Skipped = UINT32_MAX;
  std::vector<Keyed> keyed(total);
  OnThreads(threads, [&](unsigned part) {
    for (size_t i = total * part / threads; i < total * (part + 1) / threads; ++i) {
      std::string_view name = nameOf(static_cast<uint32_t>(i));
      std::string key = MayReadAlike(name) ? NameColumnKey(name) : std::string();
      keyed[i] = key.empty() ? Keyed{0, Skipped}
                             : Keyed{static_cast<uint32_t>(std::hash<std::string>{}(key)), static_cast<uint32_t>(i)};
    }
  });
  keyed.erase(std::remove_if(keyed.begin(), keyed.end(), [](const Keyed& k) { return k.Index == Skipped; }),
              keyed.end());
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.Hash < b.Hash; });
  std::vector<std::pair<size_t, size_t>> runs;  // entries of one hash, more than one
  for (size_t start = 0, end = 0; start < keyed.size(); start = end) {
    for (end = start; end < keyed.size() && keyed[end].Hash == keyed[start].Hash;) ++end;
    if (end - start > 1) runs.push_back({start, end});
  }
  if (runs.size() < 2) threads = 1;
  std::vector<AlikeNames> found(threads);
  OnThreads(threads, [&](unsigned part) {
    for (size_t run = runs.size() * part / threads; run < runs.size() * (part + 1) / threads; ++run)
      AddGroups(nameOf, keyed.data() + runs[run].first, keyed.data() + runs[run].second, found[part]);
  });
  AlikeNames alike = std::move(found[0]);
  for (unsigned part = 1; part < threads; ++part) alike.merge(found[part]);
  return alike;
}

AlikeNames FindAlikeNames(const std::vector<DirEntry>& entries, int count) {
  return FindAlikeNames([&entries](uint32_t index) { return std::string_view(entries[index].Name); }, count);
}

AlikeNames FindAlikeNames(const EntryStore& store, int count) {
  return FindAlikeNames([&store](uint32_t index) { return NameOf(store, store.Records[index]); }, count);
}
