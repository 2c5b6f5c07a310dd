// The CRC-32C of a header or region table with its checksum field read as
// zero, against the stored one; the bytes are not changed.
#pragma once

#include <cstddef>
#include <span>

namespace vhdx_inspect::detail::vhdx {

bool ChecksumMatches(std::span<const std::byte> structure);

}  // namespace vhdx_inspect::detail::vhdx
