#include "views/html/image_record.h"

#include <algorithm>
#include <utility>

namespace vhdx_inspect::views::html {

std::size_t WorstFirstRank(Verdict verdict) {
  return static_cast<std::size_t>(std::find(kVerdictsWorstFirst.begin(), kVerdictsWorstFirst.end(), verdict) -
                                  kVerdictsWorstFirst.begin());
}

ImageRecord RecordOf(Inspection inspection, json::ObjectLines lines, bool mapsForAll) {
  ImageRecord record;
  if (mapsForAll || inspection.verdict != Verdict::kSound) record.map = MapFactsOf(inspection);
  record.path = std::move(inspection.path);
  record.verdict = inspection.verdict;
  record.failure = std::move(inspection.failure);
  record.gpt_findings = std::move(inspection.gpt_findings);
  record.warnings = std::move(inspection.warnings);
  record.structure_findings = std::move(inspection.structure_findings);
  record.lines = std::move(lines);
  return record;
}

}  // namespace vhdx_inspect::views::html
