/*
 * Collects the places an image's maps draw from whichever parts of its inspection are present.
 * File places come first: headers, region tables, log, regions, the plugin's partition area and
 * trailer, and the present blocks. The virtual disk's sizes, GPT places and partitions follow.
 * Where two parts give the same place, the one assigned later wins. Offsets read from the image
 * are kept in range: sums saturate at the largest value, and places before offset 0 are pinned
 * there and flagged.
 */
#include "views/html/map_facts.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "vhdx_inspect/layout.h"

namespace vhdx_inspect::views::html {
namespace {

// offset + length, or the largest offset when the sum does not fit.
std::uint64_t SaturatedSum(std::uint64_t offset, std::uint64_t length) {
  // For example, offset 2^64−10 with length 20 yields 2^64−1 instead of wrapping to 9.
  return length > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                     : offset + length;
}

// The place `delta` bytes (which may be negative) after `base`, `length`
// bytes long (none when negative).
Place PlaceAfter(std::uint64_t base, std::int64_t delta, std::int64_t length) {
  Place place;
  // A negative length gives an empty place at the computed offset.
  place.length = length < 0 ? 0 : static_cast<std::uint64_t>(length);
  if (delta >= 0) {
    place.offset = SaturatedSum(base, static_cast<std::uint64_t>(delta));
  } else {
    // -(delta + 1) + 1: the magnitude without overflowing at INT64_MIN.
    const std::uint64_t back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
    place.beforeStart = back > base;
    place.offset = place.beforeStart ? 0 : base - back;
  }
  return place;
}

// The present blocks' extents, joined into at most kMostExtentGroups groups
// of neighbours.
std::vector<Place> GroupedExtents(const std::vector<ExtentRecord>& extents) {
  std::vector<Place> groups;
  // Sixteen extents or fewer are kept one by one, unjoined.
  if (extents.size() <= kMostExtentGroups) {
    for (const ExtentRecord& extent : extents) groups.push_back({extent.offset, extent.length, false});
    return groups;
  }
  groups.reserve(kMostExtentGroups);
  for (std::size_t group = 0; group < kMostExtentGroups; ++group) {
    // Group g spans indices [g·n/16, (g+1)·n/16 − 1]. Since n > 16, each group is non-empty and
    // each extent falls in exactly one group. For example, with n = 40, group 0 holds extents 0–1
    // and group 1 holds extents 2–4.
    const std::size_t first = group * extents.size() / kMostExtentGroups;
    const std::size_t last = (group + 1) * extents.size() / kMostExtentGroups - 1;
    const std::uint64_t end = SaturatedSum(extents[last].offset, extents[last].length);
    // Each group runs from its first extent's start to its last extent's end, so gaps between
    // joined extents are drawn as part of it. If the last extent ends before the first one starts,
    // the length is 0 instead of wrapping.
    groups.push_back({extents[first].offset, end - std::min(end, extents[first].offset), false});
  }
  return groups;
}

GptPlace GptPlaceOf(const GptRecord& gpt) {
  GptPlace place;
  place.headerLba = gpt.my_lba;
  place.entriesLba = gpt.partition_entry_lba;
  // Both 32-bit fields: the product fits.
  place.entriesBytes = std::uint64_t{gpt.number_of_partition_entries} * gpt.size_of_partition_entry;
  return place;
}

std::vector<Partition> PartitionsOf(const GptRecord& gpt) {
  std::vector<Partition> partitions;
  partitions.reserve(gpt.entries.size());
  for (const GptEntryRecord& entry : gpt.entries) {
    // Each entry the record holds becomes one Partition, in the record's order.
    partitions.push_back({entry.name, std::string(entry.type_name), entry.first_lba, entry.last_lba});
  }
  return partitions;
}

// The regions the region table lists: the BAT and metadata regions by
// their names, every other region by its GUID.
void AddRegions(const VhdxRecord& vhdx, MapFacts& facts) {
  for (const RegionRecord& region : vhdx.regions) {
    const Place place{region.offset, region.length, false};
    // A region without a name becomes the empty string and goes to otherRegions under its GUID.
    const std::string name = region.name.value_or("");
    if (name == "bat") {
      // Only the first region named bat is kept. A later duplicate is dropped and not listed among
      // the other regions.
      if (!facts.batRegion) facts.batRegion = place;
    } else if (name == "metadata") {
      if (!facts.metadataRegion) facts.metadataRegion = place;
    } else {
      facts.otherRegions.push_back({FormatGuid(region.guid), place});
    }
  }
}

void AddFilePlaces(const Inspection& inspection, MapFacts& facts) {
  if (inspection.structure) {
    const StructureRecord& structure = *inspection.structure;
    facts.fileSize = structure.file_size;
    for (const HeaderCopyRecord& copy : structure.headers) {
      // Each header copy is given the format's fixed header length from the layout constants.
      facts.headers.push_back({copy.offset, layout::kHeaderCopyLength, false});
    }
    for (const RegionTableCopyRecord& copy : structure.region_tables) {
      facts.regionTables.push_back({copy.offset, layout::kRegionTableCopyLength, false});
    }
    // The structure pass's log place is used whenever that pass ran. The header is only consulted
    // without it.
    facts.log = Place{structure.log_offset, structure.log_length, false};
  } else if (inspection.header) {
    facts.log = Place{inspection.header->log_offset, inspection.header->log_length, false};
  }
  if (inspection.vhdx) AddRegions(*inspection.vhdx, facts);
  if (inspection.regions) {
    // The plugin's stages' reading of the regions, where they got to it.
    const RegionsRecord& regions = *inspection.regions;
    // These assignments overwrite any BAT or metadata place that AddRegions set from the region
    // table.
    facts.batRegion = Place{regions.bat_offset, regions.bat_length, false};
    facts.metadataRegion = Place{regions.metadata_offset, regions.metadata_length, false};
    if (inspection.partition_area) {
      const PartitionAreaRecord& area = *inspection.partition_area;
      // The partition area starts at the data area's start. The trailer's offset is relative to
      // the data area and may be negative, which flags it as lying before the file's start.
      facts.partitionArea = PlaceAfter(regions.data_area_offset, 0, area.mbr_gpt_size);
      facts.gptTrailer = PlaceAfter(regions.data_area_offset, area.gpt_trailer_offset, area.gpt_trailer_length);
    }
  }
  if (inspection.bat) {
    facts.presentBlocksComplete = inspection.bat->present_blocks_complete;
    // The count is taken before grouping, so it still counts every extent after they are joined
    // into at most 16 groups.
    facts.presentExtents = inspection.bat->present_blocks.size();
    facts.presentBlocks = GroupedExtents(inspection.bat->present_blocks);
    facts.sectorBitmaps = GroupedExtents(inspection.bat->sector_bitmap_blocks);
  }
}

}  // namespace

MapFacts MapFactsOf(const Inspection& inspection) {
  MapFacts facts;
  AddFilePlaces(inspection, facts);
  if (inspection.metadata) {
    facts.diskSize = inspection.metadata->virtual_disk_size;
    facts.sectorSize = inspection.metadata->logical_sector_size;
  }
  if (inspection.primary_gpt) {
    facts.primaryGpt = GptPlaceOf(*inspection.primary_gpt);
    facts.partitions = PartitionsOf(*inspection.primary_gpt);
  }
  if (inspection.backup_gpt) {
    facts.backupGpt = GptPlaceOf(*inspection.backup_gpt);
    // The backup GPT's entries become the partitions only when there is no primary GPT.
    if (!inspection.primary_gpt) facts.partitions = PartitionsOf(*inspection.backup_gpt);
  }
  return facts;
}

}  // namespace vhdx_inspect::views::html
