// One BAT entry sorted by its state: whether its kind of entry may take
// that state, whether it locates a block in the file, and the count of its
// state in the BAT record.
#pragma once

#include <cstdint>

#include "vhdx_inspect/structure.h"

namespace vhdx_inspect::detail::vhdx {

struct SortedEntry {
  unsigned state = 0;
  // Where its block lies, whatever its state.
  std::uint64_t offset = 0;
  // The state is one the entry's kind may take.
  bool allowed = false;
  // It locates a block: an allowed state 6 or 7.
  bool present = false;
  bool reserved_bits = false;
};

// `entry` as stored; `sectorBitmap`: it is the sector bitmap entry that
// ends its chunk.
SortedEntry SortEntry(std::uint64_t entry, bool sectorBitmap, bool hasParent);

// Adds the entry's state to the counts by state.
void CountState(vhdx_inspect::BatRecord& bat, unsigned state, bool sectorBitmap);

}  // namespace vhdx_inspect::detail::vhdx
