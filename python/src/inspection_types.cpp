/*
 * Builds the Python classes and enums that expose an inspection. Three str-valued enums are made
 * through Python's enum module. Failures, findings and warnings are wrapped together with the text
 * report's line for each. Record structs get one read-only property per described field through
 * ForEachMember and PythonValue. Inspection ties them together and adds to_json and to_dict from
 * the JSON view. Enum members are fetched by value from vhdx_inspect._native each time a property
 * returns one, so the enums must exist there by then. Value classes get a repr that lists their
 * properties; Inspection has its own short one.
 */
#include "inspection_types.h"

#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "path_argument.h"
#include "vhdx_inspect/check.h"
#include "vhdx_inspect/inspection.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/structure.h"
#include "vhdx_inspect/verdict.h"
#include "vhdx_inspect/vhdx_record.h"
#include "views/json/json_report.h"
#include "views/record_fields.h"
#include "views/text/messages.h"

namespace vhdx_python {
namespace {

namespace py = pybind11;
namespace vi = vhdx_inspect;

// Used as each class's __module__ and each enum's module, and as the prefix in reprs, so the types
// show under the public package name.
constexpr const char* kModule = "vhdx_inspect";

// A member of one of the module's str-valued enums, by its value.
py::object EnumMember(const char* enumName, const char* value) {
  // The import runs on every call, and after the first one Python's module cache returns the
  // loaded module. Calling an enum class with a value returns the member equal to it, so
  // Verdict("sound") gives Verdict.SOUND; an unknown value raises ValueError.
  return py::module_::import("vhdx_inspect._native").attr(enumName)(value);
}

py::object SideMember(const std::optional<vi::GptSide>& side) {
  // An absent side becomes None, which for a finding means it compares the two headers.
  if (!side) return py::none();
  // Any side other than kPrimary is given as "backup".
  return EnumMember("GptSide", *side == vi::GptSide::kPrimary ? "primary" : "backup");
}

// enum.Enum(name, [(MEMBER, "value"), ...], type=str): its members are
// strings, equal to the JSON names.
void AddStrEnum(py::module_& module, const char* name, const char* doc,
                const std::vector<std::pair<const char*, const char*>>& members) {
  py::list pairs;
  for (const auto& [member, value] : members) pairs.append(py::make_tuple(member, value));
  // With type=str each member is also a str, so Verdict.SOUND == "sound" holds and a member can
  // stand wherever its JSON name is expected.
  py::object strEnum = py::module_::import("enum").attr("Enum")(name, pairs, py::arg("type") = py::str().get_type(),
                                                                py::arg("module") = kModule);
  // The functional Enum call takes no docstring, so the docstring is set on the class afterwards.
  strEnum.attr("__doc__") = doc;
  module.attr(name) = strEnum;
}

// A message as a str: UTF-8, each sequence that is not UTF-8 (a file name's
// bytes in it) as U+FFFD, as the JSON view writes it. A message is for
// people: it prints on any stream, where os.fsdecode()'s surrogates would
// stop print(), and equals its to_dict() counterpart. The file's own name,
// which must round-trip, is Inspection.path.
py::str MessageText(const std::string& message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  // reinterpret_steal takes over the new reference that PyUnicode_DecodeUTF8 returned, so it is
  // released exactly once.
  return py::reinterpret_steal<py::str>(text);
}

// Every class is declared with its docstring and the public module name; ValueClass adds the
// field-listing repr on top of this.
template <typename T>
py::class_<T> RecordClass(py::module_& module, const char* name, const char* doc) {
  py::class_<T> cls(module, name, doc);
  // Set after pybind11 has filled __module__ from the binding module, so the type's qualified name
  // uses kModule.
  cls.attr("__module__") = kModule;
  return cls;
}

// "<vhdx_inspect.HeaderCopyRecord signature_valid=True ...>": every
// read-only attribute of the record's class, in the order the class declares
// them, each as repr() shows it, so that a record printed at a prompt shows
// its values as Inspection's repr shows its path and verdict.
py::str RecordRepr(const py::object& self) {
  const py::handle type = py::type::handle_of(self);
  const py::object property = py::module_::import("builtins").attr("property");
  // The text starts as "<vhdx_inspect.ClassName", gains " name=value" for each property, and is
  // closed with ">".
  std::string text = std::string("<") + kModule + "." + type.attr("__name__").cast<std::string>();
  // A class's own __dict__ keeps insertion order, which is the order in which the
  // def_property_readonly calls ran; inherited attributes are not in it.
  for (const auto& [name, attribute] : py::dict(type.attr("__dict__"))) {
    // Only properties count, so methods such as __repr__ and pybind11's own entries in the dict
    // are skipped.
    if (!py::isinstance(attribute, property)) continue;
    const auto field = name.cast<std::string>();
    // Each value goes through repr, so strings appear quoted and absent values as None; a true
    // signature_valid adds " signature_valid=True".
    text += " " + field + "=" + py::repr(self.attr(field.c_str())).cast<std::string>();
  }
  return py::str(text + ">");
}

template <typename T>
py::class_<T> ValueClass(py::module_& module, const char* name, const char* doc) {
  py::class_<T> cls = RecordClass<T>(module, name, doc);
  // Defined after the class exists, so it replaces pybind11's default object repr.
  cls.def("__repr__", &RecordRepr);
  return cls;
}

// A failure, finding or warning with the text program's line for it, which
// the views render from the whole inspection (views/text/messages.h).
template <typename Fact>
struct Told {
  // A copy of the inspection's fact, so the Python object does not refer back to the Inspection it
  // came from.
  Fact fact;
  // Rendered when the wrapper is built, because the text view needs more than the fact alone to
  // write some lines.
  std::string message;
};

std::optional<Told<vi::Failure>> ToldFailure(const vi::Inspection& inspection) {
  // Called on each read of Inspection.failure, so every read builds a new Failure object; no
  // failure gives None.
  if (!inspection.failure) return std::nullopt;
  // FailureMessage takes the whole inspection, not just the failure, so the line is rendered here
  // while the inspection is at hand.
  return Told<vi::Failure>{*inspection.failure, vhdx_inspect::views::text::FailureMessage(inspection)};
}

std::vector<Told<vi::Finding>> ToldFindings(const vi::Inspection& inspection) {
  std::vector<Told<vi::Finding>> told;
  // Findings keep the inspection's order, and each line is rendered from the finding alone.
  for (const vi::Finding& finding : inspection.gpt_findings)
    told.push_back({finding, vhdx_inspect::views::text::FindingMessage(finding)});
  return told;
}

std::vector<Told<vi::Warning>> ToldWarnings(const vi::Inspection& inspection) {
  std::vector<Told<vi::Warning>> told;
  // Unlike a finding, a warning's line is rendered with the whole inspection as well as the
  // warning.
  for (const vi::Warning& warning : inspection.warnings)
    told.push_back({warning, vhdx_inspect::views::text::WarningMessage(inspection, warning)});
  return told;
}

void BindOutcome(py::module_& module) {
  using F = Told<vi::Failure>;
  // Each property converts on read: the check becomes its stable name, and text goes through
  // MessageText, so Python never sees undecodable bytes in a message.
  ValueClass<F>(module, "Failure", "The check that ended the inspection.")
      .def_property_readonly(
          "check", [](const F& f) { return vi::CheckName(f.fact.check); },
          "The check's stable name, such as \"header.crc\".")
      .def_property_readonly(
          "message", [](const F& f) { return MessageText(f.message); },
          "The one line the text report prints for it, as text to read: a file name's bytes\n"
          "that are not UTF-8 are U+FFFD, as in to_dict() (the name itself is Inspection.path).")
      .def_property_readonly(
          "description", [](const F& f) { return MessageText(f.fact.description); },
          "What was found, as one plain sentence.")
      .def_property_readonly(
          "system_status", [](const F& f) { return f.fact.system_status; },
          "The system's status of a failed open, read or positioning, or of memory it refused, else None.")
      .def_property_readonly(
          "found", [](const F& f) { return f.fact.found; }, "The value the check found, where it has one.")
      .def_property_readonly(
          "expected", [](const F& f) { return f.fact.expected; },
          "The value it was held against (for a range, its lower bound), where it has one.")
      .def_property_readonly(
          "expected_max", [](const F& f) { return f.fact.expected_max; }, "For a range, its upper bound, else None.");

  using G = Told<vi::Finding>;
  // value and compared are handed to pybind11 as stored, so their Python type follows their C++
  // type; any std::optional among them becomes None when empty.
  ValueClass<G>(module, "Finding", "One difference that the GPT verification found.")
      .def_property_readonly("check", [](const G& f) { return vi::CheckName(f.fact.check); })
      .def_property_readonly(
          "side", [](const G& f) { return SideMember(f.fact.side); },
          "The header it concerns; None when it compares the two.")
      .def_property_readonly(
          "message", [](const G& f) { return MessageText(f.message); },
          "The finding's line, decoded as Failure.message is.")
      .def_property_readonly("description", [](const G& f) { return MessageText(f.fact.description); })
      .def_property_readonly("value", [](const G& f) { return f.fact.value; })
      .def_property_readonly("compared", [](const G& f) { return f.fact.compared; });

  using W = Told<vi::Warning>;
  // entry counts from 1, while StructureFinding.index counts from 0.
  ValueClass<W>(module, "Warning", "Something worth knowing that does not stop the inspection.")
      .def_property_readonly("check", [](const W& w) { return vi::CheckName(w.fact.check); })
      .def_property_readonly(
          "message", [](const W& w) { return MessageText(w.message); },
          "The warning's line, decoded as Failure.message is.")
      .def_property_readonly("description", [](const W& w) { return MessageText(w.fact.description); })
      .def_property_readonly(
          "entry", [](const W& w) { return w.fact.entry; }, "The partition entry it concerns, counted from 1.")
      .def_property_readonly("side", [](const W& w) { return SideMember(w.fact.side); });
}

// A record field's value for Python: numbers, text and bool as they are, a
// GUID in registry form, a signature as bytes, an enumeration by its name, a
// list of records as a list, a value a record may lack as None.
template <typename Value>
py::object PythonValue(const Value& value) {
  // The branches are chosen at compile time in this order, so a type that matches an earlier test
  // never reaches a later one. Anything matching none of them goes to py::cast at the end.
  if constexpr (std::is_same_v<Value, vi::Guid>) {
    return py::str(vi::FormatGuid(value));
  } else if constexpr (std::is_same_v<Value, std::array<std::uint8_t, 8>>) {
    // An 8-byte signature comes back as bytes of exactly that length, with no text decoding
    // attempted.
    return py::bytes(reinterpret_cast<const char*>(value.data()), value.size());
  } else if constexpr (std::is_same_v<Value, std::string_view>) {
    // py::str copies the characters, so the result does not depend on the storage the view points
    // into.
    return py::str(value.data(), value.size());
  } else if constexpr (vhdx_inspect::views::NamedEnum<Value>) {
    return py::str(vhdx_inspect::views::NamesOf<Value>::Name(value));
  } else if constexpr (vhdx_inspect::views::OptionalField<Value>) {
    // An empty optional becomes None. A full one recurses on its contents, so an optional GUID
    // still becomes a registry-form string.
    if (!value) return py::none();
    return PythonValue(*value);
  } else if constexpr (vhdx_inspect::views::RecordList<Value>) {
    py::list list;
    // py::cast converts each element through its registered class, so any record type that appears
    // in a list must be bound before the list is read.
    for (const auto& element : value) list.append(py::cast(element));
    return list;
  } else {
    return py::cast(value);
  }
}

// A record's class, with one read-only attribute for each of its fields
// (views/record_fields.h), named as in the JSON object.
template <vhdx_inspect::views::DescribedRecord Record>
void BindRecord(py::module_& module, const char* name, const char* doc) {
  py::class_<Record> cls = ValueClass<Record>(module, name, doc);
  // ForEachMember calls the lambda once per described field, with its name and a member pointer.
  // Each pointer is copied into its own getter, so the property reads that field of whichever
  // record it is called on.
  vhdx_inspect::views::ForEachMember<Record>([&](const char* field, auto member) {
    // Each read returns a new Python object, converted by PythonValue from the field's C++ type.
    cls.def_property_readonly(field, [member](const Record& record) { return PythonValue(record.*member); });
  });
}

// These registrations let the def_readonly attributes of Inspection convert its header, regions,
// metadata, plugin, MBR and GPT members into these classes.
void BindRecords(py::module_& module) {
  BindRecord<vi::HeaderRecord>(module, "HeaderRecord", "The current VHDX header.");
  BindRecord<vi::RegionsRecord>(module, "RegionsRecord",
                                "Where the region table puts the BAT and the metadata region.");
  BindRecord<vi::MetadataRecord>(module, "MetadataRecord", "The standard metadata items and the chunk ratio.");
  BindRecord<vi::PluginHeaderRecord>(module, "PluginHeaderRecord", "The plugin metadata item's header.");
  BindRecord<vi::VolumeRecord>(module, "VolumeRecord", "One volume: its entry in the plugin header and its record.");
  BindRecord<vi::PartitionAreaRecord>(module, "PartitionAreaRecord", "The three sizes of the partition tables.");
  BindRecord<vi::MbrPartitionRecord>(module, "MbrPartitionRecord", "One of the MBR's four partition records.");
  BindRecord<vi::MbrRecord>(module, "MbrRecord", "The protective MBR.");
  BindRecord<vi::GptEntryRecord>(module, "GptEntryRecord", "One used GPT partition entry.");
  BindRecord<vi::GptRecord>(module, "GptRecord", "A GPT header with its used entries.");
}

void BindInspection(py::module_& module) {
  using I = vi::Inspection;
  // Uses RecordClass rather than ValueClass, so Inspection keeps the short repr defined below
  // instead of one that lists every record.
  RecordClass<I>(module, "Inspection",
                 "One inspection as a value: the verdict, the first failure, the GPT findings, the\n"
                 "warnings and every record that was reached (None where the inspection stopped before it).")
      .def_property_readonly(
          "path", [](const I& i) { return FileSystemText(i.path); },
          "The image's name as given, decoded as os.fsdecode() does: a file name, which\n"
          "os.fsencode() turns back into the name's bytes, so that it opens the same file.\n"
          "to_dict()[\"path\"] is the JSON view's text of it, where each sequence that is\n"
          "not UTF-8 is U+FFFD: os.fsencode(path).decode(\"utf-8\", \"replace\").")
      .def_property_readonly(
          "verdict", [](const I& i) { return EnumMember("Verdict", vi::VerdictName(i.verdict)); }, "A Verdict.")
      .def_readonly("is_plugin", &I::is_plugin,
                    "True for a plugin VHDX, False for another VHDX, None where no VHDX was read.")
      .def_property_readonly("failure", &ToldFailure, "The check that ended the inspection, or None.")
      .def_property_readonly("gpt_findings", &ToldFindings, "What the GPT verification found, in the report's order.")
      .def_property_readonly("warnings", &ToldWarnings)
      .def_readonly("header", &I::header)
      .def_readonly("regions", &I::regions)
      .def_readonly("metadata", &I::metadata)
      .def_readonly("plugin", &I::plugin)
      .def_property_readonly(
          "volumes",
          [](const I& i) -> py::object {
            // volumes is None whenever the plugin header is absent, even though the vector is
            // always there. Python can thus tell "no plugin header" from "a header with no
            // volumes".
            if (!i.plugin) return py::none();
            return py::cast(i.volumes);
          },
          "The volume records: a list with the plugin header, else None.")
      .def_readonly("partition_area", &I::partition_area)
      .def_readonly("mbr", &I::mbr)
      .def_readonly("primary_gpt", &I::primary_gpt)
      .def_readonly("backup_gpt", &I::backup_gpt)
      .def_readonly("structure_findings", &I::structure_findings, "What the structure pass found, in its order.")
      .def_readonly("structure", &I::structure, "The structure pass's facts, or None where it did not run.")
      .def_readonly("bat", &I::bat, "The BAT as the structure pass read it, or None.")
      .def_readonly("vhdx", &I::vhdx,
                    "What the VHDX states about itself, or None where the structure pass did not run.")
      .def(
          "to_json", [](const I& i) { return vhdx_inspect::views::json::JsonLine(i); },
          "The line that vhdx-inspect-json writes for this image, without the line end.")
      .def(
          "to_dict",
          [](const I& i) {
            // to_dict parses the same line that to_json returns, so the dict and the JSON text
            // cannot disagree. Names that are not UTF-8 arrive already replaced, as the path
            // docstring describes.
            return py::module_::import("json").attr("loads")(py::str(vhdx_inspect::views::json::JsonLine(i)));
          },
          "The object that vhdx-inspect-json writes for this image (schema version 1), as a dict.")
      .def("__repr__", [](const I& i) {
        // The path is decoded as os.fsdecode does and shown with !r, so a name's undecodable bytes
        // appear as escapes and the repr stays printable.
        return py::str("<vhdx_inspect.Inspection path={!r} verdict={}>")
            .format(FileSystemText(i.path), vi::VerdictName(i.verdict));
      });
}

// What the structure pass found, and its facts.
void BindStructure(py::module_& module) {
  using S = vi::StructureFinding;
  // These fields are exposed directly, not paired with a rendered line as Failure, Finding and
  // Warning are; description is returned as stored, without MessageText.
  ValueClass<S>(module, "StructureFinding", "One thing the structure pass found in the VHDX container.")
      .def_property_readonly(
          "check", [](const S& f) { return vi::CheckName(f.check); }, "The check's stable name, such as \"bat.state\".")
      .def_property_readonly(
          "severity", [](const S& f) { return EnumMember("Severity", vi::SeverityName(f.severity)); }, "A Severity.")
      .def_property_readonly(
          "description", [](const S& f) { return f.description; }, "What was found, as one plain sentence.")
      .def_property_readonly(
          "index", [](const S& f) { return f.index; }, "The entry it concerns, counted from 0, else None.")
      .def_property_readonly(
          "offset", [](const S& f) { return f.offset; }, "The file offset it concerns, else None.")
      .def_property_readonly("found", [](const S& f) { return f.found; })
      .def_property_readonly("expected", [](const S& f) { return f.expected; })
      .def_property_readonly(
          "system_status", [](const S& f) { return f.system_status; },
          "Of a read that failed, the system's status; else None.");
  // Registered so that the structure, BAT and VHDX records reached through Inspection, and the
  // records they contain, convert to these Python classes.
  BindRecord<vi::HeaderCopyRecord>(module, "HeaderCopyRecord", "One of the two VHDX header copies, as found.");
  BindRecord<vi::RegionTableCopyRecord>(module, "RegionTableCopyRecord",
                                        "One of the two region table copies, as found.");
  BindRecord<vi::ExtentRecord>(module, "ExtentRecord", "A run of file offsets.");
  BindRecord<vi::BatRecord>(module, "BatRecord", "The BAT: entries by state and where the present blocks lie.");
  BindRecord<vi::StructureRecord>(module, "StructureRecord", "The facts that the structure pass gathered.");
  BindRecord<vi::RegionRecord>(module, "RegionRecord", "One entry of the region table a reader goes by.");
  BindRecord<vi::MetadataItemRecord>(module, "MetadataItemRecord", "One entry of the metadata table.");
  BindRecord<vi::ParentLocatorEntryRecord>(module, "ParentLocatorEntryRecord",
                                           "One key and its value in a parent locator.");
  BindRecord<vi::ParentLocatorRecord>(module, "ParentLocatorRecord", "A differencing disk's parent locator.");
  BindRecord<vi::VhdxRecord>(module, "VhdxRecord", "What the VHDX states about itself, whoever wrote it.");
}

}  // namespace

// The enums come first and Inspection last, after every class that its attributes return.
void BindInspectionTypes(py::module_& module) {
  // Member names are Python constants and values are the JSON names, so EnumMember maps a C++
  // verdict to its member by value: a verdict whose VerdictName is "corrupt" becomes
  // Verdict.CORRUPT.
  AddStrEnum(module, "Verdict", "What one inspection concluded; each member is its JSON name, a str.",
             {{"SOUND", "sound"},
              {"GPT_MISMATCH", "gpt_mismatch"},
              {"CORRUPT", "corrupt"},
              {"UNREADABLE", "unreadable"},
              {"NOT_PLUGIN", "not_plugin"}});
  AddStrEnum(module, "GptSide", "The GPT header a finding or warning concerns.",
             {{"PRIMARY", "primary"}, {"BACKUP", "backup"}});
  // SeverityName must return one of these two strings, or reading a finding's severity raises
  // ValueError in EnumMember.
  AddStrEnum(module, "Severity", "How grave a structure finding is; each member is its JSON name, a str.",
             {{"FAILURE", "failure"}, {"WARNING", "warning"}});
  BindOutcome(module);
  BindRecords(module);
  BindStructure(module);
  BindInspection(module);
}

}  // namespace vhdx_python
