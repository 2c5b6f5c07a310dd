// A run of bytes in the file read a bounded window at a time: one seek and
// as many reads as the file needs for each window, into one buffer of at
// most the window's size, allocated at the first read. The BAT and the log
// are both read through it, so memory stays bounded whatever their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/file.h"

namespace vhdx_inspect::detail::vhdx {

class WindowReader {
 public:
  // The `length` bytes at file offset `offset`, which the caller has
  // checked to lie inside the file, in windows of at most `windowBytes`.
  WindowReader(platform::File& file, std::uint64_t offset, std::uint64_t length, std::uint32_t windowBytes);

  // The window that begins `at` bytes into the run: min(windowBytes,
  // length - at) bytes. None when `at` is not inside the run, or the read
  // failed or the file ended before the window's end (failed_offset and
  // failed_status then say where and why). The view stays valid until the
  // next call.
  std::optional<std::span<const std::byte>> WindowAt(std::uint64_t at);

  // When a read failed: the file offset its window began at, and the
  // system's status (none when the file ended early).
  std::uint64_t failed_offset() const { return failedOffset_; }
  std::optional<platform::ErrorCode> failed_status() const { return failedStatus_; }

 private:
  platform::File& file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::uint32_t windowBytes_;
  std::vector<std::byte> buffer_;
  std::uint64_t failedOffset_ = 0;
  std::optional<platform::ErrorCode> failedStatus_;
};

}  // namespace vhdx_inspect::detail::vhdx
