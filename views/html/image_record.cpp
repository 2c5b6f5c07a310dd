/*
 * Builds the page's record of one image by moving the shown parts out of its inspection, and picks
 * the sentence the page shows for a failure, GPT finding or warning. WorstFirstRank gives each
 * verdict its place in the page's worst-first order.
 */
#include "views/html/image_record.h"

#include <algorithm>
#include <utility>

namespace vhdx_inspect::views::html {

std::size_t WorstFirstRank(Verdict verdict) {
  // std::find returns end() for a verdict not in the list, so such a verdict ranks
  // kVerdictsWorstFirst.size(), which is 5, one past kSound's 4.
  return static_cast<std::size_t>(std::find(kVerdictsWorstFirst.begin(), kVerdictsWorstFirst.end(), verdict) -
                                  kVerdictsWorstFirst.begin());
}

// The inspection is taken by value so that its members can be moved into the record rather than
// copied.
ImageRecord RecordOf(Inspection inspection, json::ObjectLines lines, bool mapsForAll) {
  ImageRecord record;
  // The map facts are built from the whole inspection before the rest of it is dropped.
  if (mapsForAll || inspection.verdict != Verdict::kSound) record.map = MapFactsOf(inspection);
  record.path = std::move(inspection.path);
  record.verdict = inspection.verdict;
  record.is_plugin = inspection.is_plugin;
  record.failure = std::move(inspection.failure);
  record.gpt_findings = std::move(inspection.gpt_findings);
  record.warnings = std::move(inspection.warnings);
  record.structure_findings = std::move(inspection.structure_findings);
  record.chain = std::move(inspection.chain);
  record.lines = std::move(lines);
  return record;
}

namespace {

std::string_view SentenceOr(const std::string& description, const std::vector<std::string>& lines, std::size_t index) {
  // A non-empty description wins. Otherwise the line at `index` is used if the lines reach that
  // far. For example, with three warnings, two lines and an empty third description, the result is
  // that empty description.
  if (!description.empty() || index >= lines.size()) return description;
  return lines[index];
}

}  // namespace

std::string_view FailureSentence(const ImageRecord& record) {
  // There is no bounds or presence check here, so record.failure must hold a value.
  return record.failure->description.empty() ? std::string_view(record.lines.failure)
                                             : std::string_view(record.failure->description);
}

std::string_view GptFindingSentence(const ImageRecord& record, std::size_t index) {
  return SentenceOr(record.gpt_findings[index].description, record.lines.gpt_findings, index);
}

std::string_view WarningSentence(const ImageRecord& record, std::size_t index) {
  return SentenceOr(record.warnings[index].description, record.lines.warnings, index);
}

}  // namespace vhdx_inspect::views::html
