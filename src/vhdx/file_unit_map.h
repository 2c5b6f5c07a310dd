// A bitmap of the file in 1 MiB units, which finds blocks on top of each
// other and lists the runs the present blocks occupy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vhdx_inspect/structure.h"

namespace vhdx_inspect::detail::vhdx {

class FileUnitMap {
 public:
  static constexpr std::uint64_t kUnit = 1048576;
  // The map covers the file up to this many units (128 TiB, 16 MiB of
  // bitmap); a block past it is checked against the regions only.
  static constexpr std::uint64_t kMaxUnits = std::uint64_t{1} << 27;

  explicit FileUnitMap(std::uint64_t fileSize) : units_(std::min(fileSize / kUnit, kMaxUnits)) {}

  // Marks [offset, offset + length) (offset and length multiples of 1 MiB;
  // the end cut at 2^64 - 1) and tells whether a unit of it was marked
  // before.
  bool Mark(std::uint64_t offset, std::uint64_t length) {
    if (words_.empty()) words_.assign((units_ + 63) / 64, 0);
    bool before = false;
    const std::uint64_t end = length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
    const std::uint64_t first = offset / kUnit;
    const std::uint64_t last = std::min(end / kUnit, units_);
    for (std::uint64_t unit = first; unit < last; ++unit) {
      std::uint64_t& word = words_[unit / 64];
      const std::uint64_t bit = std::uint64_t{1} << (unit % 64);
      before = before || (word & bit) != 0;
      word |= bit;
    }
    return before;
  }

  // The marked runs, in file order, at most `most` of them; false when
  // there were more.
  bool Runs(std::vector<vhdx_inspect::ExtentRecord>& runs, std::size_t most) const {
    std::uint64_t unit = 0;
    while (unit < units_) {
      if (words_[unit / 64] == 0 && unit % 64 == 0) {
        unit += 64;
        continue;
      }
      if ((words_[unit / 64] >> (unit % 64) & 1) == 0) {
        ++unit;
        continue;
      }
      const std::uint64_t start = unit;
      while (unit < units_ && (words_[unit / 64] >> (unit % 64) & 1) != 0) ++unit;
      if (runs.size() == most) return false;
      runs.push_back({start * kUnit, (unit - start) * kUnit});
    }
    return true;
  }

  // Nothing was marked.
  bool empty() const { return words_.empty(); }

 private:
  std::uint64_t units_;
  std::vector<std::uint64_t> words_;
};

}  // namespace vhdx_inspect::detail::vhdx
