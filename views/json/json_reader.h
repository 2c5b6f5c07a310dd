// The JSON view read back: one line of vhdx-inspect-json (or an object of
// the same schema that the Python module wrote) into the inspection it was
// written from, the inverse of json_report.h. The records' fields are read
// through the lists that wrote them (views/record_fields.h), the object's
// own members through the keys the writer names them by (object_keys.h):
// a field is named once, and a field added to a record is read back as
// soon as it is written.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "vhdx_inspect/inspection.h"
#include "views/json/object_lines.h"

namespace vhdx_inspect::views::json {

// One object read back: the inspection, and the text program's lines the
// object carries beside it. Written again (JsonLine), an object that this
// program's JSON view wrote is the same line byte for byte.
struct ReadObject {
  Inspection inspection;
  ObjectLines lines;
  // The text of each GPT entry's type_name, which the inspection's entries
  // view; moving the object keeps them where they are.
  std::deque<std::string> texts;

  ReadObject() = default;
  ReadObject(ReadObject&&) noexcept = default;
  ReadObject& operator=(ReadObject&&) noexcept = default;
  ReadObject(const ReadObject&) = delete;
  ReadObject& operator=(const ReadObject&) = delete;
  ~ReadObject() = default;
};

// A line read, or why it is not an object of the schema.
struct LineReading {
  std::optional<ReadObject> object;
  // Empty when `object` holds one; else the first fault, named by its
  // place: "not JSON (byte 21)", "warnings[1].check: not a string",
  // "failure: missing for verdict corrupt".
  std::string problem;
};

// Reads one line (without its line end): an object of schema version 1,
// every member of the type the schema gives it, every member the schema
// requires there, a check and a verdict this program names, and the
// failure and GPT findings the verdict implies.
LineReading ReadJsonLine(std::string_view line);

}  // namespace vhdx_inspect::views::json
