#include "views/html/image_table.h"

#include <algorithm>
#include <map>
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

// The last part of a path, after its last "/" or "\\".
std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsChainCheck(Check check) {
  switch (check) {
    case Check::kParentNotFound:
    case Check::kParentLinkage:
    case Check::kParentSectorSize:
    case Check::kParentDamaged:
    case Check::kParentLoop:
    case Check::kParentDepth:
      return true;
    default:
      return false;
  }
}

// One disk of a chain by its file name, the whole path in its title; a
// link to its row where the page has one.
void AppendChainName(std::string& out, std::string_view path, const std::map<std::string_view, std::size_t>& rows,
                     bool broken) {
  const auto row = rows.find(path);
  out += row != rows.end() ? "<a href=\"#row-" + std::to_string(row->second) + "\"" : std::string("<span");
  if (broken) out += " class=\"broken\"";
  out += " title=\"";
  AppendEscaped(out, path);
  out += "\">";
  if (broken) out += "\xE2\x9C\x97 ";  // a cross
  AppendEscaped(out, FileNameOf(path));
  out += row != rows.end() ? "</a>" : "</span>";
}

// A differencing disk's chain from the child to its base, as far as it was
// followed: each disk by name, the link that breaks it marked, with the
// check that says why, and its sentence where the row's failure is another
// check's (the failure's own sentence is the next column's).
void AppendChain(std::string& out, const ImageRecord& record, const std::map<std::string_view, std::size_t>& rows) {
  const std::vector<ChainLinkRecord>& chain = *record.chain;
  std::vector<const StructureFinding*> breaks(chain.size() + 1, nullptr);
  for (const StructureFinding& finding : record.structure_findings) {
    if (!IsChainCheck(finding.check) || !finding.index) continue;
    const std::size_t at = std::min<std::uint64_t>(*finding.index, chain.size());
    if (breaks[at] == nullptr) breaks[at] = &finding;
  }
  out += "<div class=\"chain\">chain: ";
  AppendChainName(out, record.path, rows, false);
  for (std::size_t i = 0; i <= chain.size(); ++i) {
    if (i == chain.size() && breaks[i] == nullptr) break;
    out += " \xE2\x86\x92 ";  // an arrow
    if (i < chain.size()) {
      AppendChainName(out, chain[i].path, rows, breaks[i] != nullptr);
    } else {
      out += "<span class=\"broken\">\xE2\x9C\x97</span>";
    }
    if (breaks[i] != nullptr) {
      out += " <span class=\"broken\"><code>";
      AppendEscaped(out, CheckName(breaks[i]->check));
      out += "</code></span>";
      if (!record.failure || record.failure->check != breaks[i]->check) {
        out += " ";
        AppendEscaped(out, breaks[i]->description);
      }
      break;
    }
  }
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
  // Each image's row number, for the links of the chains.
  std::map<std::string_view, std::size_t> rows;
  for (std::size_t n = 0; n < order.size(); ++n) rows.emplace(records[order[n]].path, n + 1);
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
    if (record.chain) AppendChain(out, record, rows);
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
