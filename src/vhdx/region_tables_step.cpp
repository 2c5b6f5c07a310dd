/*
 * Takes both region table copies from the examined header section and rates each by its signature
 * and checksum. A checksum the header stage already computed is reused, and identical copies share
 * one. Damage to either copy is reported, then the first valid copy's entries are listed.
 * ListRegions turns each entry into a public RegionRecord and, for the first entry with each GUID,
 * into a RegionEntry the later steps use.
 */
#include "vhdx/region_tables_step.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "vhdx/checksum_field.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

using encoding::LoadRecord;
using vhdx_inspect::Check;
using vhdx_inspect::Severity;

// Region offsets and lengths must be whole multiples of this.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint32_t kMaxTableEntries = 2047;
constexpr std::size_t kTableOffsets[2] = {kRegionTable1Offset, kRegionTable2Offset};

// Each copy's damage, with the copy that cannot stand in for the other.
void CheckCopies(const bool (&valid)[2], bool same, std::vector<StructureFact>& facts) {
  // Copy 0 is the one a reader goes by, so its damage is a failure. When copy 0 is damaged, copy 1
  // is not reported on here at all.
  if (!valid[0]) {
    facts.push_back(
        Found(Check::kRegionTableCopyDamaged, Severity::kFailure, {.index = 0, .offset = kTableOffsets[0]}));
  }
  // With copy 0 sound, a damaged copy 1 or a copy 1 that differs is only a warning.
  if (valid[0] && !valid[1]) {
    facts.push_back(
        Found(Check::kRegionTableCopyDamaged, Severity::kWarning, {.index = 1, .offset = kTableOffsets[1]}));
  } else if (valid[0] && valid[1] && !same) {
    facts.push_back(
        Found(Check::kRegionTableCopiesDiffer, Severity::kWarning, {.index = 1, .offset = kTableOffsets[1]}));
  }
}

bool RegionPlaceFollowable(const RegionEntry& region) {
  // For example, offset 1 MiB with length 2 MiB passes, but offset 0 fails because it lies on the
  // header section.
  return region.offset % kMiB == 0 && region.length % kMiB == 0 && region.offset >= kHeaderSectionSize;
}

// The entries of the copy a reader goes by, each fault reported once, at the first entry
// that has it.
Regions ListRegions(std::span<const std::byte> table, std::uint32_t count,
                    std::vector<vhdx_inspect::RegionRecord>& listed, std::vector<StructureFact>& facts) {
  Regions regions;
  regions.all.reserve(count);
  listed.reserve(count);
  OncePerCheck once;
  for (std::uint32_t i = 0; i < count; ++i) {
    // 16 + 2047 * 32 bytes fit in the 64 KiB of the table.
    const auto entry = *LoadRecord<REGION_TABLE_ENTRY>(table, 16 + std::uint64_t{i} * sizeof(REGION_TABLE_ENTRY));
    const RegionEntry region{entry.Guid, entry.FileOffset.value(), entry.Length.value(), entry.Required.value()};
    const bool known = region.guid == BatRegionGuid || region.guid == MetadataRegionGuid;
    vhdx_inspect::RegionRecord& record = listed.emplace_back();
    record.guid = vhdx_inspect::Guid{region.guid.bytes};
    if (known) record.name = std::string(region.guid == BatRegionGuid ? kBatRegionName : kMetadataRegionName);
    record.offset = region.offset;
    record.length = region.length;
    record.required = (region.required & kRegionIsRequired) != 0;
    // Only first occurrences are in regions.all, so this asks whether an earlier entry had the
    // same GUID.
    const bool repeated = std::any_of(regions.all.begin(), regions.all.end(),
                                      [&](const RegionEntry& r) { return r.guid == region.guid; });
    const PlaceExtent extent{RegionPlace(region.guid), region.offset, region.length};
    if (repeated && once.First(Check::kRegionTableDuplicateRegion)) {
      StructureFact fact =
          Found(Check::kRegionTableDuplicateRegion, Severity::kFailure, {.index = i, .offset = region.offset});
      fact.place = extent;
      facts.push_back(std::move(fact));
    }
    if (!RegionPlaceFollowable(region) && once.First(Check::kRegionTableRegionPlace)) {
      StructureFact fact =
          Found(Check::kRegionTableRegionPlace, Severity::kFailure, {.index = i, .offset = region.offset});
      fact.place = extent;
      facts.push_back(std::move(fact));
    }
    // Only unknown regions are checked for the required bit; whether the BAT or metadata is marked
    // required is not checked here.
    if (!known && (region.required & kRegionIsRequired) != 0 && once.First(Check::kRegionTableUnknownRequired)) {
      facts.push_back(
          Found(Check::kRegionTableUnknownRequired, Severity::kFailure, {.index = i, .offset = region.offset}));
    }
    // A repeated entry stays in the public list but not in regions, so bat and metadata keep the
    // first entry with their GUID.
    if (repeated) continue;
    regions.all.push_back(region);
    if (region.guid == BatRegionGuid) regions.bat = region;
    if (region.guid == MetadataRegionGuid) regions.metadata = region;
  }
  return regions;
}

}  // namespace

