/*
 * Splits a raw BAT entry into its state, file offset and reserved-bit flag, judges whether that
 * state is allowed for the entry's kind, and tallies states into the BAT record. SortEntry and
 * CountState share no state, so each entry can be sorted and counted in either order.
 */
#include "vhdx/bat_entries.h"

#include "vhdx/bat_records.h"

namespace vhdx_inspect::detail::vhdx {

SortedEntry SortEntry(std::uint64_t entry, bool sectorBitmap, bool hasParent) {
  SortedEntry sorted;
  sorted.state = static_cast<unsigned>(entry & kBatStateMask);
  sorted.offset = entry & kBatFileOffsetMask;
  sorted.reserved_bits = (entry & kBatReservedMask) != 0;
  const unsigned state = sorted.state;
  if (sectorBitmap) {
    // A sector bitmap entry allows only not present, or fully present when the image has a parent.
    sorted.allowed = state == kBatNotPresent || (state == kBatFullyPresent && hasParent);
  } else {
    // A payload entry allows every state numbered up to kBatUnmapped and fully present, and allows
    // partially present only with a parent.
    sorted.allowed = state <= kBatUnmapped || state == kBatFullyPresent || (state == kBatPartiallyPresent && hasParent);
  }
  // Presence needs an allowed state, so a partially present payload entry in an image without a
  // parent is never present.
  sorted.present = sorted.allowed && (state == kBatFullyPresent || state == kBatPartiallyPresent);
  return sorted;
}

void CountState(vhdx_inspect::BatRecord& bat, unsigned state, bool sectorBitmap) {
  if (sectorBitmap) {
    if (state == kBatFullyPresent) ++bat.sector_bitmaps_present;
    // This takes no parent flag, so a fully present bitmap counts as present even where SortEntry
    // refused it.
    if (state != kBatNotPresent && state != kBatFullyPresent) ++bat.sector_bitmaps_other;
    return;
  }
  switch (state) {
    case kBatNotPresent:
      ++bat.not_present;
      break;
    case kBatUndefined:
      ++bat.undefined;
      break;
    case kBatZero:
      ++bat.zero;
      break;
    case kBatUnmapped:
      ++bat.unmapped;
      break;
    case kBatFullyPresent:
      ++bat.fully_present;
      break;
    case kBatPartiallyPresent:
      ++bat.partially_present;
      break;
    // Any state not named above.
    default:
      ++bat.reserved_state;
      break;
  }
}

}  // namespace vhdx_inspect::detail::vhdx
