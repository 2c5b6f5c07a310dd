/*
 * Serves log sectors one at a time from a window that WindowReader fills, reading a new window
 * only when the asked sector lies outside the one held.
 */
#include "vhdx/file_log_sectors.h"

namespace vhdx_inspect::detail::vhdx {

FileLogSectors::FileLogSectors(platform::File& file, std::uint64_t offset, std::uint32_t length)
    : length_(length), reader_(file, offset, length, kLogWindowBytes) {}

std::optional<std::span<const std::byte, kLogSectorSize>> FileLogSectors::Sector(std::uint64_t index) {
  if (index >= count()) return std::nullopt;
  const std::uint64_t held = window_.size() / kLogSectorSize;
  // An empty window holds no sectors, so the first call always reads; each new window starts at
  // the asked sector.
  if (index < windowFirst_ || index - windowFirst_ >= held) {
    window_ = {};
    const auto window = reader_.WindowAt(index * kLogSectorSize);
    if (!window) return std::nullopt;
    window_ = *window;
    windowFirst_ = index;
  }
  const std::size_t at = static_cast<std::size_t>((index - windowFirst_) * kLogSectorSize);
  return window_.subspan(at).first<kLogSectorSize>();
}

}  // namespace vhdx_inspect::detail::vhdx
