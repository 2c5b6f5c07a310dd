// Every field of the inspection's records, named once: the JSON object
// (views/json/) and the Python module's classes are both made from these
// lists, so a field added to a record and here reaches both, under the same
// name and in the same order.
//
//   ForEachField(header, [&](const char* name, const auto& value) { ... });
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "vhdx_inspect/chain.h"
#include "vhdx_inspect/inspection.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/structure.h"
#include "vhdx_inspect/verdict.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::views {

// A GPT side's published name: "primary" or "backup".
constexpr const char* GptSideName(GptSide side) { return side == GptSide::kPrimary ? "primary" : "backup"; }

// An enumeration published by name: NamesOf<Enum>::kAll, every value an
// object may hold; Name(value), its name; kNoneOf, what a reader says of a
// name that is none of them. A record's field of such a type is written and
// read back by its name.
template <typename Enum>
struct NamesOf;

// Holds for any type with a NamesOf specialization that declares kAll. The primary NamesOf is only
// declared here, so for an enum without a specialization the requirement fails and the type is not
// treated as named.
template <typename T>
concept NamedEnum = requires {
  NamesOf<T>::kAll;
};

// kAll lists five verdicts and leaves out kNotInspected, so by the rule above no object holds it.
// Five is also the count kNoneOf quotes, so a verdict added here needs that text changed with it.
template <>
struct NamesOf<Verdict> {
  // The verdicts an inspector gives (never kNotInspected).
  static constexpr std::array kAll = {Verdict::kSound, Verdict::kGptMismatch, Verdict::kCorrupt, Verdict::kUnreadable,
                                      Verdict::kNotPlugin};
  // Forwards to VerdictName, so an object carries whatever that function returns; each value in
  // kAll needs a distinct name there for a reader to tell the values apart.
  static const char* Name(Verdict verdict) { return VerdictName(verdict); }
  static constexpr char kNoneOf[] = "not one of the five verdicts";
};

template <>
struct NamesOf<Severity> {
  // Two values, matching the two names kNoneOf quotes below.
  static constexpr std::array kAll = {Severity::kFailure, Severity::kWarning};
  static const char* Name(Severity severity) { return SeverityName(severity); }
  // The raw string keeps the inner quotes unescaped; the quoted names are written out by hand,
  // apart from SeverityName, so renaming a severity means editing this text too.
  static constexpr char kNoneOf[] = R"(neither "failure" nor "warning")";
};

template <>
struct NamesOf<GptSide> {
  static constexpr std::array kAll = {GptSide::kPrimary, GptSide::kBackup};
  // Uses GptSideName above, which returns "backup" for every value other than kPrimary, so even a
  // value outside kAll gets "backup" rather than no name.
  static const char* Name(GptSide side) { return GptSideName(side); }
  static constexpr char kNoneOf[] = R"(neither "primary" nor "backup")";
};

template <>
struct NamesOf<LogState> {
  // Six states, kUnknown among them, so an object may carry an unknown log state and have it read
  // back; the count of six is repeated in kNoneOf and must follow this list.
  static constexpr std::array kAll = {LogState::kUnknown,       LogState::kEmpty,           LogState::kNotExamined,
                                      LogState::kReplayPending, LogState::kNoValidSequence, LogState::kUnreadable};
  static const char* Name(LogState state) { return LogStateName(state); }
  static constexpr char kNoneOf[] = "not one of the log's six states";
};

template <>
struct NamesOf<DiskType> {
  // Three disk types; kNoneOf quotes their names, so they must agree with what DiskTypeName
  // returns for these values.
  static constexpr std::array kAll = {DiskType::kFixed, DiskType::kDynamic, DiskType::kDifferencing};
  static const char* Name(DiskType type) { return DiskTypeName(type); }
  static constexpr char kNoneOf[] = R"(not "fixed", "dynamic" or "differencing")";
};

template <>
struct NamesOf<ParentFoundBy> {
  // The four values, each published under the snake_case name that kNoneOf quotes.
  static constexpr std::array kAll = {ParentFoundBy::kRelativePath, ParentFoundBy::kVolumePath,
                                      ParentFoundBy::kAbsoluteWin32Path, ParentFoundBy::kFileName};
  static const char* Name(ParentFoundBy foundBy) { return ParentFoundByName(foundBy); }
  static constexpr char kNoneOf[] = R"(not "relative_path", "volume_path", "absolute_win32_path" or "file_name")";
};

