/*
 * Reads one window per call into the shared buffer and records where a window failed.
 */
#include "vhdx/window_reader.h"

#include <algorithm>

namespace vhdx_inspect::detail::vhdx {

WindowReader::WindowReader(platform::File& file, std::uint64_t offset, std::uint64_t length, std::uint32_t windowBytes)
    : file_(file), offset_(offset), length_(length), windowBytes_(windowBytes) {}

std::optional<std::span<const std::byte>> WindowReader::WindowAt(std::uint64_t at) {
  if (at >= length_) return std::nullopt;
  const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(length_ - at, windowBytes_));
  // Sized once to the largest possible window, so a shorter last window reuses it.
  if (buffer_.size() < want) buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(windowBytes_, length_)));
  std::uint32_t got = 0;
  bool read = file_.Seek(offset_ + at);
  while (read && got < want) {
    std::uint32_t now = 0;
    read = file_.Read(buffer_.data() + got, want - got, now);
    // A successful zero-byte read means the file ended; without this break the loop would not end.
    if (now == 0) break;
    got += now;
  }
  if (!read || got < want) {
    failedOffset_ = offset_ + at;
    // An early end keeps no status.
    failedStatus_ = read ? std::nullopt : std::optional<platform::ErrorCode>(file_.LastError());
    return std::nullopt;
  }
  return std::span<const std::byte>(buffer_.data(), want);
}

}  // namespace vhdx_inspect::detail::vhdx
