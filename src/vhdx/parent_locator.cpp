/*
 * Checks a parent locator item's bytes without reading past them. The header is loaded and its
 * type compared with VHDX's, then the entry count is cut to the entries that fit in the item. Each
 * of those entries is walked in order: its key and value are converted from UTF-16LE to UTF-8, and
 * it is checked for misplaced text, zero code units, a repeated key and a badly formed
 * parent_linkage value. One OncePerCheck means each check is reported at its first failing entry
 * only. A byte budget equal to the item's size caps the text examined in all, and any entry
 * dropped for the budget stops the missing-linkage finding.
 */
#include "vhdx/parent_locator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "encoding/little_endian.h"
#include "encoding/utf16.h"
#include "vhdx/metadata_records.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

using encoding::LoadRecord;
using encoding::RangeFits;
using vhdx_inspect::Check;
using vhdx_inspect::Severity;

// A key or a value: where the entry places it in the item.
struct TextPlace {
  std::uint64_t offset;
  std::uint64_t length;
};

bool Inside(std::span<const std::byte> item, const TextPlace& text) {
  return RangeFits(item.size(), text.offset, text.length);
}

// Inside the item, not empty, whole code units.
bool WellPlaced(std::span<const std::byte> item, const TextPlace& text) {
  // Each UTF-16 code unit is two bytes, so an odd length fails even when the bytes lie inside. For
  // example, offset 40 and length 7 fail, while offset 40 and length 8 pass if the item reaches
  // byte 48.
  return text.length != 0 && text.length % 2 == 0 && Inside(item, text);
}

std::span<const std::byte> BytesOf(std::span<const std::byte> item, const TextPlace& text) {
  // The casts do not lose bits because every call comes after the Inside checks in the loop.
  return item.subspan(static_cast<std::size_t>(text.offset), static_cast<std::size_t>(text.length));
}

bool HasNulUnit(std::span<const std::byte> text) {
  // Steps one code unit at a time from the text's start, so a zero byte pair that straddles two
  // units does not count, and an odd trailing byte is never looked at.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == std::byte{0} && text[i + 1] == std::byte{0}) return true;
  }
  return false;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, in hexadecimal digits of either
// case.
bool IsBracedGuid(std::string_view text) {
  // 38 characters: two braces, 32 hex digits and four dashes.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    // Index 0 is the brace, so the groups of 8, 4, 4, 4 and 12 digits put the dashes at 9, 14, 19
    // and 24.
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

// The finding's found number is the text's offset and its length is the text's byte length.
// locator_value tells the sentence whether the text is the entry's value or its key.
StructureFact EntryFact(Check check, std::uint64_t index, bool value, const TextPlace& text) {
  StructureFact fact = Found(check, Severity::kFailure, {.index = index, .found = Signed(text.offset)});
  fact.locator_value = value;
  fact.length = text.length;
  return fact;
}

}  // namespace

