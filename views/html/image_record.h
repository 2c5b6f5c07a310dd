// What the report page keeps of one image, made from its inspection: its
// path, verdict and whether it is a plugin VHDX, the failure, GPT findings,
// warnings and structure findings as the library states them, the text
// program's line of each (views/json/object_lines.h: the page shows a line
// only where an object read back has no sentence), and, when its map is
// drawn, the places of its structures (map_facts.h). The rest of the inspection (the records, every
// GPT entry) is let go, so that a report of 10,000 images holds about a
// kilobyte for each.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vhdx_inspect/inspection.h"
#include "vhdx_inspect/verdict.h"
#include "views/html/map_facts.h"
#include "views/json/object_lines.h"

namespace vhdx_inspect::views::html {

// The verdicts an image can have, worst first: the order of the page's
// table and summary.
inline constexpr std::array kVerdictsWorstFirst = {Verdict::kCorrupt, Verdict::kUnreadable, Verdict::kGptMismatch,
                                                   Verdict::kNotPlugin, Verdict::kSound};

// The verdict's place in kVerdictsWorstFirst (kNotInspected after them all).
std::size_t WorstFirstRank(Verdict verdict);

struct ImageRecord {
  std::string path;
  Verdict verdict = Verdict::kSound;
  std::optional<bool> is_plugin;  // as Inspection::is_plugin: absent when no VHDX was read
  std::optional<Failure> failure;
  std::vector<Finding> gpt_findings;
  std::vector<Warning> warnings;
  std::vector<StructureFinding> structure_findings;
  // A differencing disk's parents, nearest first, as far as they were found
  // (Inspection::chain); absent for any other image.
  std::optional<std::vector<ChainLinkRecord>> chain;
  json::ObjectLines lines;      // the failure's, each GPT finding's and each warning's line
  std::optional<MapFacts> map;  // kept only when the image's map is drawn
};

// The record of `inspection`, with `lines` for its failure and findings.
// The map's facts are kept for an image that is not sound, and for a sound
// one when `mapsForAll`.
ImageRecord RecordOf(Inspection inspection, json::ObjectLines lines, bool mapsForAll);

// What the page says the failure (there must be one), the GPT finding or
// the warning at `index` found: its plain sentence, else (an object written
// before objects carried one) the text program's line for it.
std::string_view FailureSentence(const ImageRecord& record);
std::string_view GptFindingSentence(const ImageRecord& record, std::size_t index);
std::string_view WarningSentence(const ImageRecord& record, std::size_t index);

}  // namespace vhdx_inspect::views::html
