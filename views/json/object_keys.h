// The keys of the JSON object's own members (vhdx-inspect-json.schema.json):
// the top level and the objects of a failure, a GPT finding, a warning and a
// structure finding. The writer (json_report.cpp) and the reader
// (json_reader.cpp) both name a member through these, so the two cannot
// drift apart; the records' fields are named in views/record_fields.h.
#pragma once

namespace vhdx_inspect::views::json::keys {

// The top level, in the object's order; then each record by its key below.
inline constexpr char kSchemaVersion[] = "schema_version";
inline constexpr char kPath[] = "path";
inline constexpr char kVerdict[] = "verdict";
inline constexpr char kIsPlugin[] = "is_plugin";  // true, false or null
inline constexpr char kFailure[] = "failure";
inline constexpr char kGptFindings[] = "gpt_findings";
inline constexpr char kWarnings[] = "warnings";
inline constexpr char kStructureFindings[] = "structure_findings";
inline constexpr char kHeader[] = "header";
inline constexpr char kRegions[] = "regions";
inline constexpr char kMetadata[] = "metadata";
inline constexpr char kPlugin[] = "plugin";
inline constexpr char kVolumes[] = "volumes";
inline constexpr char kPartitionArea[] = "partition_area";
inline constexpr char kMbr[] = "mbr";
inline constexpr char kPrimaryGpt[] = "primary_gpt";
inline constexpr char kBackupGpt[] = "backup_gpt";
inline constexpr char kStructure[] = "structure";
inline constexpr char kBat[] = "bat";
inline constexpr char kVhdx[] = "vhdx";
inline constexpr char kChain[] = "chain";  // a differencing disk judged with --any-vhdx

// A failure, a GPT finding, a warning or a structure finding.
inline constexpr char kCheck[] = "check";
inline constexpr char kMessage[] = "message";  // the text program's line
inline constexpr char kDescription[] = "description";
inline constexpr char kSide[] = "header";  // "primary" or "backup"
// A failure's.
inline constexpr char kSystemStatus[] = "system_status";
inline constexpr char kFound[] = "found";
inline constexpr char kExpected[] = "expected";
inline constexpr char kExpectedMax[] = "expected_max";
// A GPT finding's.
inline constexpr char kValue[] = "value";
inline constexpr char kCompared[] = "compared";
// A warning's.
inline constexpr char kEntry[] = "entry";
// A structure finding's (and kFound, kExpected).
inline constexpr char kSeverity[] = "severity";
inline constexpr char kIndex[] = "index";
inline constexpr char kOffset[] = "offset";

}  // namespace vhdx_inspect::views::json::keys
