// The facts an image's maps are drawn from, taken from its inspection: the
// places of its structures in the file and on the virtual disk, kept apart
// from the rest of the inspection so that a page of many images holds only
// what it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vhdx_inspect/inspection.h"

namespace vhdx_inspect::views::html {

// A byte range [offset, offset + length) in the file or on the virtual disk.
// The offset of a place read from an image can lie anywhere, past the file's
// end or before its start (a negative trailer offset).
struct Place {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool beforeStart = false;  // the place computed lies before offset 0 (drawn at 0)
};

// One used GPT entry, as its row on the disk's map names and places it.
struct Partition {
  std::string name;
  std::string typeName;
  std::uint64_t firstLba = 0;
  std::uint64_t lastLba = 0;
};

// One GPT: where its header and entries lie, in LBAs.
struct GptPlace {
  std::uint64_t headerLba = 0;
  std::uint64_t entriesLba = 0;
  std::uint64_t entriesBytes = 0;  // entry count times entry size
};

// A region that the region table lists under a GUID the format does not
// name: its GUID (as FormatGuid writes it) and its place.
struct OtherRegion {
  std::string guid;
  Place place;
};

// Each one absent that the inspection did not reach.
struct MapFacts {
  std::optional<std::uint64_t> fileSize;
  std::vector<Place> headers;       // the two header copies, when the structure pass ran
  std::vector<Place> regionTables;  // the two region table copies
  std::optional<Place> log;
  std::optional<Place> metadataRegion;
  std::optional<Place> batRegion;
  std::vector<OtherRegion> otherRegions;  // in the region table's order
  std::optional<Place> partitionArea;     // the plugin's MBR and primary GPT at the data area's start
  std::optional<Place> gptTrailer;        // the backup entries and header, in the data area
  // The present blocks' extents, at most kMostExtentGroups: neighbours joined
  // when the BAT has more (presentExtents counts them all).
  std::vector<Place> presentBlocks;
  std::uint64_t presentExtents = 0;
  bool presentBlocksComplete = true;
  // Of those, a differencing disk's sector bitmap blocks, grouped the same
  // way.
  std::vector<Place> sectorBitmaps;
  // The virtual disk.
  std::optional<std::uint64_t> sectorSize;
  std::optional<std::uint64_t> diskSize;
  std::optional<GptPlace> primaryGpt;
  std::optional<GptPlace> backupGpt;
  std::vector<Partition> partitions;  // the primary GPT's used entries (else the backup's)
};

// Extents drawn on a map at most; more are joined with their neighbours into
// this many groups, each labelled with how many it joins.
inline constexpr std::size_t kMostExtentGroups = 16;

MapFacts MapFactsOf(const Inspection& inspection);

}  // namespace vhdx_inspect::views::html
