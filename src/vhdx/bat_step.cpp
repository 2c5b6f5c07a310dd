#include "vhdx/bat_step.h"

#include <algorithm>
#include <utility>

#include "encoding/little_endian.h"
#include "vhdx/bat_entries.h"
#include "vhdx/bat_records.h"
#include "vhdx/file_unit_map.h"
#include "vhdx/window_reader.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

using encoding::LoadRecord;
using encoding::RangeFits;
using vhdx_inspect::Check;
using vhdx_inspect::Severity;

constexpr std::uint64_t kSectorBitmapBlock = 1048576;

// The first finding of each kind among the entries, and how many entries in
// all had it.
struct FirstOfMany {
  std::optional<StructureFact> fact;
  std::uint64_t count = 0;

  // True for the first entry.
  bool Count() { return count++ == 0; }
  void AddTo(std::vector<StructureFact>& facts) {
    if (!fact) return;
    fact->in_all = count;
    facts.push_back(std::move(*fact));
  }
};

// The first place in file order that [offset, offset + length) lies on.
std::optional<PlaceExtent> PlaceUnder(std::uint64_t offset, std::uint64_t length,
                                      const std::vector<PlaceExtent>& places) {
  for (const PlaceExtent& place : places) {
    if (Overlap(offset, length, place.offset, place.length)) return place;
  }
  return std::nullopt;
}

class EntryChecks {
 public:
  EntryChecks(std::uint64_t fileSize, const Geometry& geometry, bool hasParent, const std::vector<PlaceExtent>& places)
      : fileSize_(fileSize), geometry_(geometry), hasParent_(hasParent), places_(places), units_(fileSize) {}

  void Take(std::uint64_t index, std::uint64_t entry, vhdx_inspect::BatRecord& bat) {
    const bool bitmap = (index + 1) % (geometry_.chunkRatio + 1) == 0;
    const SortedEntry sorted = SortEntry(entry, bitmap, hasParent_);
    CountState(bat, sorted.state, bitmap);
    if (!sorted.allowed && state_.Count()) {
      state_.fact =
          Found(Check::kBatState, Severity::kFailure, {.index = index, .offset = sorted.offset, .found = sorted.state});
      state_.fact->sector_bitmap = bitmap;
    }
    if (sorted.reserved_bits && reserved_.Count()) {
      reserved_.fact = Found(Check::kBatReservedBits, Severity::kFailure, {.index = index, .offset = sorted.offset});
      reserved_.fact->entry_value = entry;
    }
    // A state the kind may not take is reported as such, not placed.
    if (sorted.present) Locate(index, sorted, bitmap);
    ChunkNeedsBitmap(index, sorted, bitmap);
  }

  void AddFindings(std::vector<StructureFact>& facts) {
    state_.AddTo(facts);
    reserved_.AddTo(facts);
    bitmap_.AddTo(facts);
    overlap_.AddTo(facts);
  }

  const PresentBlocks& blocks() const { return blocks_; }
  const FileUnitMap& units() const { return units_; }

  // The sector bitmap blocks inside the file, in file order, adjacent ones
  // joined; false when there were more runs than `most`.
  bool BitmapRuns(std::vector<vhdx_inspect::ExtentRecord>& runs, std::size_t most) {
    std::sort(bitmaps_.begin(), bitmaps_.end());
    for (const std::uint64_t offset : bitmaps_) {
      if (!runs.empty() && runs.back().offset + runs.back().length == offset) {
        runs.back().length += kSectorBitmapBlock;
      } else if (!runs.empty() && offset < runs.back().offset + runs.back().length) {
        continue;  // one block named twice: an overlap, found as such
      } else if (runs.size() == most) {
        return false;
      } else {
        runs.push_back({offset, kSectorBitmapBlock});
      }
    }
    return true;
  }

 private:
  // A partially present block's sectors that the disk does not hold are its
  // parent's, as the sector bitmap block of its chunk tells: that chunk's
  // sector bitmap entry, after its payload entries, must be present.
  void ChunkNeedsBitmap(std::uint64_t index, const SortedEntry& sorted, bool bitmap) {
    if (!bitmap) {
      if (sorted.present && sorted.state == kBatPartiallyPresent) {
        if (partial_ == 0) firstPartial_ = index;
        ++partial_;
      }
      return;
    }
    if (partial_ != 0 && sorted.state != kBatFullyPresent) {
      if (bitmap_.count == 0) {
        bitmap_.fact = Found(Check::kBatSectorBitmapMissing, Severity::kFailure,
                             {.index = firstPartial_, .found = sorted.state, .expected = kBatFullyPresent});
        bitmap_.fact->other_index = index;
      }
      bitmap_.count += partial_;
    }
    partial_ = 0;
  }

