// Every check's number and name, pinned: scripts and stored JSON lines rely
// on both, so neither may change. A check that goes away leaves its number
// unused (33 and 100 to 103 are such numbers).
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include "vhdx_inspect/check.h"
#include "vhdx_inspect/inspection.h"
#include "vhdx_inspect/verdict.h"

namespace inspect_test {
namespace {

using vhdx_inspect::Check;

struct NamedCheck {
  std::uint16_t number;
  const char* name;
  // The structure it concerns (CheckSubjectName).
  const char* subject;
};

constexpr NamedCheck kChecks[] = {
    {1, "image.open", "whole_file"},
    {2, "header_section.read", "header_section"},
    {3, "header_section.short", "header_section"},
    {4, "file_identifier.signature", "file_identifier"},
    {5, "file_identifier.creator", "file_identifier"},
    {6, "header.signature", "header_copy"},
    {7, "header.crc", "header_copy"},
    {8, "region_table.crc", "region_table_copy"},
    {9, "region_table.signature", "region_table_copy"},
    {10, "region_table.entry_count", "region_table_copy"},
    {11, "region_table.bat_guid", "region_table_copy"},
    {12, "region_table.metadata_guid", "region_table_copy"},
    {13, "metadata_region.seek", "metadata"},
    {14, "metadata_region.read", "metadata"},
    {15, "metadata_table.signature", "metadata"},
    {16, "metadata_table.entry_count", "metadata"},
    {17, "metadata_table.plugin_missing", "metadata"},
    {18, "metadata_table.file_parameters_offset", "metadata"},
    {19, "metadata_table.virtual_disk_size_offset", "metadata"},
    {20, "metadata_table.logical_sector_size_offset", "metadata"},
    {21, "metadata_table.physical_sector_size_offset", "metadata"},
    {22, "metadata_table.plugin_offset", "metadata"},
    {23, "file_parameters.block_size", "metadata"},
    {24, "plugin.length", "metadata"},
    {25, "plugin.mbr_gpt_size_zero", "partition_area"},
    {26, "plugin.trailer_offset_zero", "gpt_trailer"},
    {27, "volume.offset", "metadata"},
    {28, "volume.size", "metadata"},
    {29, "volume.image_file_list", "metadata"},
    {30, "plugin.total_size", "metadata"},
    {31, "partition_area.size", "partition_area"},
    {32, "gpt_trailer.length", "gpt_trailer"},
    {34, "partition_tables.fit", "partition_area"},
    {35, "partition_area.seek", "partition_area"},
    {36, "partition_area.read", "partition_area"},
    {37, "gpt_trailer.seek", "gpt_trailer"},
    {38, "gpt_trailer.read", "gpt_trailer"},
    {39, "inspection.out_of_memory", "whole_file"},
    {50, "gpt.signature", "gpt_header"},
    {51, "gpt.revision", "gpt_header"},
    {52, "gpt.header_size", "gpt_header"},
    {53, "gpt.number_of_partition_entries", "gpt_entries"},
    {54, "gpt.size_of_partition_entry", "gpt_entries"},
    {55, "gpt.header_crc", "gpt_header"},
    {56, "gpt.entry_array_crc", "gpt_entries"},
    {57, "gpt.my_lba", "gpt_header"},
    {58, "gpt.alternate_lba", "gpt_header"},
    {59, "gpt.first_usable_lba", "gpt_header"},
    {60, "gpt.last_usable_lba", "gpt_header"},
    {61, "gpt.entry_array_crc_agreement", "gpt_entries"},
    {80, "metadata.virtual_disk_size", "metadata"},
    {81, "header.log_guid", "log"},
    {82, "gpt.partition_name", "partition_entry"},
    {120, "file.truncated", "file_end"},
    {121, "header.copy_damaged", "header_copy"},
    {122, "header.no_valid_copy", "header_copy"},
    {123, "header.version", "header_copy"},
    {124, "header.log_version", "header_copy"},
    {125, "header.log_place", "log"},
    {126, "header.same_sequence", "header_copy"},
    {127, "region_table.copy_damaged", "region_table_copy"},
    {128, "region_table.copies_differ", "region_table_copy"},
    {129, "region_table.entry_limit", "region_table_copy"},
    {130, "region_table.duplicate_region", "region_table_copy"},
    {131, "region_table.region_place", "region_table_copy"},
    {132, "region_table.unknown_required", "region_table_copy"},
    {133, "region_table.missing_region", "region_table_copy"},
    {134, "file.overlap", "whole_file"},
    {135, "metadata.table", "metadata"},
    {136, "metadata.duplicate_item", "metadata"},
    {137, "metadata.missing_item", "metadata"},
    {138, "metadata.unknown_required_item", "metadata"},
    {139, "metadata.item_place", "metadata"},
    {140, "metadata.block_size", "metadata"},
    {141, "metadata.sector_size", "metadata"},
    {142, "metadata.disk_size", "metadata"},
    {143, "metadata.flags", "metadata"},
    {144, "bat.region_size", "bat"},
    {145, "bat.state", "bat"},
    {146, "bat.reserved_bits", "bat"},
    {147, "bat.block_overlap", "present_block"},
    {148, "bat.read", "bat"},
    {149, "log.replay_pending", "log"},
    {150, "log.no_valid_sequence", "log"},
    {151, "log.flushed_offset", "file_end"},
    {152, "log.read", "log"},
    {153, "metadata.read", "metadata"},
    {154, "parent_locator.missing", "metadata"},
    {155, "parent_locator.type", "metadata"},
    {156, "parent_locator.entry_count", "metadata"},
    {157, "parent_locator.entry_place", "metadata"},
    {158, "parent_locator.text", "metadata"},
    {159, "parent_locator.duplicate_key", "metadata"},
    {160, "parent_locator.linkage", "metadata"},
    {161, "bat.sector_bitmap_missing", "bat"},
    {162, "parent.not_found", "parent_chain"},
    {163, "parent.linkage", "parent_chain"},
    {164, "parent.sector_size", "parent_chain"},
    {165, "parent.disk_size", "parent_chain"},
    {166, "parent.damaged", "parent_chain"},
    {167, "parent.loop", "parent_chain"},
    {168, "parent.depth", "parent_chain"},
};

TEST(CheckNames, EveryNumberKeepsItsName) {
  std::set<std::string> names;
  for (const NamedCheck& c : kChecks) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(std::string(vhdx_inspect::CheckName(static_cast<Check>(c.number))), c.name);
    EXPECT_TRUE(names.insert(c.name).second) << "a name used twice";
    EXPECT_TRUE(std::regex_match(c.name, std::regex("[a-z0-9_]+(\\.[a-z0-9_]+)+")));
  }
}

TEST(CheckSubjects, EveryCheckNamesTheStructureItConcerns) {
  for (const NamedCheck& c : kChecks) {
    SCOPED_TRACE(c.name);
    const auto subject = vhdx_inspect::SubjectOf(static_cast<Check>(c.number));
    EXPECT_STREQ(vhdx_inspect::CheckSubjectName(subject), c.subject);
  }
  EXPECT_EQ(vhdx_inspect::SubjectOf(static_cast<Check>(99)), vhdx_inspect::CheckSubject::kWholeFile);
}

TEST(CheckNames, EveryOtherNumberNamesNoCheck) {
  std::set<std::uint16_t> named;
  for (const NamedCheck& c : kChecks) named.insert(c.number);
  for (std::uint32_t number = 0; number <= 1024; ++number) {
    if (named.count(static_cast<std::uint16_t>(number)) != 0) continue;
    SCOPED_TRACE(number);
    EXPECT_STREQ(vhdx_inspect::CheckName(static_cast<Check>(number)), "unknown");
  }
}

TEST(VerdictNames, EveryVerdictKeepsItsName) {
  using vhdx_inspect::Verdict;
  const std::pair<Verdict, const char*> verdicts[] = {
      {Verdict::kSound, "sound"},          {Verdict::kGptMismatch, "gpt_mismatch"},
      {Verdict::kCorrupt, "corrupt"},      {Verdict::kUnreadable, "unreadable"},
      {Verdict::kNotPlugin, "not_plugin"}, {Verdict::kNotInspected, "not_inspected"},
  };
  for (const auto& [verdict, name] : verdicts) EXPECT_STREQ(vhdx_inspect::VerdictName(verdict), name);
  EXPECT_EQ(vhdx_inspect::Inspection{}.verdict, Verdict::kNotInspected) << "a default value claims nothing";
}

// The log's states, as the JSON object and the Python module publish them.
TEST(LogStateNames, EveryStateKeepsItsName) {
  using vhdx_inspect::LogState;
  const std::pair<LogState, const char*> states[] = {
      {LogState::kUnknown, "unknown"},
      {LogState::kEmpty, "empty"},
      {LogState::kNotExamined, "not_examined"},
      {LogState::kReplayPending, "replay_pending"},
      {LogState::kNoValidSequence, "no_valid_sequence"},
      {LogState::kUnreadable, "unreadable"},
  };
  for (const auto& [state, name] : states) EXPECT_STREQ(vhdx_inspect::LogStateName(state), name);
}

}  // namespace
}  // namespace inspect_test
