/*
 * Formats numbers for the page: values in hexadecimal with a 0x prefix, and byte lengths in binary
 * units.
 */
#include "views/html/number_text.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace vhdx_inspect::views::html {

std::string HexNumber(std::uint64_t value) {
  if (value == 0) return "0";
  // Sixteen hex digits hold any 64-bit value, so to_chars always fits.
  std::array<char, 16> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return "0x" + std::string(digits.data(), result.ptr);
}

std::string LengthText(std::uint64_t bytes) {
  static constexpr std::array<const char*, 7> kUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  std::uint64_t amount = bytes;
  // A length is divided down while it stays an exact multiple of 1024. For example, 3145728
  // becomes "3 MiB".
  while (unit + 1 < kUnits.size() && amount != 0 && amount % 1024 == 0) {
    amount /= 1024;
    ++unit;
  }
  // Lengths below 10 KiB that are not exact multiples are printed whole. For example, 5000 gives
  // "5000 B".
  if (unit > 0 || bytes < std::uint64_t{10} * 1024) return std::to_string(amount) + " " + kUnits[unit];
  // Other lengths are approximated to one decimal. For example, 12000 becomes 11.71875 KiB,
  // printed as 11.7 KiB after the mark.
  double scaled = static_cast<double>(bytes);
  unit = 0;
  while (unit + 1 < kUnits.size() && scaled >= 1024) {
    scaled /= 1024;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "\xE2\x89\x88%.1f %s", scaled, kUnits[unit]);
  return text.data();
}

}  // namespace vhdx_inspect::views::html
