// What a step of the structure pass found, before it is put in words: the
// public finding's check, severity and numbers, and the few more facts its
// sentence names (src/inspect/structure_descriptions.cpp makes the sentence).
// A step states a finding in one line:
//
//   facts.push_back(Found(Check::kHeaderVersion, Severity::kFailure, {.index = 1, .found = 2, .expected = 1}));
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "vhdx/metadata_records.h"
#include "vhdx_inspect/structure.h"

namespace vhdx_inspect::detail::vhdx {

// A place in the file that a finding names.
enum class Place {
  kHeaderSection,
  kLog,
  kBatRegion,
  kMetadataRegion,
  // A region the format does not know.
  kOtherRegion,
  // A block that an earlier BAT entry locates.
  kEarlierBlock,
};

// A place and its extent.
struct PlaceExtent {
  Place place = Place::kHeaderSection;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The public finding's numbers.
struct FindingNumbers {
  std::optional<std::uint64_t> index = std::nullopt;
  std::optional<std::uint64_t> offset = std::nullopt;
  std::optional<std::int64_t> found = std::nullopt;
  std::optional<std::int64_t> expected = std::nullopt;
};

struct StructureFact {
  // Its description is left empty.
  vhdx_inspect::StructureFinding finding;
  // The place it concerns (a region table entry's region, a region that is
  // missing, the first of two places that overlap) and the place set
  // against it (the second of two that overlap, what a BAT block lies on).
  std::optional<PlaceExtent> place;
  std::optional<PlaceExtent> other_place;
  // The metadata item it concerns, where it is a standard one.
  std::optional<StandardItem> item;
  // The entry it is set against: the earlier of two metadata items that
  // overlap.
  std::optional<std::uint64_t> other_index;
  // Of a metadata item: its length, and whether that is too short for its
  // value. Of the metadata table: whether its signature is wrong.
  std::uint64_t length = 0;
  bool too_short = false;
  bool no_signature = false;
  // Of a BAT entry: whether it is a sector bitmap entry, its whole value,
  // and how many entries in all had the same fault.
  bool sector_bitmap = false;
  std::uint64_t entry_value = 0;
  std::uint64_t in_all = 1;
  // Of a parent locator entry: whether the finding concerns its value
  // rather than its key, and the key, where the sentence names it (one of
  // the format's own, never text of any length from the image).
  bool locator_value = false;
  std::string key;
  // Of a read that failed: the system's status; none when the file ended
  // early.
  std::optional<platform::ErrorCode> status;
  // Of a file cut short: the places that lie past its end, in file order,
  // and the present blocks past its end of all those present.
  std::vector<Place> cut;
  std::uint64_t lost_blocks = 0;
  std::uint64_t present_blocks = 0;
};

inline StructureFact Found(vhdx_inspect::Check check, vhdx_inspect::Severity severity, FindingNumbers numbers = {}) {
  StructureFact fact;
  fact.finding.check = check;
  fact.finding.severity = severity;
  fact.finding.index = numbers.index;
  fact.finding.offset = numbers.offset;
  fact.finding.found = numbers.found;
  fact.finding.expected = numbers.expected;
  return fact;
}

// Each check reported once, at its first occurrence.
class OncePerCheck {
 public:
  bool First(vhdx_inspect::Check check) {
    if (std::find(seen_.begin(), seen_.end(), check) != seen_.end()) return false;
    seen_.push_back(check);
    return true;
  }

 private:
  std::vector<vhdx_inspect::Check> seen_;
};

inline std::int64_t Signed(std::uint64_t value) { return static_cast<std::int64_t>(value); }

}  // namespace vhdx_inspect::detail::vhdx
