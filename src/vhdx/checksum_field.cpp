/*
 * Recomputes the CRC-32C of a header or region table in three runs (the bytes before the checksum
 * field, four zero bytes standing in for it, then the rest) and compares the result with the
 * stored field.
 */
#include "vhdx/checksum_field.h"

#include <cstdint>

#include "encoding/little_endian.h"
#include "vhdx/crc32c.h"
#include "vhdx/header_section_records.h"

namespace vhdx_inspect::detail::vhdx {

bool ChecksumMatches(std::span<const std::byte> structure) {
  constexpr std::byte kZero[4]{};
  std::uint32_t crc = ~crc32c(0xFFFFFFFF, structure.data(), kChecksumFieldOffset);
  crc = ~crc32c(crc, kZero, 4);
  const std::size_t rest = kChecksumFieldOffset + 4;
  const std::uint32_t computed =
      crc32c(crc, structure.data() + rest, static_cast<std::uint32_t>(structure.size() - rest));
  const auto stored = encoding::LoadRecord<encoding::le_u32>(structure, kChecksumFieldOffset);
  return stored && computed == stored->value();
}

}  // namespace vhdx_inspect::detail::vhdx
