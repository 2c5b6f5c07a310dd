/*
 * Turns each structural finding from an inspection into one English sentence for a person reading
 * the report. DescribeStructureFact switches on the finding's check and builds the sentence from
 * the fact's numbers (index, found, expected, offset, length and flags). For some checks it also
 * reads the inspection's structure record, BAT or VHDX record. Small helpers supply pluralised
 * counts, place phrases and sentence endings that several cases share. A check without its own
 * case still gets a generic sentence built from its CheckName.
 */
#include "inspect/structure_descriptions.h"

#include <cstdint>
#include <string>

namespace vhdx_inspect::detail::inspect {
namespace {

using vhdx::Place;
using vhdx::PlaceExtent;
using vhdx::StandardItem;
using vhdx::StructureFact;
using vhdx_inspect::Check;
using vhdx_inspect::Inspection;
using vhdx_inspect::StructureRecord;

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

// Picks the singular only for exactly one: 1 gives "1 byte", while 0 and 512 give "0 bytes" and
// "512 bytes".
std::string Bytes(std::uint64_t value) { return Decimal(value) + (value == 1 ? " byte" : " bytes"); }

// Same rule as Bytes with caller-chosen words: Counted(1, "entry", "entries") gives "1 entry", and
// Counted(3, ...) gives "3 entries".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return Decimal(count) + " " + (count == 1 ? one : many);
}

// An absent index or found value reads as 0, so a sentence still comes out with 0 in it instead of
// failing on an empty optional.
std::uint64_t Index(const StructureFact& fact) { return fact.finding.index.value_or(0); }
std::uint64_t Found(const StructureFact& fact) { return static_cast<std::uint64_t>(fact.finding.found.value_or(0)); }

// The phrases are lower case and carry their article, so they can sit mid-sentence. Capitalized is
// needed where one opens a sentence. "a place" is returned only for a value outside the enum.
std::string PlaceName(Place place) {
  switch (place) {
    case Place::kHeaderSection:
      return "the header section";
    case Place::kLog:
      return "the log";
    case Place::kBatRegion:
      return "the BAT region";
    case Place::kMetadataRegion:
      return "the metadata region";
    case Place::kOtherRegion:
      return "a region of another kind";
    case Place::kEarlierBlock:
      return "a block that an earlier entry locates";
  }
  return "a place";
}

// Shifts the first character from a lower-case to an upper-case ASCII letter, so the first
// character must be a lower-case letter. Every PlaceName phrase starts with "the" or "a", so "the
// log (offset ...)" becomes "The log (offset ...)".
std::string Capitalized(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Title-case names placed inside sentences such as "The Logical Sector Size is ...". A value
// outside the enum yields "standard", as in "no usable standard item".
const char* StandardItemName(StandardItem item) {
  switch (item) {
    case StandardItem::kFileParameters:
      return "File Parameters";
    case StandardItem::kVirtualDiskSize:
      return "Virtual Disk Size";
    case StandardItem::kPage83Data:
      return "Page 83 Data";
    case StandardItem::kLogicalSectorSize:
      return "Logical Sector Size";
    case StandardItem::kPhysicalSectorSize:
      return "Physical Sector Size";
    case StandardItem::kParentLocator:
      return "Parent Locator";
  }
  return "standard";
}

// " (system status N)." for a read the system refused, ": the file ended
// early." for one past the file's end.
std::string ReadEnd(const StructureFact& fact) {
  // Both endings carry the sentence's final punctuation, so callers append nothing after ReadEnd.
  // A status of 5 gives " (system status 5).".
  return fact.status ? " (system status " + Decimal(*fact.status) + ")." : std::string(": the file ended early.");
}

// A sentence about many BAT entries names the first and counts them all.
std::string InAll(const StructureFact& fact) {
  // An in_all of 0 or 1 ends the sentence with a bare ".", while 5 gives " (5 entries in all).".
  // Callers append nothing after InAll.
  return fact.in_all > 1 ? " (" + Decimal(fact.in_all) + " entries in all)." : std::string(".");
}

const char* EntryKind(const StructureFact& fact) { return fact.sector_bitmap ? "sector bitmap" : "payload block"; }

// Index(fact) is the damaged copy's 0-based index, and record.headers is indexed by it without a
// bounds check, so it must be 0 or 1. The intact copy's 1-based number is 2 - other: other 0
// reports header 1 as damaged and header 2 as current.
std::string HeaderCopyDamaged(const StructureFact& fact, const StructureRecord& record) {
  const std::uint64_t other = Index(fact);
  const vhdx_inspect::HeaderCopyRecord& copy = record.headers[other];
  const std::string current = Decimal(2 - other);
  // A bad signature is reported before a bad checksum. Only a copy with both valid reaches the
  // version sentence below.
  if (!copy.signature_valid || !copy.checksum_valid) {
    return "Header " + Decimal(other + 1) + " has " +
           (copy.signature_valid ? "a wrong checksum" : "no valid signature") + ": the file still opens from header " +
           current + ", but one more fault there would leave no header.";
  }
  return "Header " + Decimal(other + 1) + " has Version " + Decimal(copy.version) + " and LogVersion " +
         Decimal(copy.log_version) + "; they should be 1 and 0, so it could not stand in for header " + current + ".";
}

// When the signature is bad, that is what gets reported, whatever the checksum.
std::string RegionTableDamage(const StructureRecord& record, std::size_t copy) {
  return record.region_tables[copy].signature_valid ? "a wrong checksum" : "no valid signature";
}

std::string RegionTableCopyDamaged(const StructureFact& fact, const StructureRecord& record) {
  // Index 1 means only copy 2 is damaged and copy 1 still serves. Any other index is taken as copy
  // 1 being damaged, and the ending then depends on whether copy 2 is intact.
  if (Index(fact) == 1) {
    return "Region table copy 2 has " + RegionTableDamage(record, 1) +
           ": the file still opens from copy 1, but one more fault there would leave no region table.";
  }
  const vhdx_inspect::RegionTableCopyRecord& second = record.region_tables[1];
  return "Region table copy 1 has " + RegionTableDamage(record, 0) +
         (second.signature_valid && second.checksum_valid
              ? std::string(": readers that go by copy 1 refuse the file.")
              : ", and copy 2 has " + RegionTableDamage(record, 1) + ": no reader can find the regions.");
}

// Gives, for example, "the log (offset 1048576, 1048576 bytes)".
std::string PlaceAt(const PlaceExtent& place) {
  return PlaceName(place.place) + " (offset " + Decimal(place.offset) + ", " + Bytes(place.length) + ")";
}

// The three causes are tested in order: no found count means the region could not hold the table;
// then a bad signature; otherwise the entry count is over the limit.
std::string MetadataTable(const StructureFact& fact) {
  if (!fact.finding.found) return "The metadata region is too small to hold its table.";
  if (fact.no_signature) return "The metadata table has no valid signature.";
  return "The metadata table lists " + Decimal(Found(fact)) +
         " entries; the format allows at most 2047, within the region.";
}

std::string MetadataItemPlace(const StructureFact& fact) {
  // A set other_index means two items collide. Otherwise one item is misplaced, and too_short
  // picks which reason is given.
  if (fact.other_index) {
    return "Metadata items " + Decimal(*fact.other_index) + " and " + Decimal(Index(fact)) +
           " overlap in the metadata region.";
  }
  return "Metadata item " + Decimal(Index(fact)) +
         (fact.item ? std::string(" (") + StandardItemName(*fact.item) + ")" : "") + " lies at region offset " +
         Decimal(Found(fact)) + " with length " + Decimal(fact.length) +
         (fact.too_short ? std::string(", too short for its value.")
                         : "; an item should lie inside the region, at 64 KiB or later, and hold at most 1 MiB.");
}

// "the log, the BAT region and 3 of its 5 present blocks"
std::string CutShort(const StructureFact& fact) {
  std::string what;
  for (std::size_t i = 0; i < fact.cut.size(); ++i) {
    // Joins with commas and a final "and": one place gives "the log"; three give "the log, the BAT
    // region and the metadata region".
    what += (i == 0 ? "" : i + 1 == fact.cut.size() ? " and " : ", ") + PlaceName(fact.cut[i]);
  }
  if (fact.lost_blocks != 0) {
    // ", and " is added only when places precede it, giving "the log, and 3 of its 5 present
    // blocks".
    what += what.empty() ? "" : ", and ";
    if (fact.lost_blocks == fact.present_blocks) {
      what += fact.lost_blocks == 1 ? std::string("its one present block")
                                    : "all " + Decimal(fact.lost_blocks) + " of its present blocks";
    } else {
      what += Decimal(fact.lost_blocks) + " of its " + Decimal(fact.present_blocks) + " present blocks";
    }
  }
  // The verb is singular only when exactly one thing is named and it is at most one block. "the
  // log" takes "lies", and "3 of its 5 present blocks" takes "lie".
  const bool singular = fact.cut.size() + (fact.lost_blocks != 0 ? 1 : 0) == 1 && fact.lost_blocks <= 1;
  return what + (singular ? " lies" : " lie");
}

std::string LogReplayPending(const StructureRecord& record) {
  // One entry with first sequence 7 gives "sequence number 7". Three entries from 7 to 9 give
  // "sequence numbers 7 to 9".
  const std::string sequences = record.log_entries == 1 ? "sequence number " + Decimal(record.log_first_sequence)
                                                        : "sequence numbers " + Decimal(record.log_first_sequence) +
                                                              " to " + Decimal(record.log_last_sequence);
  // Data sectors are counted in 4096-byte units, so 2 sectors means 8192 bytes are rewritten.
  return "The log holds " + Counted(record.log_entries, "entry", "entries") + " (" + sequences +
         ") of writes that were never applied to the file: a replay would write " +
         Counted(record.log_data_sectors, "sector", "sectors") + " of 4096 bytes, zero " +
         Counted(record.log_zero_ranges, "range", "ranges") + " and leave the file at " +
         Decimal(record.log_file_size_after_replay) + " bytes.";
}

// "Parent locator entry 2's value (item offset 40, 6 bytes)"
std::string LocatorText(const StructureFact& fact) {
  // locator_value picks "value" or "key", and Found here is the text's offset within the locator
  // item.
  return "Parent locator entry " + Decimal(Index(fact)) + "'s " + (fact.locator_value ? "value" : "key") +
         " (item offset " + Decimal(Found(fact)) + ", " + Bytes(fact.length) + ")";
}

std::string LocatorType(const Inspection& inspection) {
  // The actual type GUID is printed only when the VHDX record carries a parsed locator; otherwise
  // the sentence reads "is another".
  const std::string type = inspection.vhdx && inspection.vhdx->parent_locator
                               ? vhdx_inspect::FormatGuid(inspection.vhdx->parent_locator->type)
                               : std::string("another");
  return "The parent locator's type is " + type +
         "; a differencing VHDX's locator should be of type b04aefb7-d19e-4a81-b789-25b8e9445913.";
}

std::string LocatorEntryCount(const StructureFact& fact) {
  // expected is the byte count the locator claims: a 20-byte header plus 12 bytes per entry. With
  // needed 56 and found 40, (56 - 20) / 12 = 3 entries, and the sentence ends "the 3 key-value
  // entries it lists (56 bytes in all)".
  const auto needed = static_cast<std::uint64_t>(fact.finding.expected.value_or(0));
  const std::string holds = "The parent locator item holds " + Bytes(Found(fact)) + ", too short for its ";
  // A need of 20 or less cannot list any entry, so only the header is blamed.
  if (needed <= 20) return holds + "20-byte header.";
  return holds + "header and the " + Counted((needed - 20) / 12, "key-value entry", "key-value entries") +
         " it lists (" + Bytes(needed) + " in all).";
}

std::string LocatorLinkage(const StructureFact& fact) {
  // No index means the parent_linkage key is absent altogether. With an index, fact.key names the
  // key whose value is malformed.
  if (!fact.finding.index) {
    return "The parent locator has no parent_linkage key, which names the parent the disk was made from.";
  }
  return "Parent locator entry " + Decimal(Index(fact)) + " gives " + fact.key +
         " a value that is not a GUID in braces ({xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}).";
}

}  // namespace

std::string DescribeStructureFact(const StructureFact& fact, const Inspection& inspection) {
  // A static default-constructed record is used when the inspection has none, so the reference
  // below is always bound and record fields read as their defaults.
  static const StructureRecord kNoRecord;
  const StructureRecord& record = inspection.structure ? *inspection.structure : kNoRecord;
  const vhdx_inspect::StructureFinding& finding = fact.finding;
  // Built once for the three header cases: index 0 gives "Header 1".
  const std::string header = "Header " + Decimal(Index(fact) + 1);
  switch (finding.check) {
    case Check::kHeaderNoValidCopy:
      return "Neither header copy has a valid signature and checksum, so no reader can open the file.";
    case Check::kHeaderVersion:
      return header + ", the current one, has Version " + Decimal(Found(fact)) + "; it should be 1.";
    case Check::kHeaderLogVersion:
      return header + ", the current one, has LogVersion " + Decimal(Found(fact)) + "; it should be 0.";
    case Check::kHeaderLogPlace:
      // The offset comes from the finding, but the length comes from the structure record.
      return header + " places the log at offset " + Decimal(finding.offset.value_or(0)) + " with length " +
             Decimal(record.log_length) + "; both should be multiples of 1 MiB, beyond the 1 MiB header section.";
    case Check::kHeaderCopyDamaged:
      return HeaderCopyDamaged(fact, record);
    case Check::kHeaderSameSequence:
      return "Both header copies carry sequence number " + Decimal(Found(fact)) +
             ", so the format names neither as the current one.";
    case Check::kRegionTableCopyDamaged:
      return RegionTableCopyDamaged(fact, record);
    case Check::kRegionTableCopiesDiffer:
      return "Region table copy 2 differs from copy 1, so the two cannot stand in for each other.";
    case Check::kRegionTableEntryLimit:
      return "Region table copy " + Decimal(Index(fact) + 1) + " lists " + Decimal(Found(fact)) +
             " entries; the format allows at most 2047.";
    case Check::kRegionTableDuplicateRegion:
      // Dereferences fact.place unchecked, so this check and the other place-based cases below
      // rely on the fact carrying a place.
      return "Region table entry " + Decimal(Index(fact)) + " repeats the GUID of an earlier entry (" +
             PlaceName(fact.place->place) + ").";
    case Check::kRegionTableRegionPlace:
      return "Region table entry " + Decimal(Index(fact)) + " (" + PlaceName(fact.place->place) + ") lies at offset " +
             Decimal(fact.place->offset) + " with length " + Decimal(fact.place->length) +
             "; both should be multiples of 1 MiB, beyond the 1 MiB header section.";
    case Check::kRegionTableUnknownRequired:
      return "Region table entry " + Decimal(Index(fact)) +
             " names a region this format does not know and marks it required, so a conforming reader must refuse "
             "the file.";
    case Check::kRegionTableMissingRegion:
      return "Region table copy " + Decimal(Index(fact) + 1) + " does not list " + PlaceName(fact.place->place) + ".";
    case Check::kFileOverlap:
      // Needs both place and other_place. The first phrase is capitalised to open the sentence.
      return Capitalized(PlaceAt(*fact.place)) + " overlaps " + PlaceAt(*fact.other_place) + ".";
    case Check::kFileTruncated:
      // Found is the actual file end and expected is the end the structures need, so 3145728
      // against 4194304 reports the last 1 MiB as missing.
      return "The file ends at byte " + Decimal(Found(fact)) + " but should reach to byte " +
             Decimal(static_cast<std::uint64_t>(finding.expected.value_or(0))) + ": " + CutShort(fact) +
             " past its end, so it was cut short.";
    case Check::kMetadataTable:
      return MetadataTable(fact);
    case Check::kMetadataDuplicateItem:
      return "Metadata table entry " + Decimal(Index(fact)) + " lists an item that an earlier entry already lists.";
    case Check::kMetadataUnknownRequiredItem:
      return "Metadata table entry " + Decimal(Index(fact)) +
             " names an item this format does not know and marks it required, so a conforming reader must refuse "
             "the file.";
    case Check::kMetadataItemPlace:
      return MetadataItemPlace(fact);
    case Check::kMetadataMissingItem:
      return std::string("The metadata table has no usable ") + StandardItemName(*fact.item) +
             " item, which every VHDX needs.";
    case Check::kMetadataBlockSize:
      return "The block size is " + Bytes(Found(fact)) + "; it should be a power of two from 1 MiB to 256 MiB.";
    case Check::kMetadataFlags:
      return "The file parameters' flags are " + Decimal(Found(fact)) +
             ": only the two lowest bits have a meaning, the others should be zero.";
    case Check::kMetadataSectorSize:
      return std::string("The ") + StandardItemName(*fact.item) + " is " + Bytes(Found(fact)) +
             "; it should be 512 or 4096 bytes.";
    case Check::kMetadataDiskSize:
      return "The virtual disk size is " + Bytes(Found(fact)) +
             "; it should be a multiple of the logical sector size and at most 64 TiB.";
    case Check::kBatRegionSize: {
      // Each BAT entry takes 8 bytes, so 10 entries need 80 bytes. Without a BAT record the count
      // reads 0.
      const std::uint64_t entries = inspection.bat ? inspection.bat->entries : 0;
      return "The BAT region holds " + Bytes(Found(fact)) + ", too small for the " + Decimal(entries) + " entries (" +
             Bytes(entries * 8) + ") that the virtual disk size needs.";
    }
    case Check::kBatRead:
      return "The BAT cannot be read at offset " + Decimal(finding.offset.value_or(0)) + ReadEnd(fact);
    case Check::kBatState:
      return "BAT entry " + Decimal(Index(fact)) + " (a " + EntryKind(fact) + " entry) is in state " +
             Decimal(Found(fact)) + ", which the format does not allow for it" +
             (record.has_parent ? "" : " in a disk without a parent") + InAll(fact);
    case Check::kBatReservedBits:
      return "BAT entry " + Decimal(Index(fact)) + " has reserved bits set (value " + Decimal(fact.entry_value) + ")" +
             InAll(fact);
    case Check::kBatBlockOverlap:
      return "BAT entry " + Decimal(Index(fact)) + " (state " + Decimal(Found(fact)) + ") puts its " + EntryKind(fact) +
             " at offset " + Decimal(finding.offset.value_or(0)) + ", on " + PlaceName(fact.other_place->place) +
             InAll(fact);
    case Check::kLogRead:
      return "The log cannot be read at offset " + Decimal(finding.offset.value_or(0)) + ReadEnd(fact);
    case Check::kMetadataRead:
      return "The metadata region cannot be read at offset " + Decimal(finding.offset.value_or(0)) + ReadEnd(fact);
    case Check::kParentLocatorMissing:
      return "The file parameters mark a disk with a parent, but the metadata table has no usable Parent Locator "
             "item to find it by.";
    case Check::kParentLocatorType:
      return LocatorType(inspection);
    case Check::kParentLocatorEntryCount:
      return LocatorEntryCount(fact);
    case Check::kParentLocatorEntryPlace:
      return LocatorText(fact) +
             " does not lie where it may: a key or value should lie inside the item, with a length that is even and "
             "not zero.";
    case Check::kParentLocatorText:
      return LocatorText(fact) + " holds a NUL code unit.";
    case Check::kParentLocatorDuplicateKey:
      return "Parent locator entry " + Decimal(Index(fact)) + " repeats the key of an earlier entry.";
    case Check::kParentLocatorLinkage:
      return LocatorLinkage(fact);
    case Check::kBatSectorBitmapMissing:
      return "BAT entry " + Decimal(Index(fact)) +
             " is partially present, but the sector bitmap entry of its chunk "
             "(entry " +
             Decimal(fact.other_index.value_or(0)) + ") is in state " + Decimal(Found(fact)) +
             ", not 6, so no bitmap tells its sectors from the parent's" + InAll(fact);
    case Check::kLogNoValidSequence:
      return "The header says the log holds writes to replay, but the log (offset " +
             Decimal(finding.offset.value_or(0)) + ", " + Decimal(record.log_length) +
             " bytes) holds no valid sequence of entries, so the image cannot be brought to a consistent state.";
    case Check::kLogFlushedOffset:
      // Found is the actual file end, and expected is the offset the log recorded for the file.
      return "The file ends at byte " + Decimal(Found(fact)) + ", before byte " +
             Decimal(static_cast<std::uint64_t>(finding.expected.value_or(0))) +
             ", which the log says the file reached when it was written, so it was cut short.";
    case Check::kLogReplayPending:
      return LogReplayPending(record);
    default:
      // Any check without a case here gets a generic sentence, such as "The check gpt.signature
      // found a fault.".
      return "The check " + std::string(vhdx_inspect::CheckName(finding.check)) + " found a fault.";
  }
}

}  // namespace vhdx_inspect::detail::inspect
