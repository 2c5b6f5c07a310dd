// The structure pass's metadata step: the metadata table, where each item
// lies, the standard items by their GUID (metadata_records.h), and each
// standard item's value, by one function per item. A read that fails leaves
// the rest unchecked; it is a finding where the step reads through a window
// of the pass's own (the plugin's checks report those of their window).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vhdx/region_window.h"
#include "vhdx/structure_finding.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::detail::vhdx {

// What the pass takes from the standard items' values: each is set where
// its value is one the format allows.
struct MetadataFacts {
  std::optional<std::uint32_t> blockSize;
  std::optional<std::uint64_t> virtualDiskSize;
  std::optional<std::uint32_t> logicalSectorSize;
  std::optional<std::uint32_t> physicalSectorSize;
  // The Page 83 data, which may hold any 16 bytes.
  std::optional<vhdx_inspect::Guid> diskId;
  // From the file parameters' flags, where no reserved bit is set.
  std::optional<vhdx_inspect::DiskType> type;
  bool hasParent = false;
  // Every entry of the table, in table order.
  std::vector<vhdx_inspect::MetadataItemRecord> items;
  // The parent locator item's value, where the item is usable and holds its
  // header (with or without HasParent).
  std::optional<vhdx_inspect::ParentLocatorRecord> parentLocator;
};

// The metadata region of `regionLength` bytes through `region`. `ownAt`: the
// region's file offset when `region` is a window of the pass's own, whose
// failed read is a finding; none for the metadata stage's window.
MetadataFacts CheckMetadataItems(RegionWindow& region, std::uint32_t regionLength, std::optional<std::uint64_t> ownAt,
                                 std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
