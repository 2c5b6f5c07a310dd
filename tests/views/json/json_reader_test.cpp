// Reading a line of the JSON view back into the inspection it was written
// from: every record and finding, the text program's lines the object
// carries, and the problem named for a line that is not a valid object, for
// each kind of fault (the report program names it with the line's number).
#include <gtest/gtest.h>

#include <string>

#include "views/json/json_reader.h"
#include "views/json/json_report.h"

namespace {

namespace json = vhdx_inspect::views::json;
using vhdx_inspect::Check;
using vhdx_inspect::GptSide;
using vhdx_inspect::Inspection;
using vhdx_inspect::Verdict;

// Fills the GUID's bytes with first, first + 17, first + 34 and so on, each kept to its low 8
// bits. For example, first 1 gives 1, 18, 35, and for a 16-byte GUID its last byte is 1 + 255 =
// 256, stored as 0. GUIDs made from different first values therefore differ, so one read into the
// wrong field shows.
vhdx_inspect::Guid GuidOf(std::uint8_t first) {
  vhdx_inspect::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<std::uint8_t>(first + i * 17);
  return guid;
}

// An inspection with every record there and no field at its default, so
// that a field read into the wrong member, or not at all, shows.
Inspection EveryRecord() {
  Inspection inspection;
  // A path with bytes above 0x7F, so text outside ASCII goes through both the writer and the
  // reader.
  inspection.path = "dir/\xC3\xA9.vhdx";
  // The table below shows the reader refusing gpt_mismatch when gpt_findings is empty. The
  // findings set further down are needed for this object to be read at all.
  inspection.verdict = Verdict::kGptMismatch;
  // Three different GUIDs, so a reader that swaps any two of them fails the equality check.
  inspection.header = vhdx_inspect::HeaderRecord{7, 1, 0, 1048576, 1048576, GuidOf(1), GuidOf(2), GuidOf(3)};
  inspection.regions = vhdx_inspect::RegionsRecord{3145728, 1048576, 2097152, 1048576, 4194304};
  inspection.metadata = vhdx_inspect::MetadataRecord{33554432, 1073741824, 512, 4096, 8192};
  // All nine values differ, so a value read into a neighbouring member shows. The negative one
  // exercises a signed field.
  inspection.plugin = vhdx_inspect::PluginHeaderRecord{65536, 1200, 2, 1073741824, 17408, 16896, -5242880, 4096, 1100};
  // A Windows path whose backslashes the JSON line must carry as escapes, and which the reader
  // must turn back into single characters.
  inspection.volumes = {vhdx_inspect::VolumeRecord{512, 40, 510, 629145600, 0, 0, 40, "D:\\Images\\system.twb"}};
  // The negative value sits in a signed field. The table's trailer offset case shows the reader
  // accepting such a field from -2^63 to 2^63-1 only.
  inspection.partition_area = vhdx_inspect::PartitionAreaRecord{17408, 16896, -5242880};
  vhdx_inspect::MbrRecord mbr;
  mbr.disk_signature = 0x12345678;
  // Only the first MBR partition entry is filled. The rest keep their defaults and must read back
  // as defaults.
  mbr.partitions[0] = {true, 0x80, 0, 2, 1, 0xEE, 254, 1023, 63, 1, 2097151};
  inspection.mbr = mbr;
  vhdx_inspect::GptRecord gpt;
  // Written as 16 hexadecimal digits: the table's signature case finds "4546492050415254" in the
  // line and expects the reader to refuse the eight characters themselves.
  gpt.signature = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};
  gpt.revision = 0x10000;
  gpt.header_size = 92;
  gpt.header_crc32 = 0xDEADBEEF;
  gpt.my_lba = 1;
  gpt.alternate_lba = 2097151;
  gpt.first_usable_lba = 34;
  gpt.last_usable_lba = 2097118;
  gpt.disk_guid = GuidOf(4);
  gpt.partition_entry_lba = 2;
  gpt.number_of_partition_entries = 128;
  gpt.size_of_partition_entry = 128;
  gpt.partition_entry_array_crc32 = 0xCAFEF00D;
  // One entry with a type name, which is checked again after a move in the first test, and a
  // 64-bit attribute value with its top bit set. Its name, "data", is removed by the table's case
  // for a partition without a name.
  gpt.entries = {{GuidOf(5), GuidOf(6), 2048, 206847, 0x8000000000000001, "EFI system partition", "data", false}};
  inspection.primary_gpt = gpt;
  // The backup is the primary with my_lba and alternate_lba swapped. The two records therefore
  // differ, and a reader that filled both from one object fails.
  gpt.my_lba = 2097151;
  gpt.alternate_lba = 1;
  inspection.backup_gpt = gpt;
  // One finding with a side and one without, so both a present and an absent header key are read
  // back.
  inspection.gpt_findings = {
      {Check::kGptHeaderCrc, GptSide::kBackup, "The backup header's checksum is wrong.", 0xDEADBEEF, 0x1234},
      {Check::kGptEntryArrayCrcAgreement, std::nullopt, "The two headers differ.", 1, 2}};
  inspection.warnings = {{Check::kPartitionName, "Entry 1 is not named for its type.", 1, GptSide::kPrimary}};
  // A failure with all five optional numbers set, one of them negative, and a warning with none
  // set. The table's severity case rewrites this second finding's severity and expects the problem
  // at structure_findings[1].
  inspection.structure_findings = {
      {Check::kBatBlockOverlap, vhdx_inspect::Severity::kFailure, "A block lies on the log.", 3, 1048576, 6, -2, 5},
      {Check::kRegionTableCopiesDiffer, vhdx_inspect::Severity::kWarning, "Copy 2 differs.", {}, {}, {}, {}, {}}};
  vhdx_inspect::StructureRecord structure;
  structure.file_size = 6291456;
  // Two header copies and two region table copies. The table's one-header case adds a third
  // header, and the reader refuses it as "not 2 objects".
  structure.headers[0] = {65536, true, true, true, 7, 1, 0};
  structure.headers[1] = {131072, true, false, false, 6, 1, 0};
  structure.region_tables[0] = {196608, true, true, 2, false};
  structure.region_tables[1] = {262144, true, true, 2, true};
  structure.log_offset = 1048576;
  structure.log_length = 1048576;
  structure.log_state = vhdx_inspect::LogState::kReplayPending;
  structure.log_entries = 3;
  structure.log_first_sequence = 10;
  structure.log_last_sequence = 12;
  structure.log_data_sectors = 5;
  structure.log_zero_ranges = 1;
  structure.log_file_size_after_replay = 7340032;
  structure.has_parent = true;
  inspection.structure = structure;
  // Every counter in the BAT record gets its own value, so counts read into each other's members
  // show.
  vhdx_inspect::BatRecord bat;
  bat.offset = 3145728;
  bat.length = 1048576;
  bat.payload_blocks = 32;
  bat.chunk_ratio = 8192;
  bat.entries = 32;
  bat.entries_read = 31;
  bat.not_present = 20;
  bat.undefined = 1;
  bat.zero = 2;
  bat.unmapped = 3;
  bat.fully_present = 4;
  bat.partially_present = 5;
  bat.reserved_state = 6;
  bat.sector_bitmaps_present = 7;
  bat.sector_bitmaps_other = 8;
  bat.present_blocks = {{4194304, 33554432}, {71303168, 1048576}};
  // The last test removes this key to show that present_blocks_complete is still required.
  bat.present_blocks_complete = false;
  inspection.bat = bat;
  // Set explicitly, since a default Inspection writes is_plugin as null, as the next test shows.
  inspection.is_plugin = true;
  vhdx_inspect::VhdxRecord vhdx;
  vhdx.type = vhdx_inspect::DiskType::kDifferencing;
  vhdx.virtual_size = 1073741824;
  vhdx.block_size = 33554432;
  vhdx.logical_sector_size = 512;
  vhdx.physical_sector_size = 4096;
  vhdx.disk_id = GuidOf(7);
  vhdx.data_write_guid = GuidOf(8);
  vhdx.file_write_guid = GuidOf(9);
  vhdx.creator = "Writer \xE2\x80\x94 1.0";
  // A region with a name and one without, so both forms of a region entry read back.
  vhdx.regions = {{GuidOf(10), "bat", 3145728, 1048576, true}, {GuidOf(11), std::nullopt, 5242880, 65536, false}};
  vhdx.metadata_items = {{GuidOf(12), "parent_locator", 65536, 200, false, true, true},
                         {GuidOf(13), std::nullopt, 131072, 8, true, false, false}};
  // Entry values holding braces, hyphens and a backslash, which must pass through unchanged as
  // text.
  vhdx.parent_locator = vhdx_inspect::ParentLocatorRecord{
      GuidOf(14), {{"parent_linkage", "{01234567-89ab-cdef-0123-456789abcdef}"}, {"relative_path", "..\\base.vhdx"}}};
  inspection.vhdx = vhdx;
  return inspection;
}

