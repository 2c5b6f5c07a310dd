/*
 * StructurePass orders the structure checks over one VHDX image. TakeHeaderSection must come
 * first, while the header stage holds the section's bytes, and it does nothing unless the file
 * identifier's signature matches. It runs the header and region-table steps into facts_. Finish
 * then moves those facts into its own list and runs the places, metadata, BAT, log and truncation
 * steps in that order. It fills the inspection's structure, BAT and VHDX facts from the results.
 */
#include "vhdx/structure.h"

#include <string>
#include <utility>

#include "encoding/utf16.h"
#include "vhdx/bat_step.h"
#include "vhdx/log_check.h"
#include "vhdx/metadata_step.h"
#include "vhdx/places_step.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

// The metadata region through the metadata stage's window, or a window of
// its own where that one does not cover it (whose failed read is then the
// pass's finding).
MetadataFacts CheckMetadataRegion(platform::File& file, std::uint64_t fileSize, const RegionEntry& place,
                                  RegionWindow* metadata, PieceArena& arena, std::vector<StructureFact>& facts) {
  // The stage's window is reused only when it covers the whole region length. Otherwise the pass
  // reads a window of its own at the region's offset, and that offset makes a failed read a
  // finding.
  if (metadata != nullptr && metadata->size() >= place.length)
    return CheckMetadataItems(*metadata, place.length, std::nullopt, facts);
  RegionWindow own =
      RegionWindow::ExaminedExtents(file, place.offset, place.length,
                                    {Check::kMetadataRegionSeek, Check::kMetadataRegionRead}, fileSize, false, arena);
  return CheckMetadataItems(own, place.length, place.offset, facts);
}

// The file identifier's creator: UTF-16LE text up to its first zero code
// unit, or all of its 512 bytes.
std::string Creator(std::span<const std::byte, kExaminedHeaderSectionSize> section) {
  const std::span<const std::byte> field = section.subspan(kCreatorOffset, kCreatorSize);
  std::size_t units = 0;
  // Stops at the first zero code unit or after kCreatorSize / 2 units. For example, "Hi" followed
  // by a zero unit gives 2 units, which is 4 bytes.
  while (units < kCreatorSize / 2 && (field[2 * units] != std::byte{0} || field[2 * units + 1] != std::byte{0})) {
    ++units;
  }
  return encoding::Utf16LeBytesToUtf8(field.first(2 * units));
}

// What the metadata gave, as facts of the VHDX.
void TakeMetadataFacts(MetadataFacts& items, vhdx_inspect::VhdxRecord& vhdx) {
  vhdx.type = items.type;
  vhdx.virtual_size = items.virtualDiskSize;
  vhdx.block_size = items.blockSize;
  vhdx.logical_sector_size = items.logicalSectorSize;
  vhdx.physical_sector_size = items.physicalSectorSize;
  vhdx.disk_id = items.diskId;
  // The items and the locator are moved out, so `items` must not be read after this.
  vhdx.metadata_items = std::move(items.items);
  vhdx.parent_locator = std::move(items.parentLocator);
}

}  // namespace

void StructurePass::TakeHeaderSection(std::span<const std::byte, kExaminedHeaderSectionSize> section,
                                      const SectionChecksums& checksums) {
  const auto identifier = encoding::LoadRecord<FILE_IDENTIFIER>(section.first<sizeof(FILE_IDENTIFIER)>());
  // With a foreign signature, started_ stays false and Finish returns nothing.
  if (identifier.Signature != kVhdxSignature && identifier.Signature != kVhdxAlternativeSignature) return;
  started_ = true;
  vhdx_.creator = Creator(section);
  log_ = CheckHeaders(section, checksums, record_, vhdx_, facts_);
  // The region tables follow the headers, and both append their findings to facts_ in that order.
  regions_ = CheckRegionTables(section, checksums, record_, vhdx_, facts_);
}

std::vector<StructureFact> StructurePass::Finish(platform::File& file, std::uint64_t fileSize, RegionWindow* metadata,
                                                 PieceArena& arena, vhdx_inspect::Inspection& inspection) {
  if (!started_) return {};
  record_.file_size = fileSize;
  std::vector<StructureFact> facts = std::move(facts_);

  // The places come before the BAT, which names the place each block lies on.
  const std::vector<PlaceExtent> places = CheckPlaces(log_, regions_, facts);

  MetadataFacts items;
  if (regions_.metadata) items = CheckMetadataRegion(file, fileSize, *regions_.metadata, metadata, arena, facts);
  record_.has_parent = items.hasParent;

  PresentBlocks blocks;
  // The BAT is checked only with a BAT region and a geometry from the metadata. Otherwise blocks
  // stays all zero, and truncation weighs the places alone.
  const std::optional<Geometry> geometry = GeometryOf(items);
  if (regions_.bat && geometry) {
    vhdx_inspect::BatRecord bat;
    blocks = CheckBat(file, fileSize, *regions_.bat, *geometry, items.hasParent, places, bat, facts);
    inspection.bat = std::move(bat);
  }

  // The log, when there are writes to replay and a reader could find it.
  if (log_.present) {
    if (log_.offset && log_.version == 0 && encoding::RangeFits(fileSize, *log_.offset, log_.length)) {
      CheckLog(file, fileSize, *log_.offset, log_.length, log_.guid, record_, facts);
    } else {
      record_.log_state = vhdx_inspect::LogState::kNotExamined;
    }
  }

  // Truncation runs last so it sees the block counts, and its finding still goes to the front.
  CheckTruncation(fileSize, places, blocks, facts);
  inspection.structure = record_;
  // This runs after record_ is copied into the inspection, and it moves the metadata values into
  // vhdx_ just before vhdx_ is moved out.
  TakeMetadataFacts(items, vhdx_);
  inspection.vhdx = std::move(vhdx_);
  return facts;
}

}  // namespace vhdx_inspect::detail::vhdx
