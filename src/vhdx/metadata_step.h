// The structure pass's metadata step: the metadata table, where each item
// lies, the standard items by their GUID (metadata_records.h), and each
// standard item's value, by one function per item. A read that fails leaves
// the rest unchecked (the plugin's checks report such reads).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vhdx/region_window.h"
#include "vhdx/structure_finding.h"

namespace vhdx_inspect::detail::vhdx {

// What the pass takes from the standard items' values: each is set where
// its value is one the format allows.
struct MetadataFacts {
  std::optional<std::uint32_t> blockSize;
  std::optional<std::uint64_t> virtualDiskSize;
  std::optional<std::uint32_t> logicalSectorSize;
  bool hasParent = false;
};

// The metadata region of `regionLength` bytes through `region`.
MetadataFacts CheckMetadataItems(RegionWindow& region, std::uint32_t regionLength, std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
