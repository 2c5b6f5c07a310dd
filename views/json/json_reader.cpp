#include "views/json/json_reader.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "vhdx_inspect/check.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/structure.h"
#include "vhdx_inspect/verdict.h"
#include "views/json/json_report.h"
#include "views/json/object_keys.h"
#include "views/record_fields.h"

namespace vhdx_inspect::views::json {
namespace {

using nlohmann::ordered_json;

// The highest check number there is room for (check.h).
constexpr std::uint16_t kLastCheckNumber = 199;

// A check's name as the schema's pattern has it: "<structure>.<what>", lower
// case letters, digits and "_" between the dots.
bool IsCheckName(std::string_view name) {
  bool afterDot = true;
  int dots = 0;
  for (const char c : name) {
    if (c == '.') {
      if (afterDot) return false;
      afterDot = true;
      ++dots;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      afterDot = false;
    } else {
      return false;
    }
  }
  return dots > 0 && !afterDot;
}

// The check named `name` (which IsCheckName accepts), if this program has it.
std::optional<Check> CheckNamed(std::string_view name) {
  for (std::uint16_t number = 1; number <= kLastCheckNumber; ++number) {
    const auto check = static_cast<Check>(number);
    if (name == CheckName(check)) return check;
  }
  return std::nullopt;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not what the writer writes
}

// Two lower-case hexadecimal digits at `at` as a byte, if they are.
std::optional<std::uint8_t> HexByte(std::string_view text, std::size_t at) {
  const int high = HexDigit(text[at]);
  const int low = HexDigit(text[at + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

// The inverse of FormatGuid: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower
// case, the first three groups little-endian on disk.
std::optional<Guid> ParseGuid(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  // The text position of each on-disk byte.
  static constexpr std::array<std::size_t, 16> kAt = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  Guid guid;
  for (std::size_t i = 0; i < kAt.size(); ++i) {
    const std::optional<std::uint8_t> byte = HexByte(text, kAt[i]);
    if (!byte) return std::nullopt;
    guid.bytes[i] = *byte;
  }
  return guid;
}

// What a line's reading shares between its objects: the first problem, and
// the texts that the inspection's string views point into.
struct Context {
  std::string& problem;
  std::deque<std::string>& texts;
};

// The members of one object, each read into a value of the type it is
// written from. The first member that is missing (when required) or of
// another type is the line's problem, named by its place
// ("warnings[1].check: not a string"); once there is one, nothing more is
// read.
class Fields {
 public:
  Fields(const ordered_json& object, std::string where, Context& context)
      : object_(object), where_(std::move(where)), context_(context) {}

  bool Ok() const { return context_.problem.empty(); }

  void Problem(const char* key, const std::string& what) {
    if (Ok()) context_.problem = where_ + key + ": " + what;
  }

  // The member `key`; nothing (and a problem when `required`) if it is absent.
  const ordered_json* Member(const char* key, bool required) {
    if (!Ok()) return nullptr;
    const auto found = object_.find(key);
    if (found == object_.end()) {
      if (required) Problem(key, "missing");
      return nullptr;
    }
    return &*found;
  }

  // Whether the member `key` is there and null.
  bool IsNull(const char* key) const {
    const auto found = object_.find(key);
    return found != object_.end() && found->is_null();
  }

  template <typename T>
  void Required(const char* key, T& value) {
    if (const ordered_json* member = Member(key, true)) Read(key, *member, value);
  }

  // An absent member is an absent value.
  template <typename T>
  void Optional(const char* key, std::optional<T>& value) {
    if (const ordered_json* member = Member(key, false)) {
      T read{};
      if (Read(key, *member, read)) value = std::move(read);
    }
  }

  // A field of Record: required unless the record may lack it or the field
  // was added after objects with the record were first written.
  template <typename Record, typename T>
  void Field(const char* key, T& value) {
    if constexpr (OptionalField<T>) {
      Optional(key, value);
    } else {
      if (Member(key, !AddedLater<Record>(key)) != nullptr) Required(key, value);
    }
  }

  // The member `key`, an object, to `read(fields)`; nothing if it is absent.
  template <typename ReadObject>
  bool OptionalObject(const char* key, ReadObject read) {
    const ordered_json* member = Member(key, false);
    if (member == nullptr) return false;
    if (!member->is_object()) return Problem(key, "not an object"), false;
    Fields fields(*member, where_ + key + ".", context_);
    read(fields);
    return Ok();
  }

  // Each element of the array `key`, an object, to `read(fields, index)`.
  template <typename ReadElement>
  void EachObject(const char* key, bool required, ReadElement read) {
    const ordered_json* member = Member(key, required);
    if (member == nullptr) return;
    if (!member->is_array()) return Problem(key, "not an array");
    Elements(key, *member, read);
  }

 private:
  template <typename ReadElement>
  bool Elements(const char* key, const ordered_json& array, ReadElement read) {
    std::size_t index = 0;
    for (const ordered_json& element : array) {
      const std::string where = where_ + key + "[" + std::to_string(index) + "]";
      if (!element.is_object()) {
        if (Ok()) context_.problem = where + ": not an object";
        return false;
      }
      Fields fields(element, where + ".", context_);
      read(fields, index);
      if (!Ok()) return false;
      ++index;
    }
    return true;
  }

  // One of `all`, by the name `name` gives it (record_fields.h's NamesOf).
  template <typename Enum, std::size_t N, typename Name>
  bool Named(const char* key, const ordered_json& member, Enum& value, const std::array<Enum, N>& all, Name name,
             const char* what) {
    if (!member.is_string()) return Problem(key, "not a string"), false;
    const auto& text = member.get_ref<const std::string&>();
    for (const Enum candidate : all) {
      if (text == name(candidate)) {
        value = candidate;
        return true;
      }
    }
    Problem(key, what);
    return false;
  }

  // Reads `member` into `value`, as the writer wrote a value of its type
  // (json_report.cpp's JsonValue); false, with a problem, when it is not one.
  template <typename T>
  bool Read(const char* key, const ordered_json& member, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      if (!member.is_boolean()) return Problem(key, "not true or false"), false;
      value = member.get<bool>();
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
      constexpr int kBits = std::numeric_limits<T>::digits;
      if (!member.is_number_unsigned() || member.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
        return Problem(key, "not an integer from 0 to 2^" + std::to_string(kBits) + "-1"), false;
      }
      value = static_cast<T>(member.get<std::uint64_t>());
    } else if constexpr (std::is_integral_v<T>) {
      constexpr int kBits = std::numeric_limits<T>::digits + 1;
      const bool fits = member.is_number_unsigned()
                            ? member.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                            : member.is_number_integer() &&
                                  member.get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                                  member.get<std::int64_t>() <= std::numeric_limits<T>::max();
      if (!fits) {
        const std::string bound = "2^" + std::to_string(kBits - 1);
        return Problem(key, "not an integer from -" + bound + " to " + bound + "-1"), false;
      }
      value = member.is_number_unsigned() ? static_cast<T>(member.get<std::uint64_t>())
                                          : static_cast<T>(member.get<std::int64_t>());
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!member.is_string()) return Problem(key, "not a string"), false;
      value = member.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      if (!member.is_string()) return Problem(key, "not a string"), false;
      value = context_.texts.emplace_back(member.get<std::string>());
    } else if constexpr (std::is_same_v<T, Guid>) {
      const std::optional<Guid> guid =
          member.is_string() ? ParseGuid(member.get_ref<const std::string&>()) : std::nullopt;
      if (!guid) return Problem(key, "not a GUID in registry form"), false;
      value = *guid;
    } else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 8>>) {
      if (!member.is_string() || member.get_ref<const std::string&>().size() != 2 * value.size()) {
        return Problem(key, "not 8 bytes in hexadecimal"), false;
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        const std::optional<std::uint8_t> byte = HexByte(member.get_ref<const std::string&>(), 2 * i);
        if (!byte) return Problem(key, "not 8 bytes in hexadecimal"), false;
        value[i] = *byte;
      }
    } else if constexpr (std::is_same_v<T, Check>) {
      if (!member.is_string()) return Problem(key, "not a string"), false;
      const auto& name = member.get_ref<const std::string&>();
      const std::optional<Check> check = IsCheckName(name) ? CheckNamed(name) : std::nullopt;
      if (!check) {
        return Problem(key, IsCheckName(name) ? "not a check this program knows" : "not a check's name"), false;
      }
      value = *check;
    } else if constexpr (NamedEnum<T>) {
      return Named(key, member, value, NamesOf<T>::kAll, NamesOf<T>::Name, NamesOf<T>::kNoneOf);
    } else if constexpr (DescribedRecord<T>) {
      if (!member.is_object()) return Problem(key, "not an object"), false;
      Fields fields(member, where_ + key + ".", context_);
      ForEachMember<T>([&](const char* name, auto field) { fields.template Field<T>(name, value.*field); });
    } else if constexpr (RecordList<T>) {
      if (!member.is_array()) return Problem(key, "not an array"), false;
      if constexpr (std::is_same_v<T, std::vector<typename T::value_type>>) {
        value.resize(member.size());
      } else if (member.size() != value.size()) {
        return Problem(key, "not " + std::to_string(value.size()) + " objects"), false;
      }
      Elements(key, member, [&](Fields& fields, std::size_t index) {
        ForEachMember<typename T::value_type>([&](const char* name, auto field) {
          fields.template Field<typename T::value_type>(name, value[index].*field);
        });
      });
    } else {
      static_assert(!sizeof(T), "a field of a type the JSON view does not write");
    }
    return Ok();
  }

  const ordered_json& object_;
  std::string where_;
  Context& context_;
};

// A member that the writer always writes but an older or hand-made object
// may lack: a finding's description is empty then.
void Description(Fields& fields, std::string& description) {
  std::optional<std::string> read;
  fields.Optional(keys::kDescription, read);
  description = read.value_or("");
}

Failure ReadFailure(Fields& fields, std::string& line) {
  Failure failure;
  fields.Required(keys::kCheck, failure.check);
  fields.Required(keys::kMessage, line);
  fields.Optional(keys::kSystemStatus, failure.system_status);
  fields.Optional(keys::kFound, failure.found);
  fields.Optional(keys::kExpected, failure.expected);
  fields.Optional(keys::kExpectedMax, failure.expected_max);
  Description(fields, failure.description);
  return failure;
}

Finding ReadGptFinding(Fields& fields, std::string& line) {
  Finding finding;
  fields.Required(keys::kCheck, finding.check);
  fields.Optional(keys::kSide, finding.side);
  fields.Required(keys::kMessage, line);
  fields.Optional(keys::kValue, finding.value);
  fields.Optional(keys::kCompared, finding.compared);
  Description(fields, finding.description);
  return finding;
}

Warning ReadWarning(Fields& fields, std::string& line) {
  Warning warning;
  fields.Required(keys::kCheck, warning.check);
  fields.Required(keys::kMessage, line);
  fields.Optional(keys::kEntry, warning.entry);
  fields.Optional(keys::kSide, warning.side);
  Description(fields, warning.description);
  return warning;
}

StructureFinding ReadStructureFinding(Fields& fields) {
  StructureFinding finding;
  fields.Required(keys::kCheck, finding.check);
  fields.Required(keys::kSeverity, finding.severity);
  fields.Required(keys::kDescription, finding.description);
  fields.Optional(keys::kIndex, finding.index);
  fields.Optional(keys::kOffset, finding.offset);
  fields.Optional(keys::kFound, finding.found);
  fields.Optional(keys::kExpected, finding.expected);
  fields.Optional(keys::kSystemStatus, finding.system_status);
  return finding;
}

void ReadFindings(Fields& fields, ReadObject& read) {
  Inspection& inspection = read.inspection;
  fields.OptionalObject(keys::kFailure,
                        [&](Fields& failure) { inspection.failure = ReadFailure(failure, read.lines.failure); });
  fields.EachObject(keys::kGptFindings, true, [&](Fields& finding, std::size_t) {
    inspection.gpt_findings.push_back(ReadGptFinding(finding, read.lines.gpt_findings.emplace_back()));
  });
  fields.EachObject(keys::kWarnings, true, [&](Fields& warning, std::size_t) {
    inspection.warnings.push_back(ReadWarning(warning, read.lines.warnings.emplace_back()));
  });
  fields.EachObject(keys::kStructureFindings, false, [&](Fields& finding, std::size_t) {
    inspection.structure_findings.push_back(ReadStructureFinding(finding));
  });
}

// The records in the object's order (json_report.cpp's JsonReport).
void ReadRecords(Fields& fields, Inspection& inspection) {
  fields.Optional(keys::kHeader, inspection.header);
  fields.Optional(keys::kRegions, inspection.regions);
  fields.Optional(keys::kMetadata, inspection.metadata);
  fields.Optional(keys::kPlugin, inspection.plugin);
  std::optional<std::vector<VolumeRecord>> volumes;
  fields.Optional(keys::kVolumes, volumes);
  if (volumes) inspection.volumes = std::move(*volumes);
  fields.Optional(keys::kPartitionArea, inspection.partition_area);
  fields.Optional(keys::kMbr, inspection.mbr);
  fields.Optional(keys::kPrimaryGpt, inspection.primary_gpt);
  fields.Optional(keys::kBackupGpt, inspection.backup_gpt);
  fields.Optional(keys::kStructure, inspection.structure);
  fields.Optional(keys::kBat, inspection.bat);
  fields.Optional(keys::kVhdx, inspection.vhdx);
  fields.Optional(keys::kChain, inspection.chain);
}

// true, false or null; an object written before the member existed lacks
// it, which reads as null.
void IsPlugin(Fields& fields, std::optional<bool>& isPlugin) {
  if (fields.IsNull(keys::kIsPlugin)) return;
  fields.Optional(keys::kIsPlugin, isPlugin);
}

// What the verdict says of the failure and the GPT findings; empty when
// they agree.
std::string Disagreement(const Inspection& inspection) {
  const Verdict verdict = inspection.verdict;
  const bool failed = verdict == Verdict::kCorrupt || verdict == Verdict::kUnreadable || verdict == Verdict::kNotPlugin;
  if (failed != inspection.failure.has_value()) {
    return std::string(failed ? "failure: missing for verdict " : "failure: present with verdict ") +
           VerdictName(verdict);
  }
  if (verdict == Verdict::kSound && !inspection.gpt_findings.empty()) {
    return "gpt_findings: not empty with verdict sound";
  }
  if (verdict == Verdict::kGptMismatch && inspection.gpt_findings.empty()) {
    return "gpt_findings: empty with verdict gpt_mismatch";
  }
  return "";
}

}  // namespace

LineReading ReadJsonLine(std::string_view line) {
  LineReading reading;
  ordered_json object;
  try {
    object = ordered_json::parse(line);
  } catch (const ordered_json::parse_error& e) {
    reading.problem = "not JSON (byte " + std::to_string(e.byte) + ")";
    return reading;
  }
  if (!object.is_object()) {
    reading.problem = "not a JSON object";
    return reading;
  }
  ReadObject read;
  Context context{reading.problem, read.texts};
  Fields fields(object, "", context);
  std::uint64_t version = 0;
  fields.Required(keys::kSchemaVersion, version);
  if (fields.Ok() && version != kSchemaVersion) fields.Problem(keys::kSchemaVersion, "not 1");
  fields.Required(keys::kPath, read.inspection.path);
  fields.Required(keys::kVerdict, read.inspection.verdict);
  IsPlugin(fields, read.inspection.is_plugin);
  ReadFindings(fields, read);
  ReadRecords(fields, read.inspection);
  if (!fields.Ok()) return reading;
  reading.problem = Disagreement(read.inspection);
  if (reading.problem.empty()) reading.object = std::move(read);
  return reading;
}

}  // namespace vhdx_inspect::views::json
