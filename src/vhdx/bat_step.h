// The structure pass's BAT step: the BAT's geometry from the metadata, the
// entries the virtual size needs read in windows of at most kBatWindowBytes,
// each entry's state against its kind, and where the present blocks lie
// against the places and each other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "vhdx/metadata_step.h"
#include "vhdx/places_step.h"
#include "vhdx/region_tables_step.h"
#include "vhdx/structure_finding.h"
#include "vhdx_inspect/structure.h"

namespace vhdx_inspect::detail::vhdx {

inline constexpr std::uint32_t kBatWindowBytes = 1048576;

// The BAT's geometry: none unless the metadata gave a usable block size,
// virtual disk size and logical sector size.
struct Geometry {
  std::uint64_t chunkRatio;
  std::uint64_t payloadBlocks;
  std::uint64_t entries;
  std::uint32_t blockSize;
};
std::optional<Geometry> GeometryOf(const MetadataFacts& facts);

// Fills `bat` and adds the findings; `places` in file order.
PresentBlocks CheckBat(platform::File& file, std::uint64_t fileSize, const RegionEntry& region,
                       const Geometry& geometry, bool hasParent, const std::vector<PlaceExtent>& places,
                       vhdx_inspect::BatRecord& bat, std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
