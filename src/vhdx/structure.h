// The structure pass: the VHDX container's own structures, checked as the
// published format states them, after the plugin's checks and whatever they
// found. It takes the header section's bytes while the header stage holds
// them (no read of its own for them), the metadata region through the
// metadata stage's window where that one lies at the same place, and reads
// the BAT itself, in windows of at most kBatWindowBytes, and the log when
// its LogGuid is set (log_check.h).
//
// The pass only orders its steps, each a unit of its own: the headers
// (headers_step.h), the region tables (region_tables_step.h), the places
// (places_step.h), the metadata items (metadata_step.h), the BAT
// (bat_step.h) and the log (log_check.h). Each step states what it found as
// facts (structure_finding.h); their sentences are made apart from them
// (src/inspect/structure_descriptions.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/file.h"
#include "vhdx/header_section.h"
#include "vhdx/header_section_records.h"
#include "vhdx/headers_step.h"
#include "vhdx/piece_arena.h"
#include "vhdx/region_tables_step.h"
#include "vhdx/region_window.h"
#include "vhdx/structure_finding.h"
#include "vhdx_inspect/inspection.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::detail::vhdx {

class StructurePass {
 public:
  // Whether the header section's bytes were taken: the file identifier's
  // signature is VHDX's and the section was read. Nothing else runs unless
  // they were.
  bool started() const { return started_; }

  // Takes the examined part of the header section (both headers and both
  // region table copies), as the header stage fetched it, with the
  // checksums the stage computed.
  void TakeHeaderSection(std::span<const std::byte, kExaminedHeaderSectionSize> section,
                         const SectionChecksums& checksums);

  // The metadata region's place in the region table copy the pass goes by.
  std::optional<RegionEntry> MetadataRegion() const { return regions_.metadata; }

  // Checks the rest, fills the structure facts of `inspection` and the
  // facts of the VHDX (inspection.vhdx), and returns
  // what was found, in order, without sentences. `metadata`: a window over
  // the metadata region at its place, or null; then one is made over
  // `arena`.
  std::vector<StructureFact> Finish(platform::File& file, std::uint64_t fileSize, RegionWindow* metadata,
                                    PieceArena& arena, vhdx_inspect::Inspection& inspection);

 private:
  bool started_ = false;
  vhdx_inspect::StructureRecord record_;
  vhdx_inspect::VhdxRecord vhdx_;
  LogPlace log_;
  Regions regions_;
  std::vector<StructureFact> facts_;
};

}  // namespace vhdx_inspect::detail::vhdx
