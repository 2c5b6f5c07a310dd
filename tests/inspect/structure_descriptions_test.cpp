// The sentence of each structure finding, from the facts a step found and
// the records the pass filled: the wording of each form, the numbers it
// names, and no advice (the views' table gives that). The fault table in
// structure_test.cpp reaches most of these through images; these are the
// forms it does not reach.
#include "inspect/structure_descriptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace inspect_test {
namespace {

using vhdx_inspect::Check;
using vhdx_inspect::Inspection;
using vhdx_inspect::Severity;
using vhdx_inspect::detail::inspect::DescribeStructureFact;
using vhdx_inspect::detail::vhdx::Found;
using vhdx_inspect::detail::vhdx::Place;
using vhdx_inspect::detail::vhdx::PlaceExtent;
using vhdx_inspect::detail::vhdx::StandardItem;
using vhdx_inspect::detail::vhdx::StructureFact;

// fact and records are functions, so each run builds a fresh fact and fills a fresh Inspection.
// records sets the parts of inspection.structure that a sentence reads besides the fact.
struct SentenceCase {
  const char* name;
  std::function<StructureFact()> fact;
  std::function<void(Inspection&)> records;
  const char* sentence;
};

// Used by rows whose sentence depends on the fact alone.
void Nothing(Inspection&) {}

// Header 1 current; header 2 as given.
std::function<void(Inspection&)> SecondHeader(bool signature, bool checksum, std::uint16_t version,
                                              std::uint16_t logVersion) {
  // Writes headers[1], the second copy. A fact's index 1 is named "Header 2" in the sentences. For
  // example, SecondHeader(true, true, 2, 1) gives the sentence that quotes Version 2 and
  // LogVersion 1. This relies on inspection.structure having been emplaced first.
  return [=](Inspection& inspection) {
    auto& copy = inspection.structure->headers[1];
    copy.signature_valid = signature;
    copy.checksum_valid = checksum;
    copy.version = version;
    copy.log_version = logVersion;
  };
}

// Copy 1's checksum_valid is not set here, so it keeps the value the record starts with.
// BothRegionTablesDamaged still names a wrong checksum for copy 1.
std::function<void(Inspection&)> RegionTables(bool signature1, bool signature2, bool checksum2) {
  return [=](Inspection& inspection) {
    inspection.structure->region_tables[0].signature_valid = signature1;
    inspection.structure->region_tables[1].signature_valid = signature2;
    inspection.structure->region_tables[1].checksum_valid = checksum2;
  };
}

// WithPlace and WithItem return a changed copy, so a row can decorate a Found(...) result within
// one expression.
StructureFact WithPlace(StructureFact fact, PlaceExtent place) {
  fact.place = place;
  return fact;
}

StructureFact WithItem(StructureFact fact, StandardItem item) {
  fact.item = item;
  return fact;
}

// A fact for BAT entry 40 at offset 7340032. entry_value is 7340032 + 6 + 8 = 7340046, the value
// the reserved-bits sentence quotes. other_place is the earlier block behind the overlap sentence.
// With sector_bitmap true the sentence says "(a sector bitmap entry)"; with false it gives the
// state, e.g. "(state 6)". An in_all of 3 adds "(3 entries in all)", while
// BitmapStateInADiskWithAParent, with 1, adds no count.
StructureFact BatEntry(Check check, std::uint64_t state, bool bitmap, std::uint64_t inAll) {
  StructureFact fact =
      Found(check, Severity::kFailure, {.index = 40, .offset = 7340032, .found = static_cast<std::int64_t>(state)});
  fact.sector_bitmap = bitmap;
  fact.in_all = inAll;
  fact.entry_value = 7340032 + 6 + 8;
  fact.other_place = PlaceExtent{Place::kEarlierBlock, 7340032, 1048576};
  return fact;
}

// Header and region-table copy indices are printed one higher (.index = 1 gives "Header 2" and
// "copy 2"). Table entry and metadata item indices are printed as given (.index = 4 gives "entry
// 4").
const SentenceCase kCases[] = {
    {"NoValidHeader", [] { return Found(Check::kHeaderNoValidCopy, Severity::kFailure); }, Nothing,
     "Neither header copy has a valid signature and checksum, so no reader can open the file."},
    {"LogVersion",
     [] { return Found(Check::kHeaderLogVersion, Severity::kFailure, {.index = 1, .found = 3, .expected = 0}); },
     Nothing, "Header 2, the current one, has LogVersion 3; it should be 0."},
    {"OtherHeaderWithoutSignature", [] { return Found(Check::kHeaderCopyDamaged, Severity::kWarning, {.index = 1}); },
     SecondHeader(false, true, 1, 0),
     "Header 2 has no valid signature: the file still opens from header 1, but one more fault there would leave no "
     "header."},
    {"OtherHeaderWithWrongChecksum", [] { return Found(Check::kHeaderCopyDamaged, Severity::kWarning, {.index = 1}); },
     SecondHeader(true, false, 1, 0),
     "Header 2 has a wrong checksum: the file still opens from header 1, but one more fault there would leave no "
     "header."},
    {"OtherHeaderWithVersions", [] { return Found(Check::kHeaderCopyDamaged, Severity::kWarning, {.index = 1}); },
     SecondHeader(true, true, 2, 1),
     "Header 2 has Version 2 and LogVersion 1; they should be 1 and 0, so it could not stand in for header 1."},
    {"BothRegionTablesDamaged", [] { return Found(Check::kRegionTableCopyDamaged, Severity::kFailure, {.index = 0}); },
     RegionTables(true, false, true),
     "Region table copy 1 has a wrong checksum, and copy 2 has no valid signature: no reader can find the regions."},
    {"RegionTableEntryLimit",
     [] { return Found(Check::kRegionTableEntryLimit, Severity::kFailure, {.index = 1, .found = 3000}); }, Nothing,
     "Region table copy 2 lists 3000 entries; the format allows at most 2047."},
    {"DuplicateRegion",
     [] {
       // The place's kind becomes the parenthesis "(the metadata region)"; its zero offset and
       // length are not named.
       return WithPlace(Found(Check::kRegionTableDuplicateRegion, Severity::kFailure, {.index = 2}),
                        {Place::kMetadataRegion, 0, 0});
     },
     Nothing, "Region table entry 2 repeats the GUID of an earlier entry (the metadata region)."},
    {"RegionPlace",
     [] {
       // The entry's own offset 4096 and length 1048576 are named. 4096 is not a multiple of 1
       // MiB.
       return WithPlace(Found(Check::kRegionTableRegionPlace, Severity::kFailure, {.index = 2, .offset = 4096}),
                        {Place::kOtherRegion, 4096, 1048576});
     },
     Nothing,
     "Region table entry 2 (a region of another kind) lies at offset 4096 with length 1048576; both should be "
     "multiples of 1 MiB, beyond the 1 MiB header section."},
    {"MissingRegion",
     [] {
       return WithPlace(Found(Check::kRegionTableMissingRegion, Severity::kFailure, {.index = 0}),
                        {Place::kBatRegion, 0, 0});
     },
     Nothing, "Region table copy 1 does not list the BAT region."},
    {"MetadataRegionTooSmall", [] { return Found(Check::kMetadataTable, Severity::kFailure); }, Nothing,
     "The metadata region is too small to hold its table."},
    {"MetadataTableWithoutSignature",
     [] {
       // no_signature takes over the sentence: neither the found count 5 nor 2047 appears in it.
       StructureFact fact = Found(Check::kMetadataTable, Severity::kFailure, {.found = 5, .expected = 2047});
       fact.no_signature = true;
       return fact;
     },
     Nothing, "The metadata table has no valid signature."},
    {"MetadataTableTooLong",
     [] { return Found(Check::kMetadataTable, Severity::kFailure, {.found = 3000, .expected = 2047}); }, Nothing,
     "The metadata table lists 3000 entries; the format allows at most 2047, within the region."},
    {"DuplicateItem", [] { return Found(Check::kMetadataDuplicateItem, Severity::kFailure, {.index = 4}); }, Nothing,
     "Metadata table entry 4 lists an item that an earlier entry already lists."},
    {"UnknownRequiredItem", [] { return Found(Check::kMetadataUnknownRequiredItem, Severity::kFailure, {.index = 6}); },
     Nothing,
     "Metadata table entry 6 names an item this format does not know and marks it required, so a conforming reader "
     "must refuse the file."},
    {"ItemOutsideTheRegion",
     [] {
       // The item adds "(Virtual Disk Size)". found is the region offset, here 4096, below the 64
       // KiB (65536) the rule asks for.
       StructureFact fact = Found(Check::kMetadataItemPlace, Severity::kFailure, {.index = 1, .found = 4096});
       fact.item = StandardItem::kVirtualDiskSize;
       fact.length = 8;
       return fact;
     },
     Nothing,
     "Metadata item 1 (Virtual Disk Size) lies at region offset 4096 with length 8; an item should lie inside the "
     "region, at 64 KiB or later, and hold at most 1 MiB."},
    {"UserItemTooShort",
     [] {
       // With no standard item set, the sentence names the index alone, with no parenthesis.
       StructureFact fact = Found(Check::kMetadataItemPlace, Severity::kFailure, {.index = 7, .found = 65536});
       fact.length = 0;
       return fact;
     },
     Nothing,
     "Metadata item 7 lies at region offset 65536 with length 0; an item should lie inside the region, at 64 KiB or "
     "later, and hold at most 1 MiB."},
    {"StandardItemTooShort",
     [] {
       // too_short switches to the short form: it states the place and "too short for its value"
       // instead of the general rule.
       StructureFact fact = Found(Check::kMetadataItemPlace, Severity::kFailure, {.index = 2, .found = 65536});
       fact.item = StandardItem::kPage83Data;
       fact.length = 8;
       fact.too_short = true;
       return fact;
     },
     Nothing, "Metadata item 2 (Page 83 Data) lies at region offset 65536 with length 8, too short for its value."},
    {"MissingItem",
     [] { return WithItem(Found(Check::kMetadataMissingItem, Severity::kFailure), StandardItem::kLogicalSectorSize); },
     Nothing, "The metadata table has no usable Logical Sector Size item, which every VHDX needs."},
    {"Flags", [] { return Found(Check::kMetadataFlags, Severity::kFailure, {.found = 12}); }, Nothing,
     "The file parameters' flags are 12: only the two lowest bits have a meaning, the others should be zero."},
    {"OneByteBlocks", [] { return Found(Check::kMetadataBlockSize, Severity::kFailure, {.found = 1}); }, Nothing,
     "The block size is 1 byte; it should be a power of two from 1 MiB to 256 MiB."},
    {"BatReadRefused",
     [] {
       // A status adds "(system status 5)". The next row, without one, says instead that the file
       // ended early.
       StructureFact fact = Found(Check::kBatRead, Severity::kFailure, {.offset = 3145728});
       fact.status = 5;
       return fact;
     },
     Nothing, "The BAT cannot be read at offset 3145728 (system status 5)."},
    {"BatReadPastTheEnd", [] { return Found(Check::kBatRead, Severity::kFailure, {.offset = 3145728}); }, Nothing,
     "The BAT cannot be read at offset 3145728: the file ended early."},
    {"LogReadRefused",
     [] {
       StructureFact fact = Found(Check::kLogRead, Severity::kFailure, {.offset = 1048576});
       fact.status = 5;
       return fact;
     },
     Nothing, "The log cannot be read at offset 1048576 (system status 5)."},
    {"MetadataReadPastTheEnd", [] { return Found(Check::kMetadataRead, Severity::kFailure, {.offset = 2097152}); },
     Nothing, "The metadata region cannot be read at offset 2097152: the file ended early."},
    {"ManyPartiallyPresentBlocksWithoutTheirBitmap",
     [] {
       // other_index gives "entry 128", found and expected give "state 0, not 6", and in_all gives
       // "(4 entries in all)".
       StructureFact fact =
           Found(Check::kBatSectorBitmapMissing, Severity::kFailure, {.index = 3, .found = 0, .expected = 6});
       fact.other_index = 128;
       fact.in_all = 4;
       return fact;
     },
     Nothing,
     "BAT entry 3 is partially present, but the sector bitmap entry of its chunk (entry 128) is in state 0, not 6, so "
     "no bitmap tells its sectors from the parent's (4 entries in all)."},
    {"ParentLocatorTooShortForItsEntries",
     [] { return Found(Check::kParentLocatorEntryCount, Severity::kFailure, {.found = 40, .expected = 56}); }, Nothing,
     "The parent locator item holds 40 bytes, too short for its header and the 3 key-value entries it lists (56 bytes "
     "in all)."},
    {"BitmapStateInADiskWithAParent", [] { return BatEntry(Check::kBatState, 7, true, 1); },
     [](Inspection& inspection) { inspection.structure->has_parent = true; },
     "BAT entry 40 (a sector bitmap entry) is in state 7, which the format does not allow for it."},
    {"ManyReservedBits", [] { return BatEntry(Check::kBatReservedBits, 6, false, 3); }, Nothing,
     "BAT entry 40 has reserved bits set (value 7340046) (3 entries in all)."},
    {"ManyBlocksOnEachOther", [] { return BatEntry(Check::kBatBlockOverlap, 6, false, 2); }, Nothing,
     "BAT entry 40 (state 6) puts its payload block at offset 7340032, on a block that an earlier entry locates (2 "
     "entries in all)."},
    {"TruncatedPlacesAndSomeBlocks",
     [] {
       // The cut places are joined in list order as "the log, the BAT region and the metadata
       // region". lost_blocks and present_blocks give "2 of its 5 present blocks".
       StructureFact fact =
           Found(Check::kFileTruncated, Severity::kFailure, {.offset = 100, .found = 100, .expected = 9437184});
       fact.cut = {Place::kLog, Place::kBatRegion, Place::kMetadataRegion};
       fact.lost_blocks = 2;
       fact.present_blocks = 5;
       return fact;
     },
     Nothing,
     "The file ends at byte 100 but should reach to byte 9437184: the log, the BAT region and the metadata region, "
     "and 2 of its 5 present blocks lie past its end, so it was cut short."},
    {"TruncatedOnePresentBlock",
     [] {
       // With no cut places and one present block lost, the sentence reads "its one present
       // block".
       StructureFact fact =
           Found(Check::kFileTruncated, Severity::kFailure, {.offset = 100, .found = 100, .expected = 9437184});
       fact.lost_blocks = 1;
       fact.present_blocks = 1;
       return fact;
     },
     Nothing,
     "The file ends at byte 100 but should reach to byte 9437184: its one present block lies past its end, so it was "
     "cut short."},
};

class StructureSentence : public testing::TestWithParam<SentenceCase> {};

TEST_P(StructureSentence, SaysWhatWasFound) {
  const SentenceCase& c = GetParam();
  Inspection inspection;
  // The structure is emplaced before records runs, so the helpers can write into it.
  inspection.structure.emplace();
  c.records(inspection);
  EXPECT_EQ(DescribeStructureFact(c.fact(), inspection), c.sentence);
}

INSTANTIATE_TEST_SUITE_P(Forms, StructureSentence, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SentenceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace inspect_test
