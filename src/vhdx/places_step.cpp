/*
 * Overlap and EndOf compare extents and cap their ends at 2^64 - 1 rather than overflow.
 * CheckPlaces gathers the log and the regions, reports the first pair that overlaps, then adds the
 * header section and returns every place sorted by offset. CheckTruncation takes that list with
 * the BAT's block counts and puts one finding for a short file ahead of every other finding.
 */
#include "vhdx/places_step.h"

#include <algorithm>
#include <utility>

#include "encoding/little_endian.h"

namespace vhdx_inspect::detail::vhdx {

using vhdx_inspect::Check;
using vhdx_inspect::Severity;

bool Overlap(std::uint64_t offset, std::uint64_t length, std::uint64_t otherOffset, std::uint64_t otherLength) {
  // An empty extent never overlaps anything, so a zero-length region is not a finding here.
  if (length == 0 || otherLength == 0) return false;
  // The extents are half-open, so [0, 10) and [10, 20) do not overlap because 10 < 10 fails.
  return offset < EndOf(otherOffset, otherLength) && otherOffset < EndOf(offset, length);
}

std::uint64_t EndOf(std::uint64_t offset, std::uint64_t length) {
  // For example, offset UINT64_MAX - 5 with length 10 gives UINT64_MAX.
  return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

std::vector<PlaceExtent> CheckPlaces(const LogPlace& log, const Regions& regions, std::vector<StructureFact>& facts) {
  std::vector<PlaceExtent> places;
  if (log.offset && log.length != 0) places.push_back({Place::kLog, *log.offset, log.length});
  for (const RegionEntry& region : regions.all)
    places.push_back({RegionPlace(region.guid), region.offset, region.length});
  bool overlapFound = false;
  // Pairs are tried in list order, with the log first, and the search ends at the first overlap.
  // The finding's offset is the later place's.
  for (std::size_t a = 0; a < places.size() && !overlapFound; ++a) {
    for (std::size_t b = a + 1; b < places.size() && !overlapFound; ++b) {
      if (!Overlap(places[a].offset, places[a].length, places[b].offset, places[b].length)) continue;
      overlapFound = true;
      StructureFact fact = Found(Check::kFileOverlap, Severity::kFailure, {.offset = places[b].offset});
      fact.place = places[a];
      fact.other_place = places[b];
      facts.push_back(std::move(fact));
    }
  }
  // The header section is added only after the overlap search, so it is never tested against the
  // others. stable_sort keeps list order among equal offsets, so a block maps to the place listed
  // earlier.
  places.insert(places.begin(), PlaceExtent{Place::kHeaderSection, 0, kHeaderSectionSize});
  std::stable_sort(places.begin(), places.end(),
                   [](const PlaceExtent& a, const PlaceExtent& b) { return a.offset < b.offset; });
  return places;
}

void CheckTruncation(std::uint64_t fileSize, const std::vector<PlaceExtent>& places, const PresentBlocks& blocks,
                     std::vector<StructureFact>& facts) {
  std::vector<Place> cut;
  // The expected size starts at the end of the last present block and grows with each place that
  // is cut.
  std::uint64_t neededEnd = blocks.end;
  for (const PlaceExtent& place : places) {
    if (place.length == 0 || encoding::RangeFits(fileSize, place.offset, place.length)) continue;
    cut.push_back(place.place);
    neededEnd = std::max(neededEnd, EndOf(place.offset, place.length));
  }
  if (cut.empty() && blocks.lost == 0) return;
  StructureFact fact =
      Found(Check::kFileTruncated, Severity::kFailure,
            {.index = blocks.first_lost, .offset = fileSize, .found = Signed(fileSize), .expected = Signed(neededEnd)});
  fact.cut = std::move(cut);
  fact.lost_blocks = blocks.lost;
  fact.present_blocks = blocks.present;
  // The finding goes to the front, ahead of every other.
  facts.insert(facts.begin(), std::move(fact));
}

}  // namespace vhdx_inspect::detail::vhdx