Place RegionPlace(const Guid& guid) {
  if (guid == BatRegionGuid) return Place::kBatRegion;
  if (guid == MetadataRegionGuid) return Place::kMetadataRegion;
  return Place::kOtherRegion;
}

Regions CheckRegionTables(std::span<const std::byte, kExaminedHeaderSectionSize> section,
                          const SectionChecksums& checksums, vhdx_inspect::StructureRecord& record,
                          vhdx_inspect::VhdxRecord& vhdx, std::vector<StructureFact>& facts) {
  bool valid[2];
  std::span<const std::byte> tables[2];
  for (std::size_t i = 0; i < 2; ++i) tables[i] = section.subspan(kTableOffsets[i], kRegionTableSize);
  // Identical copies share one checksum, and one the header stage computed
  // is not computed again: for a sound image no 64 KiB CRC-32C here at all
  // (each costs 210,000 instructions, callgrind).
  const bool same = std::memcmp(tables[0].data(), tables[1].data(), kRegionTableSize) == 0;
  std::array<std::optional<bool>, 2> stage = checksums.region_table;
  // When the copies are identical and the stage has no result for copy 0, copy 1's result stands
  // for both.
  if (same && !stage[0]) stage[0] = stage[1];
  for (std::size_t i = 0; i < 2; ++i) {
    const auto header = *LoadRecord<REGION_TABLE_HEADER>(tables[i]);
    vhdx_inspect::RegionTableCopyRecord& copy = record.region_tables[i];
    copy.offset = kTableOffsets[i];
    copy.signature_valid = header.Signature == kRegionTableSignature;
    // The order is the stage's result, then copy 0's result when the copies are identical, then a
    // fresh CRC. For example, with stage {none, true} and identical copies, both copies read true
    // and no checksum is computed.
    copy.checksum_valid = stage[i]         ? *stage[i]
                          : i == 1 && same ? record.region_tables[0].checksum_valid
                                           : ChecksumMatches(tables[i]);
    copy.entry_count = header.EntryCount.value();
    valid[i] = copy.signature_valid && copy.checksum_valid;
  }
  // Copy 0 is trivially the same as itself.
  record.region_tables[0].same_as_copy_1 = true;
  record.region_tables[1].same_as_copy_1 = same;
  CheckCopies(valid, same, facts);
  // With both copies damaged, no regions are returned, so the BAT and metadata steps do not run
  // and no missing-region findings are added.
  if (!valid[0] && !valid[1]) return {};
  const std::size_t used = valid[0] ? 0 : 1;

  const std::uint32_t count = record.region_tables[used].entry_count;
  // A count over the limit stops the listing, so there are no regions and no missing-region
  // findings.
  if (count > kMaxTableEntries) {
    facts.push_back(
        Found(Check::kRegionTableEntryLimit, Severity::kFailure,
              {.index = used, .offset = kTableOffsets[used], .found = count, .expected = kMaxTableEntries}));
    return {};
  }
  Regions regions = ListRegions(tables[used], count, vhdx.regions, facts);
  // The BAT and metadata regions are each reported when absent, with a zero extent, since they
  // have no place.
  for (const auto& [present, place] : {std::pair{regions.bat.has_value(), Place::kBatRegion},
                                       std::pair{regions.metadata.has_value(), Place::kMetadataRegion}}) {
    if (present) continue;
    StructureFact fact = Found(Check::kRegionTableMissingRegion, Severity::kFailure, {.index = used});
    fact.place = PlaceExtent{place, 0, 0};
    facts.push_back(std::move(fact));
  }
  return regions;
}

}  // namespace vhdx_inspect::detail::vhdx
