#include "picker/alike_names.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "picker/shown_layout.h"
#include "picker/work_threads.h"
#include "platform/platform.h"

namespace {

bool IsPrintableAscii(std::string_view name) {
  for (char c : name)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// A name's shown characters: its own bytes for a name of printable ASCII
// (the most common case, measured with nothing made), else its layout.
class Characters {
 public:
  Characters(std::string_view name, bool ownScript) : Name(name), Ascii(IsPrintableAscii(name)) {
    if (!Ascii) Layout.emplace(name, ownScript);
  }

  size_t size() const { return Ascii ? Name.size() : Layout->size(); }
  size_t ColumnsOf(size_t i) const { return Ascii ? 1 : (*Layout)[i].Columns; }
  size_t Columns() const { return Ascii ? Name.size() : Layout->Columns; }
  // The code of character i, and its bytes when the cell carries them.
  uint8_t CodeOf(size_t i) const { return Ascii ? static_cast<uint8_t>(Name[i]) : (*Layout)[i].Code; }
  std::string_view OwnTextOf(size_t i) const {
    if (Ascii || !(*Layout)[i].OwnText) return {};
    const ShownCharacterAt& at = (*Layout)[i];
    return Name.substr(at.Start, at.End - at.Start);
  }
  // An own text is never empty: equal texts mean both or neither carry one.
  bool Same(size_t i, const Characters& other, size_t j) const {
    if (Ascii && other.Ascii) return Name[i] == other.Name[j];
    return CodeOf(i) == other.CodeOf(j) && OwnTextOf(i) == other.OwnTextOf(j);
  }
  bool IsDot(size_t i) const { return CodeOf(i) == '.' && OwnTextOf(i).empty(); }

  std::string_view Name;

 private:
  bool Ascii;
  std::optional<ShownLayout> Layout;
};

// What a name shows in the name column, as parts of its characters: the
// whole name (HeadEnd = Count), or the default middle cut: [0, HeadEnd),
// "~", [TailStart, Count). Takes false for a name that cannot read like
// another: laid out in the 8.3 shape, or fitting without a "~" of its own.
struct ColumnKey {
  bool Takes = false;
  size_t HeadEnd = 0, TailStart = 0, Count = 0;
  bool Cut() const { return HeadEnd < Count; }
  size_t Length() const { return Cut() ? HeadEnd + 1 + (Count - TailStart) : Count; }
};

bool FitsShortShape(const Characters& name) {
  size_t dot = 0, columns = 0;
  while (dot < name.size() && !name.IsDot(dot)) columns += name.ColumnsOf(dot++);
  if (columns == 0 || columns > 8) return false;
  if (dot == name.size()) return true;
  size_t extension = 0;
  for (size_t i = dot + 1; i < name.size(); ++i) {
    if (name.IsDot(i)) return false;
    extension += name.ColumnsOf(i);
  }
  return extension >= 1 && extension <= 3;
}

ColumnKey KeyOf(const Characters& name) {
  ColumnKey key;
  key.Count = name.size();
  if (name.Columns() <= NameColumnWidth) {
    bool tilde = false;
    for (size_t i = 0; i < name.size() && !tilde; ++i)
      tilde = name.CodeOf(i) == '~' && name.OwnTextOf(i).empty();
    bool dot = false;
    for (size_t i = 0; i < name.size() && !dot; ++i) dot = name.IsDot(i);
    key.Takes = tilde && !(dot && FitsShortShape(name));
    key.HeadEnd = key.TailStart = key.Count;
    return key;
  }
  // The default cut: the first third, "~" and as much of the end as fits.
  size_t columns = 0;
  constexpr size_t HeadColumns = (NameColumnWidth - 1) / 3;
  while (key.HeadEnd < key.Count && columns + name.ColumnsOf(key.HeadEnd) <= HeadColumns)
    columns += name.ColumnsOf(key.HeadEnd++);
  size_t room = NameColumnWidth - 1 - columns, tail = 0;
  key.TailStart = key.Count;
  while (key.TailStart > key.HeadEnd && tail + name.ColumnsOf(key.TailStart - 1) <= room)
    tail += name.ColumnsOf(--key.TailStart);
  key.Takes = true;
  return key;
}

// Character k of a name's column text: a character of the name, or
// (index SIZE_MAX) the "~" of the cut.
size_t KeyCharacter(const ColumnKey& key, size_t k) {
  if (!key.Cut() || k < key.HeadEnd) return k;
  if (k == key.HeadEnd) return SIZE_MAX;
  return key.TailStart + (k - key.HeadEnd - 1);
}

bool SameKey(const Characters& a, const ColumnKey& keyA, const Characters& b, const ColumnKey& keyB) {
  if (keyA.Length() != keyB.Length()) return false;
  for (size_t k = 0; k < keyA.Length(); ++k) {
    size_t i = KeyCharacter(keyA, k), j = KeyCharacter(keyB, k);
    if (i == SIZE_MAX || j == SIZE_MAX) {
      size_t other = i == SIZE_MAX ? j : i;
      const Characters& name = i == SIZE_MAX ? b : a;
      if (other != SIZE_MAX && !(name.CodeOf(other) == '~' && name.OwnTextOf(other).empty())) return false;
      continue;
    }
    if (!a.Same(i, b, j)) return false;
  }
  return true;
}

uint32_t HashOf(const Characters& name, const ColumnKey& key) {
  uint64_t hash = 1469598103934665603ull;
  auto feed = [&hash](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (size_t k = 0; k < key.Length(); ++k) {
    size_t i = KeyCharacter(key, k);
    if (i == SIZE_MAX) {
      feed('~');
      continue;
    }
    std::string_view text = name.OwnTextOf(i);
    if (text.empty()) {
      feed(name.CodeOf(i));
      continue;
    }
    feed(1);  // below every code a plain character shows as
    for (char c : text) feed(static_cast<uint8_t>(c));
    feed(2);
  }
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// Whether the search goes on: asked of goOn on the calling thread (every
// few thousand names), seen by the others.
struct Stopper {
  const std::function<bool()>& GoOn;
  std::atomic<bool> Stopped{false};
  std::atomic<size_t> Measured{0};  // names measured each (AddClosest)
  bool Step(bool callingThread) {
    if (Stopped.load(std::memory_order_relaxed)) return false;
    if (callingThread && GoOn && !GoOn()) Stopped = true;
    return !Stopped.load(std::memory_order_relaxed);
  }
};

constexpr size_t StepNames = 4096;  // names between two looks at the stopper

// An entry that may read alike, by the hash of its name column's text: 8
// bytes an entry, so that a listing of a million names costs 8 MB here.
struct Keyed {
  uint32_t Hash;
  uint32_t Index;
};

// The characters two names share at their start, and at their end.
size_t CommonStart(const Characters& a, const Characters& b) {
  size_t shared = 0, most = std::min(a.size(), b.size());
  while (shared < most && a.Same(shared, b, shared)) ++shared;
  return shared;
}

size_t CommonEnd(const Characters& a, const Characters& b) {
  size_t shared = 0, most = std::min(a.size(), b.size());
  while (shared < most && a.Same(a.size() - 1 - shared, b, b.size() - 1 - shared)) ++shared;
  return shared;
}

// The UTF-8 text a name shows.
std::string ShownTextOf(const Characters& name) {
  std::string text;
  for (size_t i = 0; i < name.size(); ++i) {
    std::string_view own = name.OwnTextOf(i);
    text += own.empty() ? std::string_view(Cp437Glyph(name.CodeOf(i))) : own;
  }
  return text;
}

// Parts wider than this may not fit a name column beside an extension;
// the names of such a group, when it is small, are measured each, up to a
// number of names a listing.
constexpr size_t NarrowPart = 5;             // columns
constexpr size_t MostMeasuredEach = 16;      // names of a group
constexpr size_t MostMeasuredInAll = 16384;  // names of a listing

// Adds, for each name of a small group whose parts may be too wide, the
// most characters it shares with another of the group at its start and at
// its end (ClosestAlikeKey).
void AddClosest(const NameOfEntry& nameOf, bool ownScript, const std::vector<uint32_t>& group,
                AlikeNames& alike) {
  std::vector<std::unique_ptr<Characters>> names;
  for (uint32_t index : group) names.push_back(std::make_unique<Characters>(nameOf(index), ownScript));
  for (size_t i = 0; i < names.size(); ++i) {
    AlikeSpan closest{0, 0};
    for (size_t j = 0; j < names.size(); ++j) {
      if (j == i) continue;
      closest.SharedStart = std::max(closest.SharedStart, CommonStart(*names[i], *names[j]));
      closest.SharedEnd = std::max(closest.SharedEnd, CommonEnd(*names[i], *names[j]));
    }
    alike["\x01" + ShownTextOf(*names[i])] = closest;
  }
}

// One group measured as its names come, against its first name: the
// characters all share at their start and at their end.
struct GroupMeasure {
  uint32_t First;
  size_t Start, End, Shortest, Widest, Count = 1;
  std::vector<uint32_t> Members;  // the first few, for AddClosest

  GroupMeasure(uint32_t index, const Characters& first)
      : First(index),
        Start(first.size()),
        End(first.size()),
        Shortest(first.size()),
        Widest(first.Columns()),
        Members{index} {}

  void Add(uint32_t index, const Characters& first, const Characters& name) {
    ++Count;
    if (Members.size() <= MostMeasuredEach) Members.push_back(index);
    Start = std::min(Start, CommonStart(first, name));
    End = std::min(End, CommonEnd(first, name));
    Shortest = std::min(Shortest, name.size());
    Widest = std::max(Widest, name.Columns());
  }

  // Adds the group to alike when it has two names or more.
  void Finish(const NameOfEntry& nameOf, bool ownScript, const Characters& first, AlikeNames& alike,
              Stopper& stopper) const {
    if (Count < 2) return;
    size_t end = std::min(End, Shortest - Start);
    alike[AlikeKeyOf(ShownName(first.Name))] = {Start, end};
    // The shared start and end are the same characters in every name.
    size_t shared = 0;
    for (size_t i = 0; i < first.size(); ++i)
      shared += i < Start || i >= first.size() - end ? first.ColumnsOf(i) : 0;
    if (Widest - shared > NarrowPart && Members.size() <= MostMeasuredEach &&
        stopper.Measured.fetch_add(Members.size()) < MostMeasuredInAll)
      AddClosest(nameOf, ownScript, Members, alike);
  }
};

// Adds the groups among the entries of one hash (most often one group) to
// alike. indexOf(m) is the entry of member m; only names of another text
// with the same hash are copied.
void AddGroups(const NameOfEntry& nameOf, bool ownScript, const std::function<uint32_t(size_t)>& indexOf,
               size_t members, AlikeNames& alike, Stopper& stopper, bool callingThread) {
  std::vector<uint32_t> others;
  Characters first(nameOf(indexOf(0)), ownScript);
  ColumnKey firstKey = KeyOf(first);
  GroupMeasure group(indexOf(0), first);
  for (size_t m = 1; m < members; ++m) {
    if (m % StepNames == 0 && !stopper.Step(callingThread)) return;
    Characters name(nameOf(indexOf(m)), ownScript);
    if (SameKey(first, firstKey, name, KeyOf(name))) group.Add(indexOf(m), first, name);
    else others.push_back(indexOf(m));
  }
  group.Finish(nameOf, ownScript, first, alike, stopper);
  if (others.size() > 1)
    AddGroups(
        nameOf, ownScript, [&others](size_t m) { return others[m]; }, others.size(), alike, stopper,
        callingThread);
}

// A name that may read like another: its characters, key and its hash.
bool MayReadAlike(std::string_view text) {
  // A name that fits and has no "~" shows itself.
  return text.size() > NameColumnWidth || text.find('~') != std::string_view::npos;
}

constexpr size_t MostStreamedKeys = 1024;

// The search in one pass, for a listing whose names show few texts in the
// name column (a directory of names alike but for a number: one): each
// group measured as its names come, with nothing kept per name. False,
// with nothing added, when the names show more texts than that.
bool FindInOnePass(const NameOfEntry& nameOf, size_t total, bool ownScript, Stopper& stopper,
                   AlikeNames& alike) {
  std::unordered_map<uint32_t, GroupMeasure> groups;
  std::vector<uint32_t> others;       // of a hash another text has
  std::unique_ptr<Characters> first;  // the first name of the group met last
  for (size_t i = 0; i < total; ++i) {
    if (i % StepNames == 0 && !stopper.Step(true)) return true;
    std::string_view text = nameOf(static_cast<uint32_t>(i));
    if (!MayReadAlike(text)) continue;
    Characters name(text, ownScript);
    ColumnKey key = KeyOf(name);
    if (!key.Takes) continue;
    uint32_t hash = HashOf(name, key);
    auto found = groups.find(hash);
    if (found == groups.end()) {
      if (groups.size() == MostStreamedKeys) return false;
      groups.emplace(hash, GroupMeasure(static_cast<uint32_t>(i), name));
      continue;
    }
    GroupMeasure& group = found->second;
    if (first == nullptr || first->Name.data() != nameOf(group.First).data())
      first = std::make_unique<Characters>(nameOf(group.First), ownScript);
    if (SameKey(*first, KeyOf(*first), name, key)) group.Add(static_cast<uint32_t>(i), *first, name);
    else others.push_back(static_cast<uint32_t>(i));
  }
  for (const auto& [hash, group] : groups) {
    if (!stopper.Step(true)) return true;
    group.Finish(nameOf, ownScript, Characters(nameOf(group.First), ownScript), alike, stopper);
  }
  if (others.size() > 1)
    AddGroups(
        nameOf, ownScript, [&others](size_t m) { return others[m]; }, others.size(), alike, stopper, true);
  return true;
}

constexpr size_t ParallelFrom = 20000;  // names worth more than one thread

AlikeNames Find(const NameOfEntry& nameOf, int count, Stopper& stopper) {
  // The keys are made and the groups measured on a few threads: a listing
  // of a million names is mostly names that may read alike.
  bool ownScript = NamesInOwnScript();
  size_t total = static_cast<size_t>(std::max(count, 0));
  unsigned threads = total < ParallelFrom ? 1u : WorkThreads();
  constexpr uint32_t Skipped = UINT32_MAX;
  AlikeNames alike;
  if (FindInOnePass(nameOf, total, ownScript, stopper, alike))
    return stopper.Step(true) ? alike : AlikeNames{};
  std::vector<Keyed> keyed(total);
  ShareWork(threads, [&](unsigned part) {
    for (size_t i = total * part / threads; i < total * (part + 1) / threads; ++i) {
      if (i % StepNames == 0 && !stopper.Step(part == 0)) return;
      std::string_view text = nameOf(static_cast<uint32_t>(i));
      keyed[i] = {0, Skipped};
      if (!MayReadAlike(text)) continue;
      Characters name(text, ownScript);
      ColumnKey key = KeyOf(name);
      if (key.Takes) keyed[i] = {HashOf(name, key), static_cast<uint32_t>(i)};
    }
  });
  if (!stopper.Step(true)) return {};
  keyed.erase(std::remove_if(keyed.begin(), keyed.end(), [](const Keyed& k) { return k.Index == Skipped; }),
              keyed.end());
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.Hash != b.Hash ? a.Hash < b.Hash : a.Index < b.Index;
  });
  std::vector<std::pair<size_t, size_t>> runs;  // entries of one hash, more than one
  for (size_t start = 0, end = 0; start < keyed.size(); start = end) {
    for (end = start; end < keyed.size() && keyed[end].Hash == keyed[start].Hash;) ++end;
    if (end - start > 1) runs.push_back({start, end});
  }
  if (runs.size() < 2) threads = 1;
  std::vector<AlikeNames> found(threads);
  ShareWork(threads, [&](unsigned part) {
    for (size_t run = runs.size() * part / threads; run < runs.size() * (part + 1) / threads; ++run) {
      if (!stopper.Step(part == 0)) return;
      const Keyed* first = keyed.data() + runs[run].first;
      AddGroups(
          nameOf, ownScript, [first](size_t m) { return first[m].Index; }, runs[run].second - runs[run].first,
          found[part], stopper, part == 0);
    }
  });
  if (!stopper.Step(true)) return {};
  alike = std::move(found[0]);
  for (unsigned part = 1; part < threads; ++part) alike.merge(found[part]);
  return alike;
}

}  // namespace

AlikeNames FindAlikeNames(const NameOfEntry& nameOf, int count, const std::function<bool()>& goOn) {
  Stopper stopper{goOn};
  try {
    return Find(nameOf, count, stopper);
  } catch (const std::bad_alloc&) {
    // Without the memory to look, every name keeps the plain cut.
    return {};
  }
}

AlikeNames FindAlikeNames(const std::vector<DirEntry>& entries, int count) {
  return FindAlikeNames([&entries](uint32_t index) { return std::string_view(entries[index].Name); }, count);
}

AlikeNames FindAlikeNames(const EntryStore& store, int count, const std::function<bool()>& goOn) {
  return FindAlikeNames([&store](uint32_t index) { return NameOf(store, store.Records[index]); }, count,
                        goOn);
}