// One field: its published name and the record's member.
template <typename Record, typename Value>
struct Field {
  // Key under which both the JSON object and the Python class show the member; within each list
  // below the names are unique.
  const char* name;
  // Pointer to the data member, applied as record.*member by ForEachField; Value is the member's
  // own type, which the concepts in this header sort into named enums, record lists, optionals or
  // plain values.
  Value Record::*member;
};

// Lets each list write Field{"name", &Record::member} with no template arguments: Record and Value
// come from the member pointer, so &HeaderRecord::version yields Field<HeaderRecord, T> with T the
// type of version.
template <typename Record, typename Value>
Field(const char*, Value Record::*) -> Field<Record, Value>;

// FieldsOf<Record>::kList: the record's fields in published order.
template <typename Record>
struct FieldsOf;

// True for the records that have a list.
template <typename T>
concept DescribedRecord = requires {
  FieldsOf<T>::kList;
};

// True for a fixed or growing list of such records (the MBR's partitions,
// a GPT's entries).
template <typename T>
struct IsRecordList : std::false_type {};
// Only arrays and vectors whose element type has its own list count, so an array of plain values,
// such as bytes, is not a record list.
template <DescribedRecord T, std::size_t N>
struct IsRecordList<std::array<T, N>> : std::true_type {};
template <DescribedRecord T>
struct IsRecordList<std::vector<T>> : std::true_type {};
// Wraps the trait as a concept so it can constrain templates and overloads directly.
template <typename T>
concept RecordList = IsRecordList<T>::value;

// A field that a record may lack: the JSON object leaves its key out, and
// Python gives None.
template <typename T>
struct IsOptionalField : std::false_type {};
// Only std::optional counts; a field of any other type is never optional by this test.
template <typename T>
struct IsOptionalField<std::optional<T>> : std::true_type {};
template <typename T>
concept OptionalField = IsOptionalField<T>::value;

// The fields added to a record after objects with it were first written:
// FieldsOf<Record>::kAddedLater, where a record has such fields. A reader
// takes an object without one as one written before it, with the field at
// its default.
template <typename Record>
constexpr bool AddedLater(std::string_view name) {
  // The requires-expression checks at compile time whether the record has kAddedLater; without one
  // the loop is not compiled and the answer is false, as AddedLater<HeaderRecord>("version")
  // gives.
  if constexpr (requires { FieldsOf<Record>::kAddedLater; }) {
    // Compared as string_view, so characters are matched rather than pointers; a linear scan
    // suffices for BatRecord's two names, and AddedLater<BatRecord>("sector_bitmap_blocks")
    // returns true at its first entry.
    for (const std::string_view added : FieldsOf<Record>::kAddedLater) {
      if (added == name) return true;
    }
  }
  return false;
}

// Calls visit(name, member pointer) for each field of Record.
template <DescribedRecord Record, typename Visit>
constexpr void ForEachMember(Visit&& visit) {
  // std::apply unpacks the kList tuple, and the comma fold calls visit once for each Field, left
  // to right, so fields arrive in published order. Each call passes a differently typed member
  // pointer, so visit must be generic, such as a lambda taking auto.
  std::apply([&](const auto&... field) { (visit(field.name, field.member), ...); }, FieldsOf<Record>::kList);
}

// Calls visit(name, value) for each field of `record`.
template <DescribedRecord Record, typename Visit>
void ForEachField(const Record& record, Visit&& visit) {
  // Applies each member pointer to `record`, so visit receives the field itself as a const lvalue;
  // for a HeaderRecord the first call is visit("sequence_number", header.sequence_number).
  ForEachMember<Record>([&](const char* name, auto member) { visit(name, record.*member); });
}

// Each list's order is the published order, so moving an entry reorders the JSON keys and the
// Python fields. Each name here equals its member's name, though nothing enforces it: a key can
// change without touching the record.
template <>
struct FieldsOf<HeaderRecord> {
  static constexpr auto kList = std::make_tuple(
      Field{"sequence_number", &HeaderRecord::sequence_number}, Field{"version", &HeaderRecord::version},
      Field{"log_version", &HeaderRecord::log_version}, Field{"log_length", &HeaderRecord::log_length},
      Field{"log_offset", &HeaderRecord::log_offset}, Field{"file_write_guid", &HeaderRecord::file_write_guid},
      Field{"data_write_guid", &HeaderRecord::data_write_guid}, Field{"log_guid", &HeaderRecord::log_guid});
};