// Reads the line back and compares the inspection through ==. It then writes what was read and
// expects the same bytes, so the reader misses nothing the writer puts in and adds nothing.
TEST(ReadJsonLine, ReadsEveryRecordAndFindingBackAsWritten) {
  const Inspection written = EveryRecord();
  const std::string line = json::JsonLine(written);
  json::LineReading reading = json::ReadJsonLine(line);
  ASSERT_TRUE(reading.object) << reading.problem << "\n" << line;
  EXPECT_EQ(reading.object->inspection, written);
  EXPECT_EQ(json::JsonLine(reading.object->inspection), line);
  // The views of the entries' type names outlive a move of what was read.
  json::ReadObject moved = std::move(*reading.object);
  EXPECT_EQ(moved.inspection.primary_gpt->entries[0].type_name, "EFI system partition");
}

// A value a record may lack is an absent key, read back as absent; an
// object written before is_plugin existed reads as not knowing it.
TEST(ReadJsonLine, AbsentValuesStayAbsent) {
  Inspection written;
  written.path = "a.vhdx";
  written.verdict = Verdict::kSound;
  // vhdx is present with only creator set. The expected text shows the unset optional fields left
  // out as keys, while the two lists stay as empty arrays.
  written.vhdx = vhdx_inspect::VhdxRecord{};
  written.vhdx->creator = "c";
  const std::string line = json::JsonLine(written);
  EXPECT_NE(line.find(R"("is_plugin":null)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("vhdx":{"creator":"c","regions":[],"metadata_items":[]})"), std::string::npos) << line;
  const json::LineReading reading = json::ReadJsonLine(line);
  ASSERT_TRUE(reading.object) << reading.problem;
  EXPECT_EQ(reading.object->inspection, written);

  // An object with no is_plugin key and no vhdx key. It is the same minimal set of keys that the
  // table's cases build on.
  const json::LineReading older =
      json::ReadJsonLine(R"({"schema_version":1,"path":"b.vhdx","verdict":"sound","gpt_findings":[],"warnings":[]})");
  ASSERT_TRUE(older.object) << older.problem;
  EXPECT_FALSE(older.object->inspection.is_plugin);
  EXPECT_FALSE(older.object->inspection.vhdx);
}