  void Locate(std::uint64_t index, const SortedEntry& sorted, bool bitmap) {
    ++blocks_.present;
    const std::uint64_t length = bitmap ? kSectorBitmapBlock : geometry_.blockSize;
    blocks_.end = std::max(blocks_.end, EndOf(sorted.offset, length));
    std::optional<PlaceExtent> on = PlaceUnder(sorted.offset, length, places_);
    if (!RangeFits(fileSize_, sorted.offset, length)) {
      if (blocks_.lost++ == 0) blocks_.first_lost = index;
    } else {
      // One sector bitmap per chunk (4 GiB of the virtual size at least):
      // at most 16,384 of them.
      if (bitmap) bitmaps_.push_back(sorted.offset);
      if (units_.Mark(sorted.offset, length) && !on) on = PlaceExtent{Place::kEarlierBlock, sorted.offset, length};
    }
    if (on && overlap_.Count()) {
      overlap_.fact = Found(Check::kBatBlockOverlap, Severity::kFailure,
                            {.index = index, .offset = sorted.offset, .found = sorted.state});
      overlap_.fact->sector_bitmap = bitmap;
      overlap_.fact->other_place = on;
    }
  }

  std::uint64_t fileSize_;
  const Geometry& geometry_;
  bool hasParent_;
  const std::vector<PlaceExtent>& places_;
  FileUnitMap units_;
  PresentBlocks blocks_;
  FirstOfMany state_, reserved_, overlap_, bitmap_;
  // The partially present blocks of the chunk so far, and the first of them.
  std::uint64_t partial_ = 0;
  std::uint64_t firstPartial_ = 0;
  // The file offsets of the present sector bitmap blocks inside the file.
  std::vector<std::uint64_t> bitmaps_;
};

}  // namespace

std::optional<Geometry> GeometryOf(const MetadataFacts& facts) {
  if (!facts.blockSize || !facts.virtualDiskSize || !facts.logicalSectorSize) return std::nullopt;
  Geometry g;
  g.blockSize = *facts.blockSize;
  g.chunkRatio = (std::uint64_t{1} << 23) * *facts.logicalSectorSize / g.blockSize;
  g.payloadBlocks = (*facts.virtualDiskSize + g.blockSize - 1) / g.blockSize;
  if (g.payloadBlocks == 0) {
    g.entries = 0;
  } else if (facts.hasParent) {
    g.entries = (g.payloadBlocks + g.chunkRatio - 1) / g.chunkRatio * (g.chunkRatio + 1);
  } else {
    g.entries = g.payloadBlocks + (g.payloadBlocks - 1) / g.chunkRatio;
  }
  return g;
}

PresentBlocks CheckBat(platform::File& file, std::uint64_t fileSize, const RegionEntry& region,
                       const Geometry& geometry, bool hasParent, const std::vector<PlaceExtent>& places,
                       vhdx_inspect::BatRecord& bat, std::vector<StructureFact>& facts) {
  bat.offset = region.offset;
  bat.length = region.length;
  bat.payload_blocks = geometry.payloadBlocks;
  bat.chunk_ratio = static_cast<std::uint32_t>(geometry.chunkRatio);
  bat.entries = geometry.entries;
  if (region.length / kBatEntrySize < geometry.entries) {
    facts.push_back(
        Found(Check::kBatRegionSize, Severity::kFailure,
              {.offset = region.offset, .found = region.length, .expected = Signed(geometry.entries * kBatEntrySize)}));
  }
  const std::uint64_t inFile = region.offset < fileSize ? (fileSize - region.offset) / kBatEntrySize : 0;
  const std::uint64_t toRead = std::min({geometry.entries, std::uint64_t{region.length} / kBatEntrySize, inFile});
  WindowReader reader(file, region.offset, toRead * kBatEntrySize, kBatWindowBytes);
  EntryChecks checks(fileSize, geometry, hasParent, places);
  std::uint64_t done = 0;
  while (done < toRead) {
    const std::optional<std::span<const std::byte>> window = reader.WindowAt(done * kBatEntrySize);
    if (!window) {
      StructureFact fact = Found(Check::kBatRead, Severity::kFailure, {.offset = reader.failed_offset()});
      fact.status = reader.failed_status();
      facts.push_back(std::move(fact));
      break;
    }
    const std::uint64_t count = window->size() / kBatEntrySize;
    for (std::uint64_t k = 0; k < count; ++k) {
      checks.Take(done + k, LoadRecord<encoding::le_u64>(*window, k * kBatEntrySize)->value(), bat);
    }
    done += count;
  }
  bat.entries_read = done;
  checks.AddFindings(facts);
  if (!checks.units().empty()) {
    bat.present_blocks_complete = checks.units().Runs(bat.present_blocks, vhdx_inspect::BatRecord::kMaxListedExtents);
  }
  bat.sector_bitmap_blocks_complete =
      checks.BitmapRuns(bat.sector_bitmap_blocks, vhdx_inspect::BatRecord::kMaxListedExtents);
  return checks.blocks();
}

}  // namespace vhdx_inspect::detail::vhdx
