// The structure pass's second step: both region table copies, and the
// regions the one a reader goes by lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vhdx/header_section.h"
#include "vhdx/header_section_records.h"
#include "vhdx/structure_finding.h"
#include "vhdx_inspect/structure.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::detail::vhdx {

// One entry of the region table copy the pass goes by.
struct RegionEntry {
  Guid guid;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t required = 0;
};

// The regions of that copy, each GUID once, in table order.
struct Regions {
  std::vector<RegionEntry> all;
  std::optional<RegionEntry> bat;
  std::optional<RegionEntry> metadata;
};

// The place a region's GUID names.
Place RegionPlace(const Guid& guid);

// Fills the record's region table copies and the regions of `vhdx` (every
// entry of the copy a reader goes by, in table order), and adds the
// findings.
Regions CheckRegionTables(std::span<const std::byte, kExaminedHeaderSectionSize> section,
                          const SectionChecksums& checksums, vhdx_inspect::StructureRecord& record,
                          vhdx_inspect::VhdxRecord& vhdx, std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