TEST(ReadJsonLine, KeepsTheLinesTheObjectCarries) {
  // A corrupt verdict carrying its failure object, which the reader requires for that verdict, as
  // the table's "corrupt without a failure" case shows.
  const std::string line =
      R"({"schema_version":1,"path":"b.vhdx","verdict":"corrupt","failure":{"check":"gpt_trailer.read",)"
      R"("message":"the failure's line","system_status":5,"description":"sentence"},"gpt_findings":[],)"
      R"("warnings":[{"check":"gpt.partition_name","message":"w","entry":2,"header":"backup"}]})";
  const json::LineReading reading = json::ReadJsonLine(line);
  ASSERT_TRUE(reading.object) << reading.problem;
  const Inspection& inspection = reading.object->inspection;
  EXPECT_EQ(inspection.verdict, Verdict::kCorrupt);
  ASSERT_TRUE(inspection.failure);
  EXPECT_EQ(inspection.failure->check, Check::kGptTrailerRead);
  EXPECT_EQ(inspection.failure->system_status, 5u);
  EXPECT_EQ(inspection.failure->description, "sentence");
  // The failure has no found key, so found stays absent.
  EXPECT_FALSE(inspection.failure->found);
  ASSERT_EQ(inspection.warnings.size(), 1u);
  EXPECT_EQ(inspection.warnings[0].check, Check::kPartitionName);
  EXPECT_EQ(inspection.warnings[0].side, GptSide::kBackup);
  EXPECT_EQ(inspection.warnings[0].entry, 2u);
  // The message texts come back in lines, kept apart from the inspection: the failure's message
  // and each warning's message.
  EXPECT_EQ(reading.object->lines.failure, "the failure's line");
  EXPECT_EQ(reading.object->lines.warnings, std::vector<std::string>{"w"});
  // A record the object does not hold is absent, never zero.
  EXPECT_FALSE(inspection.header);
  EXPECT_FALSE(inspection.structure);
}

