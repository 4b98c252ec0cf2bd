// Names of one listing that the name column's middle cut would show alike,
// found once per reading, with how far they agree (AlikeSpan): what the cuts
// of the name column, the Last Tagged line and the whole-name row need to
// keep them apart (picker/display_name.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "picker/display_name.h"
#include "picker/picker_state.h"

// The names among entries 1 to count that read alike in the name column
// (their default cut, or a name that reads so itself), grouped by that
// text: for each group, the shown characters all of its names share at
// their start and at their end (AlikeSpan). Names in the 8.3 shape never
// take part. For a small group whose parts may be too wide, each name's closest
// neighbours too (ClosestAlikeKey). goOn is asked on the calling thread
// every few thousand names; once it says false the search ends with none
// found. None either when there is no memory for the search.
// The name of entry index (0 to count - 1), kept until the search ends.
using NameOfEntry = std::function<std::string_view(uint32_t index)>;
AlikeNames FindAlikeNames(const NameOfEntry& nameOf, int count, const std::function<bool()>& goOn = {});
AlikeNames FindAlikeNames(const std::vector<DirEntry>& entries, int count);
AlikeNames FindAlikeNames(const EntryStore& store, int count, const std::function<bool()>& goOn = {});
