#include "views/html/image_table.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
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

// The plugin column's text: "yes", "no", or "—" when no VHDX was read.
const char* PluginText(const std::optional<bool>& isPlugin) {
  if (!isPlugin) return "\xE2\x80\x94";
  return *isPlugin ? "yes" : "no";
}

// The columns' widths, the plugin column's only when the table has it.
std::string Columns(bool pluginColumn) {
  std::string columns = R"(<colgroup><col style="width:3em"><col style="width:20%">)";
  if (pluginColumn) columns += R"(<col style="width:5.5em">)";
  columns += R"(<col style="width:7em"><col style="width:14%"><col style="width:25%"><col></colgroup>)";
  columns += '\n';
  return columns;
}

// A check, its sentence and what to do about the check, in one <div>.
void AppendCheckAndSentence(std::string& out, Check check, const std::optional<GptSide>& side,
                            std::string_view sentence) {
  out += "<div>";
  AppendCheck(out, check, side);
  out += " ";
  AppendEscaped(out, sentence);
  AppendAdvice(out, check);
  out += "</div>";
}

}  // namespace

bool HasPluginColumn(const std::vector<ImageRecord>& records) {
  return std::any_of(records.begin(), records.end(),
                     [](const ImageRecord& record) { return record.is_plugin == std::optional<bool>(false); });
}

void AppendImageTable(std::string& out, const std::vector<ImageRecord>& records,
                      const std::vector<std::size_t>& order) {
  const bool pluginColumn = HasPluginColumn(records);
  const std::string columns = Columns(pluginColumn);
  out += "<table class=\"images\">\n";
  out += columns;
  out += "<thead><tr><th>#</th><th>Path</th>";
  if (pluginColumn) out += "<th>Plugin</th>";
  out += "<th>Verdict</th><th>Failed check</th><th>What was found</th><th>Warnings</th></tr></thead>\n<tbody>\n";
  std::size_t number = 0;
  for (const std::size_t index : order) {
    if (number > 0 && number % kRowsPerTable == 0) {
      // The next rows in a table of their own, laid out only near the view.
      out += number == kRowsPerTable ? "</tbody>\n</table>\n" : "</tbody>\n</table>\n</div>\n";
      out += "<div class=\"rows\"><table class=\"images\">\n";
      out += columns;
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
    out += "</td>";
    if (pluginColumn) {
      out += "<td class=\"plugin\">";
      out += PluginText(record.is_plugin);
      out += "</td>";
    }
    out += "<td class=\"verdict ";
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
    // Each sentence in the row of its check in the column before.
    out += "</td><td class=\"found\">";
    if (record.failure) {
      AppendEscaped(out, FailureSentence(record));
      AppendAdvice(out, record.failure->check);
    }
    for (std::size_t i = 0; i < record.gpt_findings.size(); ++i) {
      out += "<div>";
      AppendEscaped(out, GptFindingSentence(record, i));
      AppendAdvice(out, record.gpt_findings[i].check);
      out += "</div>";
    }
    out += "</td><td class=\"warnings\">";
    for (std::size_t i = 0; i < record.warnings.size(); ++i) {
      AppendCheckAndSentence(out, record.warnings[i].check, record.warnings[i].side, WarningSentence(record, i));
    }
    for (const StructureFinding& finding : record.structure_findings) {
      if (finding.severity != Severity::kWarning) continue;
      AppendCheckAndSentence(out, finding.check, std::nullopt, finding.description);
    }
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  if (number > kRowsPerTable) out += "</div>\n";
}

}  // namespace vhdx_inspect::views::html