// The line of EveryRecord() with `from` (which must be there) made `to`.
std::string EveryRecordWith(const std::string& from, const std::string& to) {
  std::string line = json::JsonLine(EveryRecord());
  const std::size_t at = line.find(from);
  if (at == std::string::npos) return "the test's text is not in the line: " + from;
  return line.replace(at, from.size(), to);
}

// One line the reader must refuse. what names the case in failure output; problem is the exact
// text ReadJsonLine must return.
struct Invalid {
  const char* what;
  std::string line;
  std::string problem;
};

class InvalidLine : public testing::TestWithParam<Invalid> {};

TEST_P(InvalidLine, IsRefusedNamingItsFault) {
  // Each case must give no object, and a problem equal to the expected one character for
  // character.
  const json::LineReading reading = json::ReadJsonLine(GetParam().line);
  EXPECT_FALSE(reading.object) << GetParam().what;
  EXPECT_EQ(reading.problem, GetParam().problem) << GetParam().what;
}

// The first input is 20 bytes and stops inside the object, and its problem names byte 21; the
// empty line names byte 1. So positions count from 1, and input cut short is named at the byte
// after its end. 4294967296 is 2^32 and 9223372036854775808 is 2^63, each one above its field's
// range.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidLine,
    testing::Values(
        Invalid{"not JSON", "{\"schema_version\":1,", "not JSON (byte 21)"}, Invalid{"empty", "", "not JSON (byte 1)"},
        Invalid{"an array", "[]", "not a JSON object"},
        Invalid{"no path", R"({"schema_version":1,"verdict":"sound","gpt_findings":[],"warnings":[]})",
                "path: missing"},
        Invalid{"another schema version",
                R"({"schema_version":2,"path":"a","verdict":"sound","gpt_findings":[],"warnings":[]})",
                "schema_version: not 1"},
        Invalid{"a path that is a number",
                R"({"schema_version":1,"path":7,"verdict":"sound","gpt_findings":[],"warnings":[]})",
                "path: not a string"},
        Invalid{"an unknown verdict",
                R"({"schema_version":1,"path":"a","verdict":"fine","gpt_findings":[],"warnings":[]})",
                "verdict: not one of the five verdicts"},
        Invalid{"the verdict of no inspection",
                R"({"schema_version":1,"path":"a","verdict":"not_inspected","gpt_findings":[],"warnings":[]})",
                "verdict: not one of the five verdicts"},
        Invalid{"corrupt without a failure",
                R"({"schema_version":1,"path":"a","verdict":"corrupt","gpt_findings":[],"warnings":[]})",
                "failure: missing for verdict corrupt"},
        Invalid{"sound with a failure",
                R"({"schema_version":1,"path":"a","verdict":"sound","failure":{"check":"header.crc","message":""},)"
                R"("gpt_findings":[],"warnings":[]})",
                "failure: present with verdict sound"},
        Invalid{"gpt_mismatch without findings",
                R"({"schema_version":1,"path":"a","verdict":"gpt_mismatch","gpt_findings":[],"warnings":[]})",
                "gpt_findings: empty with verdict gpt_mismatch"},
        Invalid{"a failure without its line",
                R"({"schema_version":1,"path":"a","verdict":"corrupt","failure":{"check":"header.crc"},)"
                R"("gpt_findings":[],"warnings":[]})",
                "failure.message: missing"},
        Invalid{"a warning that is not an object",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],"warnings":[3]})",
                "warnings[0]: not an object"},
        Invalid{"a check that is not a check's name",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],)"
                R"("warnings":[{"check":"<b>","message":""}]})",
                "warnings[0].check: not a check's name"},
        Invalid{"a check's name that names no check",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],)"
                R"("warnings":[{"check":"parent.locator","message":""}]})",
                "warnings[0].check: not a check this program knows"},
        Invalid{"a side that is neither",
                R"({"schema_version":1,"path":"a","verdict":"gpt_mismatch","gpt_findings":[{"check":"gpt.my_lba",)"
                R"("message":"","header":"middle"}],"warnings":[]})",
                "gpt_findings[0].header: neither \"primary\" nor \"backup\""},
        Invalid{"a severity that is neither", EveryRecordWith(R"("severity":"warning")", R"("severity":"info")"),
                "structure_findings[1].severity: neither \"failure\" nor \"warning\""},
        Invalid{"a negative offset",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],"warnings":[],)"
                R"("regions":{"bat_offset":-1,"bat_length":0,"metadata_offset":0,"metadata_length":0,)"
                R"("data_area_offset":0}})",
                "regions.bat_offset: not an integer from 0 to 2^64-1"},
        Invalid{"a length above its 32 bits", EveryRecordWith(R"("bat_length":1048576)", R"("bat_length":4294967296)"),
                "regions.bat_length: not an integer from 0 to 2^32-1"},
        Invalid{"a file size that is a fraction",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],"warnings":[],)"
                R"("structure":{"file_size":1.5,"headers":[],"region_tables":[],"log_offset":0,"log_length":0}})",
                "structure.file_size: not an integer from 0 to 2^64-1"},
        Invalid{"one header copy",
                EveryRecordWith(R"("headers":[{"offset":65536,)", R"("headers":[{"offset":0},{"offset":65536,)"),
                "structure.headers: not 2 objects"},
        Invalid{"a partition without a name", EveryRecordWith(R"("name":"data",)", ""),
                "primary_gpt.entries[0].name: missing"},
        Invalid{"a GUID in upper case", EveryRecordWith(R"("log_guid":"36251403)", R"("log_guid":"3625140A)"),
                "header.log_guid: not a GUID in registry form"},
        Invalid{"a signature that is not hexadecimal",
                EveryRecordWith(R"("signature":"4546492050415254")", R"("signature":"EFI PART")"),
                "primary_gpt.signature: not 8 bytes in hexadecimal"},
        Invalid{"a trailer offset above 2^63-1",
                R"({"schema_version":1,"path":"a","verdict":"sound","gpt_findings":[],"warnings":[],)"
                R"("partition_area":{"mbr_gpt_size":1,"gpt_trailer_length":1,)"
                R"("gpt_trailer_offset":9223372036854775808}})",
                "partition_area.gpt_trailer_offset: not an integer from -2^63 to 2^63-1"}));

}  // namespace