template <>
struct FieldsOf<RegionsRecord> {
  static constexpr auto kList =
      std::make_tuple(Field{"bat_offset", &RegionsRecord::bat_offset}, Field{"bat_length", &RegionsRecord::bat_length},
                      Field{"metadata_offset", &RegionsRecord::metadata_offset},
                      Field{"metadata_length", &RegionsRecord::metadata_length},
                      Field{"data_area_offset", &RegionsRecord::data_area_offset});
};

template <>
struct FieldsOf<MetadataRecord> {
  static constexpr auto kList = std::make_tuple(Field{"block_size", &MetadataRecord::block_size},
                                                Field{"virtual_disk_size", &MetadataRecord::virtual_disk_size},
                                                Field{"logical_sector_size", &MetadataRecord::logical_sector_size},
                                                Field{"physical_sector_size", &MetadataRecord::physical_sector_size},
                                                Field{"chunk_ratio", &MetadataRecord::chunk_ratio});
};

template <>
struct FieldsOf<PluginHeaderRecord> {
  // mbr_gpt_size, gpt_trailer_length and gpt_trailer_offset carry the same keys, in the same
  // order, as in PartitionAreaRecord, so readers find them under one name in either object.
  static constexpr auto kList =
      std::make_tuple(Field{"offset", &PluginHeaderRecord::offset}, Field{"length", &PluginHeaderRecord::length},
                      Field{"revision", &PluginHeaderRecord::revision},
                      Field{"virtual_disk_size", &PluginHeaderRecord::virtual_disk_size},
                      Field{"mbr_gpt_size", &PluginHeaderRecord::mbr_gpt_size},
                      Field{"gpt_trailer_length", &PluginHeaderRecord::gpt_trailer_length},
                      Field{"gpt_trailer_offset", &PluginHeaderRecord::gpt_trailer_offset},
                      Field{"max_metadata_size", &PluginHeaderRecord::max_metadata_size},
                      Field{"total_metadata_size", &PluginHeaderRecord::total_metadata_size});
};

template <>
struct FieldsOf<VolumeRecord> {
  // A member left out of this list reaches neither the JSON object nor the Python class, since
  // both views are built only from these lists.
  static constexpr auto kList = std::make_tuple(
      Field{"size", &VolumeRecord::size}, Field{"metadata_offset", &VolumeRecord::metadata_offset},
      Field{"my_size", &VolumeRecord::my_size}, Field{"volume_size", &VolumeRecord::volume_size},
      Field{"password_size", &VolumeRecord::password_size}, Field{"password_offset", &VolumeRecord::password_offset},
      Field{"image_file_list_bytes", &VolumeRecord::image_file_list_bytes},
      Field{"image_file_list", &VolumeRecord::image_file_list});
};

template <>
struct FieldsOf<PartitionAreaRecord> {
  static constexpr auto kList = std::make_tuple(Field{"mbr_gpt_size", &PartitionAreaRecord::mbr_gpt_size},
                                                Field{"gpt_trailer_length", &PartitionAreaRecord::gpt_trailer_length},
                                                Field{"gpt_trailer_offset", &PartitionAreaRecord::gpt_trailer_offset});
};

template <>
struct FieldsOf<MbrPartitionRecord> {
  // These fields are what each element of MbrRecord's partitions shows; giving MbrPartitionRecord
  // a list is what makes an array or vector of it a RecordList.
  static constexpr auto kList = std::make_tuple(
      Field{"bootable", &MbrPartitionRecord::bootable}, Field{"status", &MbrPartitionRecord::status},
      Field{"start_head", &MbrPartitionRecord::start_head},
      Field{"start_cylinder", &MbrPartitionRecord::start_cylinder},
      Field{"start_sector", &MbrPartitionRecord::start_sector}, Field{"type", &MbrPartitionRecord::type},
      Field{"end_head", &MbrPartitionRecord::end_head}, Field{"end_cylinder", &MbrPartitionRecord::end_cylinder},
      Field{"end_sector", &MbrPartitionRecord::end_sector}, Field{"sector_offset", &MbrPartitionRecord::sector_offset},
      Field{"sector_count", &MbrPartitionRecord::sector_count});
};

template <>
struct FieldsOf<MbrRecord> {
  // partitions is the record list named in the comment above IsRecordList, each element shown with
  // MbrPartitionRecord's fields.
  static constexpr auto kList =
      std::make_tuple(Field{"disk_signature", &MbrRecord::disk_signature}, Field{"partitions", &MbrRecord::partitions});
};

