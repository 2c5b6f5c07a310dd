// The fixed places of a VHDX file's header section, as the VHDX format
// publishes them: what a picture of an image draws where an inspection
// carries no place of its own (a header copy that was never reached, the
// file identifier). Every other place (the log, the regions, the blocks)
// is the image's own and comes with its records.
#pragma once

#include <cstdint>

namespace vhdx_inspect::layout {

// The header section: the first 1 MiB of the file.
inline constexpr std::uint64_t kHeaderSectionOffset = 0;
inline constexpr std::uint64_t kHeaderSectionLength = std::uint64_t{1024} * 1024;

// The header section is cut into 64 KiB slots: the file identifier, the two
// header copies, the two region table copies, then reserved space.
inline constexpr std::uint64_t kSlotLength = std::uint64_t{64} * 1024;

// The file identifier: the first slot.
inline constexpr std::uint64_t kFileIdentifierOffset = 0;
inline constexpr std::uint64_t kFileIdentifierLength = kSlotLength;

// Each of the two copies (0 or 1) of a header and of the region table
// takes one slot: the headers the second and third, the region tables the
// fourth and fifth.
inline constexpr int kCopies = 2;
inline constexpr std::uint64_t kHeaderCopyLength = kSlotLength;
inline constexpr std::uint64_t kRegionTableCopyLength = kSlotLength;

constexpr std::uint64_t HeaderCopyOffset(int copy) { return kSlotLength * (1 + static_cast<std::uint64_t>(copy)); }
constexpr std::uint64_t RegionTableCopyOffset(int copy) { return kSlotLength * (3 + static_cast<std::uint64_t>(copy)); }

static_assert(RegionTableCopyOffset(kCopies - 1) + kRegionTableCopyLength <= kHeaderSectionLength);

}  // namespace vhdx_inspect::layout
