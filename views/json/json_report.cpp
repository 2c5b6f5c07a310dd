/*
 * Turns one Inspection into a JSON object and then into a single line of text. JsonReport writes
 * the top-level members in a fixed order, which ordered_json keeps as insertion order, so the
 * written line's member order is the order of the calls below. Records go through RecordObject,
 * which walks each field and converts it with JsonValue; JsonValue in turn calls RecordObject for
 * nested records and lists of records. Each finding's message member is built by the text view, so
 * the line carries the text program's wording beside the raw fields.
 */
#include "views/json/json_report.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "vhdx_inspect/check.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/verdict.h"
#include "views/json/object_keys.h"
#include "views/record_fields.h"
#include "views/text/messages.h"

namespace vhdx_inspect::views::json {
namespace {

using nlohmann::ordered_json;
using vhdx_inspect::GptSide;

// Every object here starts as an empty object (ordered_json::object()), not
// as null: null turns into an object at its first key, and when there is no
// memory for that object, nlohmann's destructor follows the null pointer it
// leaves behind (a crash instead of std::bad_alloc).

// Sets `key` only when the value is there: an absent value is an absent key,
// never a zero that looks real.
template <typename T>
void PutIfPresent(ordered_json& object, const char* key, const std::optional<T>& value) {
  // The value is stored through nlohmann's own conversion, not JsonValue, so this suits plain
  // numbers and text; a GUID, signature or enumeration needs JsonValue instead.
  if (value) object[key] = *value;
}

// The 8 signature bytes in order, two lower-case hexadecimal digits each.
std::string SignatureHex(const std::array<std::uint8_t, 8>& signature) {
  // Each byte gives its high nibble, then its low nibble: 0x3c becomes "3" then "c". Eight bytes
  // make exactly the 16 characters reserved below.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(16);
  for (const std::uint8_t byte : signature) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

// A field's value as JSON: numbers and text as they are, a GUID in registry
// form, a signature in hexadecimal, an enumeration by its name, a record as
// its object, a list of records as an array.
template <typename Value>
ordered_json JsonValue(const Value& value);

// An optional field that is empty leaves its key out, and a present one is unwrapped before
// conversion; every other field is always written. The members follow ForEachField's order.
template <DescribedRecord Record>
ordered_json RecordObject(const Record& record) {
  ordered_json object = ordered_json::object();
  ForEachField(record, [&](const char* name, const auto& value) {
    if constexpr (OptionalField<std::decay_t<decltype(value)>>) {
      if (value) object[name] = JsonValue(*value);
    } else {
      object[name] = JsonValue(value);
    }
  });
  return object;
}

template <typename Value>
ordered_json JsonValue(const Value& value) {
  // Guid, the signature array and Check are tested before the general NamedEnum and
  // DescribedRecord cases, so their specific forms win when a type would match more than one
  // branch.
  if constexpr (std::is_same_v<Value, vhdx_inspect::Guid>) {
    return vhdx_inspect::FormatGuid(value);
  } else if constexpr (std::is_same_v<Value, std::array<std::uint8_t, 8>>) {
    return SignatureHex(value);
  } else if constexpr (std::is_same_v<Value, vhdx_inspect::Check>) {
    return vhdx_inspect::CheckName(value);
  } else if constexpr (NamedEnum<Value>) {
    return NamesOf<Value>::Name(value);
  } else if constexpr (DescribedRecord<Value>) {
    return RecordObject(value);
  } else if constexpr (RecordList<Value>) {
    // Starting from an empty array means an empty list is written as [], not null.
    ordered_json array = ordered_json::array();
    for (const auto& element : value) array.push_back(RecordObject(element));
    return array;
  } else {
    // Numbers, bools and strings fall through to nlohmann's conversion; a type that matches no
    // branch must be convertible by nlohmann, or this line does not compile.
    return value;
  }
}

template <typename Record>
void PutRecordIfPresent(ordered_json& object, const char* key, const std::optional<Record>& record) {
  if (record) object[key] = RecordObject(*record);
}

ordered_json FailureObject(const vhdx_inspect::Inspection& inspection) {
  // The caller must make sure a failure is present; JsonReport calls this only when
  // inspection.failure holds one.
  const vhdx_inspect::Failure& failure = *inspection.failure;
  ordered_json object = ordered_json::object();
  object[keys::kCheck] = vhdx_inspect::CheckName(failure.check);
  object[keys::kMessage] = text::FailureMessage(inspection);
  PutIfPresent(object, keys::kSystemStatus, failure.system_status);
  PutIfPresent(object, keys::kFound, failure.found);
  PutIfPresent(object, keys::kExpected, failure.expected);
  PutIfPresent(object, keys::kExpectedMax, failure.expected_max);
  // The description is written even when it is empty; the reader treats an absent description as
  // empty, so both forms read back the same.
  object[keys::kDescription] = failure.description;
  return object;
}

ordered_json FindingObject(const vhdx_inspect::Finding& finding) {
  ordered_json object = ordered_json::object();
  object[keys::kCheck] = vhdx_inspect::CheckName(finding.check);
  if (finding.side) object[keys::kSide] = GptSideName(*finding.side);
  object[keys::kMessage] = text::FindingMessage(finding);
  PutIfPresent(object, keys::kValue, finding.value);
  PutIfPresent(object, keys::kCompared, finding.compared);
  object[keys::kDescription] = finding.description;
  return object;
}

ordered_json WarningObject(const vhdx_inspect::Inspection& inspection, const vhdx_inspect::Warning& warning) {
  ordered_json object = ordered_json::object();
  object[keys::kCheck] = vhdx_inspect::CheckName(warning.check);
  object[keys::kMessage] = text::WarningMessage(inspection, warning);
  PutIfPresent(object, keys::kEntry, warning.entry);
  if (warning.side) object[keys::kSide] = GptSideName(*warning.side);
  object[keys::kDescription] = warning.description;
  return object;
}

ordered_json StructureFindingObject(const vhdx_inspect::StructureFinding& finding) {
  ordered_json object;
  object[keys::kCheck] = vhdx_inspect::CheckName(finding.check);
  object[keys::kSeverity] = vhdx_inspect::SeverityName(finding.severity);
  object[keys::kDescription] = finding.description;
  PutIfPresent(object, keys::kIndex, finding.index);
  PutIfPresent(object, keys::kOffset, finding.offset);
  PutIfPresent(object, keys::kFound, finding.found);
  PutIfPresent(object, keys::kExpected, finding.expected);
  PutIfPresent(object, keys::kSystemStatus, finding.system_status);
  return object;
}

}  // namespace

ordered_json JsonReport(const vhdx_inspect::Inspection& inspection) {
  ordered_json object = ordered_json::object();
  // Schema version, path, verdict and is_plugin are always written, and so are the three finding
  // arrays, even when they are empty; the reader requires gpt_findings and warnings.
  object[keys::kSchemaVersion] = kSchemaVersion;
  object[keys::kPath] = inspection.path;
  object[keys::kVerdict] = vhdx_inspect::VerdictName(inspection.verdict);
  // An unknown plugin status is written as an explicit null rather than left out.
  object[keys::kIsPlugin] = inspection.is_plugin ? ordered_json(*inspection.is_plugin) : ordered_json(nullptr);
  if (inspection.failure) object[keys::kFailure] = FailureObject(inspection);

  ordered_json findings = ordered_json::array();
  for (const vhdx_inspect::Finding& finding : inspection.gpt_findings) findings.push_back(FindingObject(finding));
  object[keys::kGptFindings] = std::move(findings);
  ordered_json warnings = ordered_json::array();
  for (const vhdx_inspect::Warning& warning : inspection.warnings)
    warnings.push_back(WarningObject(inspection, warning));
  object[keys::kWarnings] = std::move(warnings);
  ordered_json structureFindings = ordered_json::array();
  for (const vhdx_inspect::StructureFinding& finding : inspection.structure_findings)
    structureFindings.push_back(StructureFindingObject(finding));
  object[keys::kStructureFindings] = std::move(structureFindings);

  PutRecordIfPresent(object, keys::kHeader, inspection.header);
  PutRecordIfPresent(object, keys::kRegions, inspection.regions);
  PutRecordIfPresent(object, keys::kMetadata, inspection.metadata);
  // Volumes are written only alongside a plugin record; with a plugin but no volumes, the key
  // holds [].
  if (inspection.plugin) {
    object[keys::kPlugin] = RecordObject(*inspection.plugin);
    ordered_json volumes = ordered_json::array();
    for (const vhdx_inspect::VolumeRecord& volume : inspection.volumes) volumes.push_back(RecordObject(volume));
    object[keys::kVolumes] = std::move(volumes);
  }
  PutRecordIfPresent(object, keys::kPartitionArea, inspection.partition_area);
  PutRecordIfPresent(object, keys::kMbr, inspection.mbr);
  PutRecordIfPresent(object, keys::kPrimaryGpt, inspection.primary_gpt);
  PutRecordIfPresent(object, keys::kBackupGpt, inspection.backup_gpt);
  PutRecordIfPresent(object, keys::kStructure, inspection.structure);
  PutRecordIfPresent(object, keys::kBat, inspection.bat);
  PutRecordIfPresent(object, keys::kVhdx, inspection.vhdx);
  // chain is converted through JsonValue, so its type alone decides whether it is written as a
  // record or as a list.
  if (inspection.chain) object[keys::kChain] = JsonValue(*inspection.chain);
  return object;
}

std::string JsonLine(const vhdx_inspect::Inspection& inspection) {
  // dump(-1) writes compact output with no indentation and no newlines, so each inspection is one
  // line. Passing false leaves non-ASCII text unescaped, and replace puts U+FFFD in place of
  // invalid UTF-8 instead of throwing.
  return JsonReport(inspection).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vhdx_inspect::views::json