template <>
struct FieldsOf<GptEntryRecord> {
  static constexpr auto kList = std::make_tuple(
      Field{"type_guid", &GptEntryRecord::type_guid}, Field{"unique_guid", &GptEntryRecord::unique_guid},
      Field{"first_lba", &GptEntryRecord::first_lba}, Field{"last_lba", &GptEntryRecord::last_lba},
      Field{"attributes", &GptEntryRecord::attributes}, Field{"type_name", &GptEntryRecord::type_name},
      Field{"name", &GptEntryRecord::name}, Field{"name_fits_type", &GptEntryRecord::name_fits_type});
};

template <>
struct FieldsOf<GptRecord> {
  // entries is last, so an object's header fields come before its list of entry records.
  static constexpr auto kList = std::make_tuple(
      Field{"signature", &GptRecord::signature}, Field{"revision", &GptRecord::revision},
      Field{"header_size", &GptRecord::header_size}, Field{"header_crc32", &GptRecord::header_crc32},
      Field{"my_lba", &GptRecord::my_lba}, Field{"alternate_lba", &GptRecord::alternate_lba},
      Field{"first_usable_lba", &GptRecord::first_usable_lba}, Field{"last_usable_lba", &GptRecord::last_usable_lba},
      Field{"disk_guid", &GptRecord::disk_guid}, Field{"partition_entry_lba", &GptRecord::partition_entry_lba},
      Field{"number_of_partition_entries", &GptRecord::number_of_partition_entries},
      Field{"size_of_partition_entry", &GptRecord::size_of_partition_entry},
      Field{"partition_entry_array_crc32", &GptRecord::partition_entry_array_crc32},
      Field{"entries", &GptRecord::entries});
};

template <>
struct FieldsOf<HeaderCopyRecord> {
  // HeaderCopyRecord and RegionTableCopyRecord both open with offset, signature_valid and
  // checksum_valid, in that order, so the two kinds of copy line up key by key.
  static constexpr auto kList = std::make_tuple(
      Field{"offset", &HeaderCopyRecord::offset}, Field{"signature_valid", &HeaderCopyRecord::signature_valid},
      Field{"checksum_valid", &HeaderCopyRecord::checksum_valid}, Field{"current", &HeaderCopyRecord::current},
      Field{"sequence_number", &HeaderCopyRecord::sequence_number}, Field{"version", &HeaderCopyRecord::version},
      Field{"log_version", &HeaderCopyRecord::log_version});
};

template <>
struct FieldsOf<RegionTableCopyRecord> {
  static constexpr auto kList = std::make_tuple(Field{"offset", &RegionTableCopyRecord::offset},
                                                Field{"signature_valid", &RegionTableCopyRecord::signature_valid},
                                                Field{"checksum_valid", &RegionTableCopyRecord::checksum_valid},
                                                Field{"entry_count", &RegionTableCopyRecord::entry_count},
                                                Field{"same_as_copy_1", &RegionTableCopyRecord::same_as_copy_1});
};

template <>
struct FieldsOf<ExtentRecord> {
  static constexpr auto kList =
      std::make_tuple(Field{"offset", &ExtentRecord::offset}, Field{"length", &ExtentRecord::length});
};

template <>
struct FieldsOf<BatRecord> {
  static constexpr auto kList = std::make_tuple(
      Field{"offset", &BatRecord::offset}, Field{"length", &BatRecord::length},
      Field{"payload_blocks", &BatRecord::payload_blocks}, Field{"chunk_ratio", &BatRecord::chunk_ratio},
      Field{"entries", &BatRecord::entries}, Field{"entries_read", &BatRecord::entries_read},
      Field{"not_present", &BatRecord::not_present}, Field{"undefined", &BatRecord::undefined},
      Field{"zero", &BatRecord::zero}, Field{"unmapped", &BatRecord::unmapped},
      Field{"fully_present", &BatRecord::fully_present}, Field{"partially_present", &BatRecord::partially_present},
      Field{"reserved_state", &BatRecord::reserved_state},
      Field{"sector_bitmaps_present", &BatRecord::sector_bitmaps_present},
      Field{"sector_bitmaps_other", &BatRecord::sector_bitmaps_other},
      Field{"present_blocks", &BatRecord::present_blocks},
      Field{"present_blocks_complete", &BatRecord::present_blocks_complete},
      Field{"sector_bitmap_blocks", &BatRecord::sector_bitmap_blocks},
      Field{"sector_bitmap_blocks_complete", &BatRecord::sector_bitmap_blocks_complete});
  // Each name must equal a kList name exactly, since AddedLater compares text; a reader then takes
  // a BAT object missing either key as written before it and leaves that field at its default.
  static constexpr std::array<std::string_view, 2> kAddedLater = {"sector_bitmap_blocks",
                                                                  "sector_bitmap_blocks_complete"};
};