std::optional<vhdx_inspect::ParentLocatorRecord> CheckParentLocator(std::span<const std::byte> item,
                                                                    std::vector<StructureFact>& found) {
  const std::uint64_t size = item.size();
  const std::optional<PARENT_LOCATOR_HEADER> header = LoadRecord<PARENT_LOCATOR_HEADER>(item);
  // An item too short for its header yields no record, and the finding sets the item's size
  // against the header's size.
  if (!header) {
    found.push_back(Found(Check::kParentLocatorEntryCount, Severity::kFailure,
                          {.found = Signed(size), .expected = sizeof(PARENT_LOCATOR_HEADER)}));
    return std::nullopt;
  }
  vhdx_inspect::ParentLocatorRecord record;
  record.type = vhdx_inspect::Guid{header->LocatorType.bytes};
  const bool vhdxType = header->LocatorType == kVhdxParentLocatorType;
  // A foreign type is reported, but its entries are still read. Only the linkage checks further
  // down depend on the type.
  if (!vhdxType) found.push_back(Found(Check::kParentLocatorType, Severity::kFailure));

  // At most 65535 entries, and only those that lie inside the item are read.
  const std::uint64_t count = header->KeyValueCount.value();
  const std::uint64_t needed = sizeof(PARENT_LOCATOR_HEADER) + count * sizeof(PARENT_LOCATOR_ENTRY);
  if (needed > size) {
    found.push_back(Found(Check::kParentLocatorEntryCount, Severity::kFailure,
                          {.found = Signed(size), .expected = Signed(needed)}));
  }
  // The header loaded, so size is at least the header's size and the subtraction cannot wrap.
  // listed is the smaller of the count and the number of whole entries after the header.
  const std::uint64_t listed = std::min(count, (size - sizeof(PARENT_LOCATOR_HEADER)) / sizeof(PARENT_LOCATOR_ENTRY));

  // The texts are examined up to the item's length in all: the texts of
  // an item's entries, laid side by side, fit in it, and a crafted item
  // whose entries all place one long text costs no more than that.
  OncePerCheck once;
  std::uint64_t budget = size;
  bool skipped = false;
  std::unordered_set<std::string> keys;
  bool linkage = false;
  for (std::uint64_t i = 0; i < listed; ++i) {
    // i < listed keeps each entry inside the item, which is why the loaded value is taken without
    // a test.
    const auto entry =
        *LoadRecord<PARENT_LOCATOR_ENTRY>(item, sizeof(PARENT_LOCATOR_HEADER) + i * sizeof(PARENT_LOCATOR_ENTRY));
    const TextPlace key{entry.KeyOffset.value(), entry.KeyLength.value()};
    const TextPlace value{entry.ValueOffset.value(), entry.ValueLength.value()};
    const bool keyPlaced = WellPlaced(item, key);
    const bool placed = keyPlaced && WellPlaced(item, value);
    if (!placed && once.First(Check::kParentLocatorEntryPlace)) {
      // The finding names the key when the key is misplaced, and otherwise the value.
      found.push_back(EntryFact(Check::kParentLocatorEntryPlace, i, keyPlaced, keyPlaced ? value : key));
    }
    // Text lying outside the item gives no pair at all. Text that lies inside but is empty or odd
    // is still kept as a pair, but further checks skip it.
    if (!Inside(item, key) || !Inside(item, value)) continue;
    // For example, a 100-byte item whose entries all place the same 60-byte text keeps only the
    // first pair. That leaves 40 bytes of budget, so the second pair is dropped and skipped is
    // set.
    if (key.length + value.length > budget) {
      skipped = true;
      continue;
    }
    budget -= key.length + value.length;
    const std::span<const std::byte> keyBytes = BytesOf(item, key);
    const std::span<const std::byte> valueBytes = BytesOf(item, value);
    vhdx_inspect::ParentLocatorEntryRecord& pair = record.entries.emplace_back(vhdx_inspect::ParentLocatorEntryRecord{
        encoding::Utf16LeBytesToUtf8(keyBytes), encoding::Utf16LeBytesToUtf8(valueBytes)});
    if (!placed) continue;
    const bool keyNul = HasNulUnit(keyBytes);
    if ((keyNul || HasNulUnit(valueBytes)) && once.First(Check::kParentLocatorText)) {
      found.push_back(EntryFact(Check::kParentLocatorText, i, !keyNul, keyNul ? key : value));
    }
    // Keys are compared by their raw UTF-16 bytes, not by the converted text.
    std::string stored(keyBytes.size(), '\0');
    std::memcpy(stored.data(), keyBytes.data(), keyBytes.size());
    if (!keys.insert(std::move(stored)).second && once.First(Check::kParentLocatorDuplicateKey)) {
      found.push_back(EntryFact(Check::kParentLocatorDuplicateKey, i, false, key));
    }
    // Only parent_linkage counts toward the key being present. parent_linkage2 is only checked for
    // its form.
    if (!vhdxType || (pair.key != kParentLinkageKey && pair.key != kParentLinkage2Key)) continue;
    if (pair.key == kParentLinkageKey) linkage = true;
    if (!IsBracedGuid(pair.value) && once.First(Check::kParentLocatorLinkage)) {
      StructureFact fact = EntryFact(Check::kParentLocatorLinkage, i, true, value);
      fact.key = pair.key;
      found.push_back(std::move(fact));
    }
  }
  // The missing-key finding is left out when a pair was dropped for the budget, since that pair
  // may have held the key. It is also left out when a malformed linkage was already reported,
  // because both use the same check in once.
  if (vhdxType && !linkage && !skipped && once.First(Check::kParentLocatorLinkage)) {
    found.push_back(Found(Check::kParentLocatorLinkage, Severity::kFailure));
  }
  return record;
}

}  // namespace vhdx_inspect::detail::vhdx
