/*
 * Splits the output in two: Make turns an inspection into its JSON line held in a MadeLine, and
 * Put writes that line with WriteLine.
 */
#include "vhdx-inspect-json/json_lines.h"

#include <string>

#include "views/json/json_report.h"

namespace json_app {
namespace {

struct MadeLine final : vhdx_inspect::scan::Made {
  std::string line;
};

}  // namespace

std::unique_ptr<vhdx_inspect::scan::Made> JsonLines::Make(const vhdx_inspect::Inspection& inspection) const {
  auto made = std::make_unique<MadeLine>();
  made->line = vhdx_inspect::views::json::JsonLine(inspection);
  return made;
}

void JsonLines::Put(vhdx_inspect::scan::Made& made) {
  // The cast holds only for a Made that this class's Make returned.
  vhdx_inspect::scan::WriteLine(static_cast<MadeLine&>(made).line, out_);
}

}  // namespace json_app
