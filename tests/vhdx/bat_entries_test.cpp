// A BAT entry sorted by its state, as the format allows each kind of entry:
// a payload block entry takes states 0 to 3 and 6, and 7 only in a disk
// with a parent; a sector bitmap entry takes 0, and 6 only in a disk with a
// parent; bits 3 to 19 are reserved; the block's offset is bits 20 to 63.
// Each entry counts once, in the count of its kind and state.
#include "vhdx/bat_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vhdx_test {
namespace {

using vhdx_inspect::BatRecord;
using vhdx_inspect::detail::vhdx::CountState;
using vhdx_inspect::detail::vhdx::SortedEntry;
using vhdx_inspect::detail::vhdx::SortEntry;

constexpr std::uint64_t kMiB = 1048576;

struct EntryCase {
  const char* name;
  std::uint64_t entry;
  bool sectorBitmap;
  bool hasParent;
  bool allowed;
  bool present;
  bool reservedBits;
  std::uint64_t BatRecord::*counted;
};

const EntryCase kCases[] = {
    {"PayloadNotPresent", 0, false, false, true, false, false, &BatRecord::not_present},
    {"PayloadUndefined", 1, false, false, true, false, false, &BatRecord::undefined},
    {"PayloadZero", 2, false, false, true, false, false, &BatRecord::zero},
    {"PayloadUnmapped", 3, false, false, true, false, false, &BatRecord::unmapped},
    {"PayloadReservedState4", 4, false, true, false, false, false, &BatRecord::reserved_state},
    {"PayloadReservedState5", 5, false, true, false, false, false, &BatRecord::reserved_state},
    {"PayloadFullyPresent", 6 | 3 * kMiB, false, false, true, true, false, &BatRecord::fully_present},
    {"PayloadPartiallyPresentWithoutAParent", 7 | 3 * kMiB, false, false, false, false, false,
     &BatRecord::partially_present},
    {"PayloadPartiallyPresentWithAParent", 7 | 3 * kMiB, false, true, true, true, false, &BatRecord::partially_present},
    {"BitmapNotPresent", 0, true, false, true, false, false, nullptr},
    {"BitmapPresentWithoutAParent", 6 | 3 * kMiB, true, false, false, false, false, &BatRecord::sector_bitmaps_present},
    {"BitmapPresentWithAParent", 6 | 3 * kMiB, true, true, true, true, false, &BatRecord::sector_bitmaps_present},
    {"BitmapInAPayloadState", 2, true, true, false, false, false, &BatRecord::sector_bitmaps_other},
    {"BitmapPartiallyPresent", 7, true, true, false, false, false, &BatRecord::sector_bitmaps_other},
    {"LowestReservedBit", 6 | 3 * kMiB | 1 << 3, false, false, true, true, true, &BatRecord::fully_present},
    {"HighestReservedBit", 6 | 3 * kMiB | 1 << 19, false, false, true, true, true, &BatRecord::fully_present},
    {"HighestOffsetBit", 6 | std::uint64_t{1} << 63, false, false, true, true, false, &BatRecord::fully_present},
};

class BatEntrySorting : public testing::TestWithParam<EntryCase> {};

TEST_P(BatEntrySorting, SortsAndCountsTheEntry) {
  const EntryCase& c = GetParam();
  const SortedEntry sorted = SortEntry(c.entry, c.sectorBitmap, c.hasParent);
  EXPECT_EQ(sorted.state, c.entry & 7);
  EXPECT_EQ(sorted.offset, c.entry >> 20 << 20);
  EXPECT_EQ(sorted.allowed, c.allowed);
  EXPECT_EQ(sorted.present, c.present);
  EXPECT_EQ(sorted.reserved_bits, c.reservedBits);

  BatRecord bat;
  CountState(bat, sorted.state, c.sectorBitmap);
  BatRecord expected;
  if (c.counted != nullptr) expected.*c.counted = 1;
  EXPECT_EQ(bat, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatEntrySorting, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vhdx_test
