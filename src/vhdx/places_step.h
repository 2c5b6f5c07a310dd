// The structure pass's places: the log and the regions lie apart from each
// other, and the file reaches past everything that must lie in it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vhdx/headers_step.h"
#include "vhdx/region_tables_step.h"
#include "vhdx/structure_finding.h"

namespace vhdx_inspect::detail::vhdx {

// [offset, offset + length) against [otherOffset, otherOffset + otherLength),
// without overflow: lengths that reach past 2^64 are cut there.
bool Overlap(std::uint64_t offset, std::uint64_t length, std::uint64_t otherOffset, std::uint64_t otherLength);

// offset + length, or 2^64 - 1 where that would reach past it.
std::uint64_t EndOf(std::uint64_t offset, std::uint64_t length);

// The log (where the header places it readably and with a length) and the
// regions, in table order; the first two that overlap are a finding. Then
// the same places with the header section, in file order: a block names the
// first place it lies on in that order.
std::vector<PlaceExtent> CheckPlaces(const LogPlace& log, const Regions& regions, std::vector<StructureFact>& facts);

// The blocks that the BAT locates: how many are present and how many of
// them lie past the file's end (the first of those by its entry), and the
// end of the last.
struct PresentBlocks {
  std::uint64_t present = 0;
  std::uint64_t lost = 0;
  std::optional<std::uint64_t> first_lost;
  std::uint64_t end = 0;
};

// A file shorter than its places or blocks: the finding goes first, before
// every other.
void CheckTruncation(std::uint64_t fileSize, const std::vector<PlaceExtent>& places, const PresentBlocks& blocks,
                     std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