template <>
struct FieldsOf<StructureRecord> {
  // has_parent is last; a new field placed after it is appended to every object's keys, while one
  // inserted earlier shifts the Python class's field order.
  static constexpr auto kList = std::make_tuple(
      Field{"file_size", &StructureRecord::file_size}, Field{"headers", &StructureRecord::headers},
      Field{"region_tables", &StructureRecord::region_tables}, Field{"log_offset", &StructureRecord::log_offset},
      Field{"log_length", &StructureRecord::log_length}, Field{"log_state", &StructureRecord::log_state},
      Field{"log_entries", &StructureRecord::log_entries},
      Field{"log_first_sequence", &StructureRecord::log_first_sequence},
      Field{"log_last_sequence", &StructureRecord::log_last_sequence},
      Field{"log_data_sectors", &StructureRecord::log_data_sectors},
      Field{"log_zero_ranges", &StructureRecord::log_zero_ranges},
      Field{"log_file_size_after_replay", &StructureRecord::log_file_size_after_replay},
      Field{"has_parent", &StructureRecord::has_parent});
};

template <>
struct FieldsOf<RegionRecord> {
  static constexpr auto kList = std::make_tuple(
      Field{"guid", &RegionRecord::guid}, Field{"name", &RegionRecord::name}, Field{"offset", &RegionRecord::offset},
      Field{"length", &RegionRecord::length}, Field{"required", &RegionRecord::required});
};

template <>
struct FieldsOf<MetadataItemRecord> {
  // Shares guid, name, offset and length, in that order, with RegionRecord, followed by three
  // flags.
  static constexpr auto kList = std::make_tuple(
      Field{"guid", &MetadataItemRecord::guid}, Field{"name", &MetadataItemRecord::name},
      Field{"offset", &MetadataItemRecord::offset}, Field{"length", &MetadataItemRecord::length},
      Field{"is_user", &MetadataItemRecord::is_user}, Field{"is_virtual_disk", &MetadataItemRecord::is_virtual_disk},
      Field{"is_required", &MetadataItemRecord::is_required});
};

template <>
struct FieldsOf<ParentLocatorEntryRecord> {
  // If ParentLocatorRecord's entries holds these in an array or vector, it counts as a record list
  // only because this list exists, since IsRecordList requires a described element.
  static constexpr auto kList =
      std::make_tuple(Field{"key", &ParentLocatorEntryRecord::key}, Field{"value", &ParentLocatorEntryRecord::value});
};

template <>
struct FieldsOf<ParentLocatorRecord> {
  static constexpr auto kList =
      std::make_tuple(Field{"type", &ParentLocatorRecord::type}, Field{"entries", &ParentLocatorRecord::entries});
};

template <>
struct FieldsOf<VhdxRecord> {
  // Twelve fields, seen by a visitor in this order: type, sizes, GUIDs and creator first, then
  // regions, metadata items and the parent locator.
  static constexpr auto kList = std::make_tuple(
      Field{"type", &VhdxRecord::type}, Field{"virtual_size", &VhdxRecord::virtual_size},
      Field{"block_size", &VhdxRecord::block_size}, Field{"logical_sector_size", &VhdxRecord::logical_sector_size},
      Field{"physical_sector_size", &VhdxRecord::physical_sector_size}, Field{"disk_id", &VhdxRecord::disk_id},
      Field{"data_write_guid", &VhdxRecord::data_write_guid}, Field{"file_write_guid", &VhdxRecord::file_write_guid},
      Field{"creator", &VhdxRecord::creator}, Field{"regions", &VhdxRecord::regions},
      Field{"metadata_items", &VhdxRecord::metadata_items}, Field{"parent_locator", &VhdxRecord::parent_locator});
};

template <>
struct FieldsOf<ChainLinkRecord> {
  // A record gaining a field needs a Field here to reach either view, plus a kAddedLater entry if
  // objects without it already exist, as BatRecord has.
  static constexpr auto kList =
      std::make_tuple(Field{"path", &ChainLinkRecord::path}, Field{"found_by", &ChainLinkRecord::found_by},
                      Field{"data_write_guid", &ChainLinkRecord::data_write_guid},
                      Field{"verdict", &ChainLinkRecord::verdict}, Field{"failure", &ChainLinkRecord::failure});
};

}  // namespace vhdx_inspect::views
