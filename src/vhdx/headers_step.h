// The structure pass's first step: both header copies, which one a reader
// takes, and what the current one says of the log.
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

// The log as the current header places it.
struct LogPlace {
  // None when its place is not one a reader can follow (or no header is
  // valid).
  std::optional<std::uint64_t> offset;
  std::uint32_t length = 0;
  // Its LogGuid is set: there are writes to replay.
  bool present = false;
  Guid guid{};
  std::uint16_t version = 0;
};

// Fills the record's header copies and log place and state, and the write
// GUIDs of the current header in `vhdx`, and adds the findings.
LogPlace CheckHeaders(std::span<const std::byte, kExaminedHeaderSectionSize> section, const SectionChecksums& checksums,
                      vhdx_inspect::StructureRecord& record, vhdx_inspect::VhdxRecord& vhdx,
                      std::vector<StructureFact>& facts);

}  // namespace vhdx_inspect::detail::vhdx
