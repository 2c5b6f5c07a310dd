/*
 * Writes the summary section: the image total, a table of each verdict's count with its colour
 * swatch, a bar of their shares, and the line saying how the report was made. counts[i] belongs to
 * kVerdictsWorstFirst[i], so both loops walk that array by index.
 */
#include "views/html/summary.h"

#include <cstdio>

#include "views/html/escape.h"

namespace vhdx_inspect::views::html {

const char* VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::kCorrupt:
      return "#D55E00";
    case Verdict::kUnreadable:
      return "#CC79A7";
    case Verdict::kGptMismatch:
      return "#E69F00";
    case Verdict::kNotPlugin:
      return "#56B4E9";
    case Verdict::kSound:
      return "#009E73";
    case Verdict::kNotInspected:
      break;
  }
  // kNotInspected, and any value the switch does not list, falls through to black.
  return "#000000";
}

void AppendSummary(std::string& out, const VerdictCounts& counts, const MadeFrom& made) {
  std::size_t total = 0;
  // The total sums only the counted verdicts, so images outside them are left out.
  for (const std::size_t count : counts) total += count;
  out += "<section class=\"summary\">\n<p class=\"total\">" + std::to_string(total) +
         (total == 1 ? " image" : " images") + "</p>\n<table class=\"counts\">\n";
  for (std::size_t i = 0; i < kVerdictsWorstFirst.size(); ++i) {
    const Verdict verdict = kVerdictsWorstFirst[i];
    out += "<tr data-verdict=\"";
    out += VerdictName(verdict);
    out += R"("><td><span class="swatch" style="background:)";
    out += VerdictColour(verdict);
    out += "\"></span>";
    out += VerdictName(verdict);
    out += "</td><td class=\"count\">" + std::to_string(counts[i]) + "</td></tr>\n";
  }
  out += "</table>\n<div class=\"bar\">";
  for (std::size_t i = 0; i < kVerdictsWorstFirst.size(); ++i) {
    const std::size_t count = counts[i];
    // Verdicts with no images get no span. A later division therefore only runs when the total is
    // at least that count, which is above zero.
    if (count == 0) continue;
    const Verdict verdict = kVerdictsWorstFirst[i];
    std::array<char, 32> share{};
    // Each share is a percentage of the total. For example, 3 of 8 images gives "37.500".
    std::snprintf(share.data(), share.size(), "%.3f", 100.0 * static_cast<double>(count) / static_cast<double>(total));
    out += "<span style=\"width:";
    out += share.data();
    out += "%;background:";
    out += VerdictColour(verdict);
    out += "\">";
    out += VerdictName(verdict);
    // Appended piece by piece: g++ 12 at -O3 takes " " + std::to_string(...)
    // here for an overlapping copy (-Wrestrict, a false positive).
    out += ' ';
    out += std::to_string(count);
    out += "</span>";
  }
  out += "</div>\n";
  // One line, the only one that differs between two reports of the same
  // images.
  out += "<p class=\"made\">Made ";
  // Every field of the made-from line is escaped before it is written.
  AppendEscaped(out, made.when);
  out += " on ";
  AppendEscaped(out, made.host);
  out += " by ";
  AppendEscaped(out, made.program);
  out += " from ";
  AppendEscaped(out, made.source);
  out += ":";
  std::size_t shown = 0;
  for (const std::string& input : made.inputs) {
    // Once kMostInputsShown inputs are listed, the rest are only counted, as inputs.size() − shown
    // more.
    if (shown == kMostInputsShown) {
      out += " and " + std::to_string(made.inputs.size() - shown) + " more";
      break;
    }
    out += " <code>";
    AppendEscaped(out, input);
    out += "</code>";
    ++shown;
  }
  out += "</p>\n</section>\n";
}

}  // namespace vhdx_inspect::views::html
