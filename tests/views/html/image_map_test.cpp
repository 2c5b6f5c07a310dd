// The maps of one image, read back from the SVG they are written as: the
// failed structure drawn over the structure its check names (for a VHDX
// that is not a plugin VHDX, the regions its region table lists), a
// structure past the file's end drawn past the end marker, and every string
// from the image escaped.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "views/check_advice.h"
#include "views/html/escape.h"
#include "views/html/image_map.h"
#include "views/html/image_record.h"

namespace {

using namespace vhdx_inspect::views::html;

// Every place in the record below is a whole number of MiB, so its position on the map follows
// from its offset alone.
constexpr std::uint64_t kMiB = 1024 * 1024;

// The x of every <rect> in the group that starts at `from` in `svg`.
std::vector<double> RectsOfGroup(const std::string& svg, std::size_t from) {
  // The group ends at the first </g> after `from`; if none follows, end is npos and substr keeps
  // the rest of svg. `from` must be a found position, because substr throws std::out_of_range past
  // the end.
  const std::size_t end = svg.find("</g>", from);
  const std::string group = svg.substr(from, end - from);
  std::vector<double> xs;
  // Only a rect whose first attribute is x, with a value of unsigned digits and dots, is counted.
  const std::regex rect(R"re(<rect x="([0-9.]+)")re");
  for (auto it = std::sregex_iterator(group.begin(), group.end(), rect); it != std::sregex_iterator(); ++it) {
    xs.push_back(std::stod((*it)[1]));
  }
  return xs;
}

// The group of the structure row whose label starts with `label`.
std::size_t StructureGroup(const std::string& svg, const std::string& label) {
  // The label is matched right after a '>', so it must begin the element's text; rfind then steps
  // back to the nearest structure group opening before it. If the label is absent, text is npos
  // and rfind returns the last structure group in svg.
  const std::size_t text = svg.find(">" + label);
  return svg.rfind("<g class=\"structure\">", text);
}

using vhdx_inspect::Check;
using vhdx_inspect::Verdict;

// The base damaged record is corrupt on `check` and maps a 6 MiB file with the log at 1 MiB, the
// metadata region at 2 MiB, the BAT at 3 MiB and the partition area at 4 MiB; tests change its
// fields from there.
ImageRecord Damaged(Check check) {
  ImageRecord record;
  record.path = "x.vhdx";
  record.verdict = Verdict::kCorrupt;
  // Only the check and sentence are set; the Failure's other four fields stay empty.
  record.failure = vhdx_inspect::Failure{check, "the sentence", {}, {}, {}, {}};
  record.lines.failure = "the line";
  MapFacts facts;
  facts.fileSize = 6 * kMiB;
  facts.log = Place{kMiB, kMiB, false};
  facts.metadataRegion = Place{2 * kMiB, kMiB, false};
  facts.batRegion = Place{3 * kMiB, kMiB, false};
  // 0x4400 is 17408 bytes.
  facts.partitionArea = Place{4 * kMiB, 0x4400, false};
  // 0x4200 is 16896 bytes, which the map labels as about 16.5 KiB.
  facts.gptTrailer = Place{44 * kMiB, 0x4200, false};  // 40 MiB past the end
  record.map = facts;
  return record;
}

TEST(ImageMap, DrawsTheFailureOverTheStructureItsCheckNames) {
  // Each check is paired with the label of the structure row its failure should cover; both log
  // checks land on the same log row.
  for (const auto& [check, label] : {std::pair{Check::kBatState, "BAT region"},
                                     {Check::kMetadataFlags, "metadata region"},
                                     {Check::kHeaderLogPlace, "log"},
                                     {Check::kLogNoValidSequence, "log"},
                                     {Check::kPartitionAreaRead, "partition-table area"}}) {
    std::string out;
    // The last argument numbers the map; the escaping test below finds it as id="map-3".
    AppendImageMaps(out, Damaged(check), 1);
    const std::string name = vhdx_inspect::CheckName(check);
    const std::size_t failed = out.find("<g class=\"mark failed\" data-check=\"" + name + "\">");
    ASSERT_NE(failed, std::string::npos) << name << "\n" << out;
    const std::vector<double> failedRects = RectsOfGroup(out, failed);
    const std::vector<double> structureRects = RectsOfGroup(out, StructureGroup(out, label));
    ASSERT_EQ(failedRects.size(), 1u) << name;
    ASSERT_EQ(structureRects.size(), 1u) << name;
    // An equal x means the failure mark starts exactly where the named structure starts.
    EXPECT_DOUBLE_EQ(failedRects[0], structureRects[0]) << name;
  }
}

TEST(ImageMap, DrawsAStructurePastTheEndOfTheFilePastTheEndMarker) {
  std::string out;
  AppendImageMaps(out, Damaged(Check::kGptTrailerRead), 1);
  // The immediately invoked lambda lets the match stay const; it takes the first <line x1=...> in
  // out as the end marker. The match refers into out, which is not changed afterwards.
  const std::smatch end = [&] {
    std::smatch match;
    std::regex_search(out, match, std::regex(R"re(<line x1="([0-9.]+)")re"));
    return match;
  }();
  ASSERT_FALSE(end.empty()) << out;
  const double endX = std::stod(end[1]);
  const std::size_t failed = out.find("<g class=\"mark failed\" data-check=\"gpt_trailer.read\">");
  ASSERT_NE(failed, std::string::npos);
  const std::vector<double> rects = RectsOfGroup(out, failed);
  ASSERT_EQ(rects.size(), 1u);
  // The trailer sits at 44 MiB in a 6 MiB file, so its rect must lie right of the end line.
  EXPECT_GT(rects[0], endX);
  // The apostrophe in the note is written as &#39;.
  EXPECT_NE(out.find("past the file&#39;s end"), std::string::npos);
  // The literal is split so that "16" is not read as more hex digits of \x88; 0x2c00000 is 44 MiB.
  EXPECT_NE(out.find(">GPT trailer \xC2\xB7 0x2c00000, \xE2\x89\x88"
                     "16.5 KiB<"),
            std::string::npos)
      << out;
}

TEST(ImageMap, EscapesThePathAndPartitionNames) {
  ImageRecord record = Damaged(Check::kGptHeaderCrc);
  record.path = "<b>\".vhdx";
  // The primary GPT is given a place so that the partition's name is drawn on the map and must be
  // escaped there.
  record.map->primaryGpt = GptPlace{1, 2, 128 * 128};
  record.map->partitions = {Partition{"<script>x</script>", "Basic data partition", 2048, 4095}};
  std::string out;
  AppendImageMaps(out, record, 3);
  // No raw tag from the path or partition name may appear anywhere in the output.
  EXPECT_EQ(out.find("<script"), std::string::npos);
  EXPECT_EQ(out.find("<b>"), std::string::npos);
  // The double quote in the path becomes &quot;.
  EXPECT_NE(out.find("&lt;b&gt;&quot;.vhdx"), std::string::npos);
  EXPECT_NE(out.find("&lt;script&gt;x&lt;/script&gt; (Basic data partition)"), std::string::npos);
  EXPECT_NE(out.find("id=\"map-3\""), std::string::npos);
}

// The x of the one rect of the finding group of `check`, and of the
// structure row labelled `label`.
std::pair<std::vector<double>, std::vector<double>> FindingAndStructure(const std::string& out, Check check,
                                                                        const std::string& label) {
  // If the finding group is missing, an empty pair comes back, so the callers' size assertions
  // fail instead of searching from npos.
  const std::size_t finding =
      out.find(std::string("<g class=\"mark finding\" data-check=\"") + vhdx_inspect::CheckName(check) + "\">");
  if (finding == std::string::npos) return {};
  return {RectsOfGroup(out, finding), RectsOfGroup(out, StructureGroup(out, label))};
}

TEST(ImageMap, DrawsAStructureFindingThatNamesAnOffsetAtThatOffset) {
  ImageRecord record = Damaged(Check::kHeaderCrc);
  // A present block on the metadata region's first byte: drawn there, not
  // over the present blocks (the check's own structure).
  record.structure_findings = {
      {Check::kBatBlockOverlap, vhdx_inspect::Severity::kFailure, "on the metadata region", 7, 2 * kMiB, 6, {}, {}}};
  std::string out;
  AppendImageMaps(out, record, 1);
  const auto [finding, structure] = FindingAndStructure(out, Check::kBatBlockOverlap, "metadata region");
  ASSERT_EQ(finding.size(), 1u) << out;
  ASSERT_EQ(structure.size(), 1u) << out;
  EXPECT_DOUBLE_EQ(finding[0], structure[0]);
  // The finding's offset is printed in hex: 2 MiB is 0x200000.
  EXPECT_NE(out.find("bat.block_overlap \xC2\xB7 offset 0x200000<"), std::string::npos) << out;
}

TEST(ImageMap, DrawsAWarningOverThePartitionEntryItCountsFromOne) {
  ImageRecord record = Damaged(Check::kHeaderCrc);
  record.map->primaryGpt = GptPlace{1, 2, 128 * 128};
  record.map->partitions = {Partition{"first", "Basic data partition", 2048, 4095},
                            Partition{"second", "Basic data partition", 8192, 16383}};
  // The entry number 2 must select the partition named "second", so entries count from one.
  record.warnings = {{Check::kPartitionName, "not named for its type", 2, vhdx_inspect::GptSide::kPrimary}};
  record.lines.warnings = {"the warning's line"};
  std::string out;
  AppendImageMaps(out, record, 1);
  const auto [finding, structure] = FindingAndStructure(out, Check::kPartitionName, "second");
  ASSERT_EQ(finding.size(), 1u) << out;
  ASSERT_EQ(structure.size(), 1u) << out;
  EXPECT_DOUBLE_EQ(finding[0], structure[0]);
  EXPECT_NE(out.find("gpt.partition_name \xC2\xB7 partition entry 2<"), std::string::npos) << out;
}

TEST(ImageMap, FollowsAFindingsSentenceWithWhatToDoAboutItsCheck) {
  // The first check that has advice (views/check_advice.h).
  std::optional<Check> advised;
  // Check numbers from 1 to 199 are scanned, and the first with a real name and non-empty advice
  // is taken; 0 is not tried.
  for (std::uint16_t number = 1; number < 200 && !advised; ++number) {
    const auto check = static_cast<Check>(number);
    if (std::string_view(vhdx_inspect::CheckName(check)) != "unknown" &&
        !vhdx_inspect::views::CheckAdvice(check).empty()) {
      advised = check;
    }
  }
  if (!advised) GTEST_SKIP() << "no check has advice yet";
  ImageRecord record = Damaged(Check::kHeaderCrc);
  record.structure_findings = {{*advised, vhdx_inspect::Severity::kWarning, "the sentence.", {}, {}, {}, {}, {}}};
  std::string out;
  AppendImageMaps(out, record, 1);
  // The expected advice is escaped the same way the page escapes it.
  const std::string advice = EscapeHtml(vhdx_inspect::views::CheckAdvice(*advised));
  // The advice follows the sentence after one space and closes the list item.
  EXPECT_NE(out.find("the sentence. <span class=\"advice\">" + advice + "</span></li>"), std::string::npos) << out;
}

TEST(ImageMap, DrawsAFindingOnARegionOfAVhdxOfAnotherWriterWhereItsRegionTablePutsIt) {
  // Only the structure pass's facts and what the VHDX states: the plugin's
  // stages stopped at its creator.
  vhdx_inspect::Inspection inspection;
  // Only the structure pass's facts are filled in: the file size and the log, with no header or
  // regions record.
  inspection.path = "other.vhdx";
  inspection.verdict = Verdict::kCorrupt;
  inspection.is_plugin = false;
  inspection.failure =
      vhdx_inspect::Failure{Check::kMetadataTable, "The metadata table has no valid signature.", {}, 0, 2047, {}};
  inspection.structure_findings = {
      {Check::kBatState, vhdx_inspect::Severity::kFailure, "An entry's state.", 3, {}, {}, {}, {}}};
  vhdx_inspect::StructureRecord structure;
  structure.file_size = 6 * kMiB;
  structure.log_offset = kMiB;
  structure.log_length = kMiB;
  inspection.structure = structure;
  vhdx_inspect::VhdxRecord vhdx;
  // The region table puts the metadata at 4 MiB and the BAT at 2 MiB, which is the reverse of the
  // Damaged layout.
  vhdx.regions = {{{}, "metadata", 4 * kMiB, kMiB, true}, {{}, "bat", 2 * kMiB, kMiB, true}};
  inspection.vhdx = vhdx;
  std::string out;
  // The inspection is corrupt, so RecordOf keeps its map even with false.
  AppendImageMaps(out, RecordOf(inspection, {}, false), 1);

  // Every structure on the map received a place.
  EXPECT_EQ(out.find("place not known"), std::string::npos) << out;
  const std::size_t failed = out.find("<g class=\"mark failed\" data-check=\"metadata.table\">");
  ASSERT_NE(failed, std::string::npos) << out;
  const std::vector<double> failedRects = RectsOfGroup(out, failed);
  const std::vector<double> metadataRects = RectsOfGroup(out, StructureGroup(out, "metadata region"));
  ASSERT_EQ(failedRects.size(), 1u);
  ASSERT_EQ(metadataRects.size(), 1u);
  EXPECT_DOUBLE_EQ(failedRects[0], metadataRects[0]);
  const auto [finding, bat] = FindingAndStructure(out, Check::kBatState, "BAT region");
  ASSERT_EQ(finding.size(), 1u) << out;
  ASSERT_EQ(bat.size(), 1u) << out;
  EXPECT_DOUBLE_EQ(finding[0], bat[0]);
  // The BAT at 2 MiB lies left of the metadata at 4 MiB, so the places came from the region table.
  EXPECT_LT(bat[0], metadataRects[0]);
}

}  // namespace

