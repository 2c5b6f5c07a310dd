// A BAT entry: 64 bits, its state in the lowest three, seventeen reserved
// bits above them, and the file offset of its block in whole MiB above
// those.
#pragma once

#include <cstdint>

namespace vhdx_inspect::detail::vhdx {

inline constexpr std::uint64_t kBatEntrySize = 8;
inline constexpr std::uint64_t kBatStateMask = 0x7;
inline constexpr std::uint64_t kBatReservedMask = std::uint64_t{0x1FFFF} << 3;
inline constexpr std::uint64_t kBatFileOffsetMask = ~std::uint64_t{0xFFFFF};

// The states an entry can hold. A payload block entry may take the first
// four, 6, and 7 in a disk with a parent; a sector bitmap entry 0, and 6 in a
// disk with a parent. 4 and 5 are reserved.
enum BatState : unsigned {
  kBatNotPresent = 0,
  kBatUndefined = 1,
  kBatZero = 2,
  kBatUnmapped = 3,
  kBatFullyPresent = 6,
  kBatPartiallyPresent = 7,
};

}  // namespace vhdx_inspect::detail::vhdx
