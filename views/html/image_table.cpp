#include "views/html/image_table.h"

#include <optional>
#include <string>
#include <vector>

#include "views/html/advice_text.h"
#include "views/html/escape.h"
#include "views/record_fields.h"

namespace vhdx_inspect::views::html {
namespace {

// A check's name in code, and its GPT side in brackets when it has one
// (`both` for none when given).
void AppendCheck(std::string& out, Check check, const std::optional<GptSide>& side, const char* both = nullptr) {
  out += "<code>";
  AppendEscaped(out, CheckName(check));
  out += "</code>";
  if (side || both != nullptr) {
    out += " (";
    out += side ? GptSideName(*side) : both;
    out += ")";
  }
}

// The line at `index` of `lines`, empty when there is none.
const std::string& LineAt(const std::vector<std::string>& lines, std::size_t index) {
  static const std::string kNone;
  return index < lines.size() ? lines[index] : kNone;
}

}  // namespace

void AppendImageTable(std::string& out, const std::vector<ImageRecord>& records,
                      const std::vector<std::size_t>& order) {
  static constexpr char kColumns[] =
      "<colgroup><col style=\"width:3em\"><col style=\"width:24%\"><col style=\"width:7em\">"
      "<col style=\"width:16%\"><col style=\"width:27%\"><col></colgroup>\n";
  out += "<table class=\"images\">\n";
  out += kColumns;
  out +=
      "<thead><tr><th>#</th><th>Path</th><th>Verdict</th><th>Failed check</th>"
      "<th>Its line</th><th>Warnings</th></tr></thead>\n<tbody>\n";
  std::size_t number = 0;
  for (const std::size_t index : order) {
    if (number > 0 && number % kRowsPerTable == 0) {
      // The next rows in a table of their own, laid out only near the view.
      out += number == kRowsPerTable ? "</tbody>\n</table>\n" : "</tbody>\n</table>\n</div>\n";
      out += "<div class=\"rows\"><table class=\"images\">\n";
      out += kColumns;
      out += "<tbody>\n";
    }
    const ImageRecord& record = records[index];
    ++number;
    const std::string row = std::to_string(number);
    out += "<tr id=\"row-" + row + R"(" class="image" data-verdict=")";
    out += VerdictName(record.verdict);
    out += "\"><td>" + row + "</td><td class=\"path\">";
    if (record.map) out += "<a href=\"#map-" + row + "\">";
    AppendEscaped(out, record.path);
    if (record.map) out += "</a>";
    out += "</td><td class=\"verdict ";
    out += VerdictName(record.verdict);
    out += "\">";
    out += VerdictName(record.verdict);
    out += "</td><td class=\"check\">";
    if (record.failure) AppendCheck(out, record.failure->check, std::nullopt);
    for (const Finding& finding : record.gpt_findings) {
      out += "<div>";
      AppendCheck(out, finding.check, finding.side, "both");
      out += "</div>";
    }
    out += "</td><td class=\"line\">";
    if (record.failure) AppendEscaped(out, record.lines.failure);
    for (std::size_t i = 0; i < record.gpt_findings.size(); ++i) {
      out += "<div>";
      AppendEscaped(out, LineAt(record.lines.gpt_findings, i));
      out += "</div>";
    }
    out += "</td><td class=\"warnings\">";
    for (std::size_t i = 0; i < record.warnings.size(); ++i) {
      out += "<div>";
      AppendCheck(out, record.warnings[i].check, record.warnings[i].side);
      out += " ";
      AppendEscaped(out, LineAt(record.lines.warnings, i));
      out += "</div>";
    }
    for (const StructureFinding& finding : record.structure_findings) {
      if (finding.severity != Severity::kWarning) continue;
      out += "<div>";
      AppendCheck(out, finding.check, std::nullopt);
      out += " ";
      AppendEscaped(out, finding.description);
      AppendAdvice(out, finding.check);
      out += "</div>";
    }
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  if (number > kRowsPerTable) out += "</div>\n";
}

}  // namespace vhdx_inspect::views::html