// A differencing disk's sector bitmap blocks get a row of their own beside
// the present blocks, at their offsets.
TEST(ImageMap, DrawsADifferencingDisksSectorBitmapsOnARowOfTheirOwn) {
  ImageRecord record = Damaged(Check::kHeaderCrc);
  // The file is enlarged to 72 MiB so that the present blocks, spanning 6 to 71 MiB, and the
  // bitmap at 70 MiB lie inside it.
  record.map->fileSize = 72 * kMiB;
  record.map->presentBlocks = {Place{6 * kMiB, 65 * kMiB, false}};
  // One extent, matching the single grouped place above.
  record.map->presentExtents = 1;
  record.map->sectorBitmaps = {Place{70 * kMiB, kMiB, false}};
  std::string out;
  AppendImageMaps(out, record, 1);
  const std::vector<double> blocks = RectsOfGroup(out, StructureGroup(out, "present blocks"));
  const std::vector<double> bitmaps = RectsOfGroup(out, StructureGroup(out, "sector bitmaps"));
  ASSERT_EQ(blocks.size(), 1u) << out;
  ASSERT_EQ(bitmaps.size(), 1u) << out;
  // The bitmap at 70 MiB starts right of the blocks at 6 MiB; it is drawn on its own row although
  // it lies within the blocks' span.
  EXPECT_GT(bitmaps[0], blocks[0]);
}
