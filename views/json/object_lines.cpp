/*
 * Fills ObjectLines from an inspection, wording each failure, GPT finding and warning through the
 * text view's message functions, in the inspection's order.
 */
#include "views/json/object_lines.h"

#include "views/text/messages.h"

namespace vhdx_inspect::views::json {

ObjectLines LinesOf(const Inspection& inspection) {
  ObjectLines lines;
  if (inspection.failure) lines.failure = text::FailureMessage(inspection);
  lines.gpt_findings.reserve(inspection.gpt_findings.size());
  // Lines keep the inspection's order, so the i-th line belongs to the i-th finding.
  for (const Finding& finding : inspection.gpt_findings) lines.gpt_findings.push_back(text::FindingMessage(finding));
  lines.warnings.reserve(inspection.warnings.size());
  for (const Warning& warning : inspection.warnings)
    lines.warnings.push_back(text::WarningMessage(inspection, warning));
  return lines;
}

}  // namespace vhdx_inspect::views::json