// A record's field added after objects with the record were first written
// may be missing: such an object is one written before, and the field reads
// as its default. Any other field of the record is still required.
TEST(ReadJsonLine, AFieldAddedLaterMayBeMissing) {
  Inspection written = EveryRecord();
  // Emptied so that the two added keys appear as the exact text searched for below. Reading the
  // line without them must give back the written record, so they read as an empty list and true.
  written.bat->sector_bitmap_blocks.clear();
  std::string line = json::JsonLine(written);
  const std::string added = R"(,"sector_bitmap_blocks":[],"sector_bitmap_blocks_complete":true)";
  const std::size_t at = line.find(added);
  ASSERT_NE(at, std::string::npos) << line;
  line.erase(at, added.size());
  const json::LineReading reading = json::ReadJsonLine(line);
  ASSERT_TRUE(reading.object) << reading.problem;
  // Equality here shows the missing keys took the defaults that match what was written, not some
  // other value.
  EXPECT_EQ(reading.object->inspection, written);

  // Starts from the line that already lacks the added keys, then removes present_blocks_complete,
  // an original field. The reader must still refuse that by the field's full name.
  std::string lacking = line;
  const std::string complete = R"(,"present_blocks_complete":false)";
  ASSERT_NE(lacking.find(complete), std::string::npos) << lacking;
  lacking.erase(lacking.find(complete), complete.size());
  EXPECT_EQ(json::ReadJsonLine(lacking).problem, "bat.present_blocks_complete: missing");
}
