// The page's table: worst first is the caller's order; every row once, in
// that order, with its path escaped; after kRowsPerTable rows, further
// tables of the same columns, each in its own <div class="rows">. Each
// failure, GPT finding and warning reads as its plain sentence, escaped,
// never as the text program's line; the plugin column is there only when
// some image is a VHDX that is not a plugin VHDX.
#include <gtest/gtest.h>

// g++ 12 at -O3 (the mingw-w64 build) warns of an overlapping memcpy inside
// std::string's operator+ in this file's loops: a false -Wrestrict, GCC bug
// 105329.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <numeric>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "views/check_advice.h"
#include "views/html/escape.h"
#include "views/html/image_record.h"
#include "views/html/image_table.h"

namespace {

using namespace vhdx_inspect::views::html;
using vhdx_inspect::Check;
using vhdx_inspect::Verdict;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ImageTable, SplitsLongTablesAndKeepsEveryRowInOrder) {
  const std::size_t images = 2 * kRowsPerTable + 1;
  std::vector<ImageRecord> records(images);
  for (std::size_t i = 0; i < images; ++i) records[i].path = "<" + std::to_string(i) + ">";
  std::vector<std::size_t> order(images);
  std::iota(order.rbegin(), order.rend(), std::size_t{0});  // the last record first
  std::string out;
  AppendImageTable(out, records, order);

  EXPECT_EQ(Count(out, "<table class=\"images\">"), 3u);
  EXPECT_EQ(Count(out, "</table>"), 3u);
  EXPECT_EQ(Count(out, "<div class=\"rows\">"), 2u);
  EXPECT_EQ(Count(out, "</div>"), 2u);
  EXPECT_EQ(Count(out, "<colgroup>"), 3u);
  EXPECT_EQ(Count(out, "<tr id=\"row-"), images);
  std::size_t previous = 0;
  for (std::size_t row = 1; row <= images; ++row) {
    const std::size_t at = out.find("<tr id=\"row-" + std::to_string(row) + "\"");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_GT(at, previous) << row;
    previous = at;
    // Row N shows record order[N - 1], its path escaped.
    const std::string path = "&lt;" + std::to_string(order[row - 1]) + "&gt;";
    EXPECT_EQ(out.find(path, at), out.find("<td class=\"path\">", at) + 17) << row;
  }
  // The second table starts after row kRowsPerTable.
  EXPECT_LT(out.find("<tr id=\"row-" + std::to_string(kRowsPerTable) + "\""), out.find("<div class=\"rows\">"));
  EXPECT_GT(out.find("<tr id=\"row-" + std::to_string(kRowsPerTable + 1) + "\""), out.find("<div class=\"rows\">"));
}

// The table of `records`, one row each, in their order.
std::string TableOf(const std::vector<ImageRecord>& records) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::string out;
  AppendImageTable(out, records, order);
  return out;
}

// The text of every cell of class `cell` (the one of each row).
std::vector<std::string> Cells(const std::string& table, const std::string& cell) {
  std::vector<std::string> cells;
  const std::regex pattern("<td class=\"" + cell + "\">(.*?)</td>");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), pattern); it != std::sregex_iterator(); ++it) {
    cells.push_back((*it)[1]);
  }
  return cells;
}

// The words the page adds after a sentence for what to do about `check`.
std::string Advice(Check check) {
  const std::string_view advice = vhdx_inspect::views::CheckAdvice(check);
  return advice.empty() ? "" : " <span class=\"advice\">" + EscapeHtml(advice) + "</span>";
}

TEST(ImageTable, ShowsEachFailureFindingAndWarningAsItsSentenceNeverAsItsLine) {
  ImageRecord record;
  record.path = "damaged.vhdx";
  record.verdict = Verdict::kGptMismatch;
  record.failure = vhdx_inspect::Failure{Check::kGptTrailerRead, "The <trailer> & more.", 5, {}, {}, {}};
  record.gpt_findings = {{Check::kGptHeaderCrc, vhdx_inspect::GptSide::kBackup, "The backup's \"CRC\" differs.", 1, 2}};
  record.warnings = {{Check::kPartitionName, "Entry 2's name is <b>.", 2, vhdx_inspect::GptSide::kPrimary}};
  record.structure_findings = {
      {Check::kLogReplayPending, vhdx_inspect::Severity::kWarning, "The log holds 'entries'.", {}, {}, {}, {}, {}}};
  record.lines = {"the failure's line", {"the finding's line"}, {"the warning's line"}};
  const std::string table = TableOf({record});

  EXPECT_EQ(table.find("line"), std::string::npos) << "no line and no column of lines:\n" << table;
  EXPECT_EQ(table.find("<b>"), std::string::npos);
  EXPECT_EQ(table.find("<trailer>"), std::string::npos);
  EXPECT_NE(table.find("<th>What was found</th>"), std::string::npos) << table;
  const std::vector<std::string> found = Cells(table, "found");
  ASSERT_EQ(found.size(), 1u) << table;
  EXPECT_EQ(found[0], "The &lt;trailer&gt; &amp; more." + Advice(Check::kGptTrailerRead) +
                          "<div>The backup&#39;s &quot;CRC&quot; differs." + Advice(Check::kGptHeaderCrc) + "</div>");
  const std::vector<std::string> warnings = Cells(table, "warnings");
  ASSERT_EQ(warnings.size(), 1u) << table;
  EXPECT_EQ(warnings[0], "<div><code>gpt.partition_name</code> (primary) Entry 2&#39;s name is &lt;b&gt;." +
                             Advice(Check::kPartitionName) + "</div><div><code>" +
                             vhdx_inspect::CheckName(Check::kLogReplayPending) +
                             "</code> The log holds &#39;entries&#39;." + Advice(Check::kLogReplayPending) + "</div>");
}

TEST(ImageTable, ShowsTheTextProgramsLineOnlyForAnObjectThatHasNoSentence) {
  // An object written before objects carried a finding's description.
  ImageRecord record;
  record.path = "old.vhdx";
  record.verdict = Verdict::kCorrupt;
  record.failure = vhdx_inspect::Failure{Check::kHeaderSectionShort, "", {}, {}, {}, {}};
  record.warnings = {{Check::kPartitionName, "", 1, std::nullopt}};
  record.lines = {"header section short", {}, {"name differs"}};
  const std::string table = TableOf({record});
  const std::vector<std::string> found = Cells(table, "found");
  ASSERT_EQ(found.size(), 1u) << table;
  EXPECT_EQ(found[0], "header section short" + Advice(Check::kHeaderSectionShort));
  EXPECT_NE(Cells(table, "warnings")[0].find("</code> name differs"), std::string::npos) << table;
}

TEST(ImageTable, HasThePluginColumnOnlyWhenSomeImageIsAVhdxThatIsNotAPluginVhdx) {
  const auto record = [](const char* path, std::optional<bool> isPlugin) {
    ImageRecord made;
    made.path = path;
    made.verdict = Verdict::kSound;
    made.is_plugin = isPlugin;
    return made;
  };
  // A plugin scan: no image is a VHDX of another kind.
  const std::string plugins = TableOf({record("plugin.vhdx", true), record("text.vhdx", std::nullopt)});
  EXPECT_EQ(plugins.find("Plugin"), std::string::npos) << plugins;
  EXPECT_TRUE(Cells(plugins, "plugin").empty());
  EXPECT_EQ(Count(plugins, "<col ") + Count(plugins, "<col>"), 6u);

  std::vector<ImageRecord> mixed = {record("plugin.vhdx", true), record("other.vhdx", false),
                                    record("text.vhdx", std::nullopt)};
  mixed.resize(kRowsPerTable + 1, record("more.vhdx", false));
  const std::string table = TableOf(mixed);
  EXPECT_NE(table.find("<th>Path</th><th>Plugin</th><th>Verdict</th>"), std::string::npos) << table.substr(0, 600);
  const std::vector<std::string> plugin = Cells(table, "plugin");
  ASSERT_EQ(plugin.size(), mixed.size());
  EXPECT_EQ(plugin[0], "yes");
  EXPECT_EQ(plugin[1], "no");
  EXPECT_EQ(plugin[2], "\xE2\x80\x94");  // not read as a VHDX: not known
  EXPECT_EQ(plugin[kRowsPerTable], "no");
  // Every table of the page, the second too, has the column's width.
  EXPECT_EQ(Count(table, "<col ") + Count(table, "<col>"), 2 * 7u);
  EXPECT_EQ(Count(table, "<col style=\"width:5.5em\">"), 2u);
}

}  // namespace

// The chain of a differencing disk under its path: child to base, each disk
// by its file name (the whole path in its title), a link to the row of a
// disk the page also shows, and the link that breaks the chain marked, with
// its check and sentence; every name escaped.
TEST(ImageTable, ShowsADifferencingDisksChainWithTheBrokenLinkMarked) {
  std::vector<ImageRecord> records(3);
  records[0].path = "vm/disk_<b>.avhdx";
  records[0].verdict = Verdict::kUnreadable;
  records[0].is_plugin = false;
  records[0].chain = std::vector<vhdx_inspect::ChainLinkRecord>{
      {"vm/mid.avhdx", vhdx_inspect::ParentFoundBy::kRelativePath, std::nullopt, Verdict::kSound, std::nullopt},
      {"vm/base.vhdx", vhdx_inspect::ParentFoundBy::kFileName, std::nullopt, Verdict::kSound, std::nullopt}};
  records[0].structure_findings = {{Check::kParentNotFound, vhdx_inspect::Severity::kFailure, "No <parent> found.", 2,
                                    std::nullopt, std::nullopt, std::nullopt, 2}};
  // The child failed before its chain was followed: the chain's own
  // sentence is told here.
  records[0].failure = vhdx_inspect::Failure{Check::kBatState, "A state.", {}, {}, {}, {}};
  records[1].path = "vm/base.vhdx";
  records[1].is_plugin = false;
  records[2].path = "vm/good.avhdx";
  records[2].is_plugin = false;
  records[2].chain = std::vector<vhdx_inspect::ChainLinkRecord>{
      {"vm/base.vhdx", vhdx_inspect::ParentFoundBy::kRelativePath, std::nullopt, Verdict::kSound, std::nullopt}};
  records[2].structure_findings = {{Check::kParentLinkage, vhdx_inspect::Severity::kFailure, "Written since.", 0,
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  // Its failure is the broken link: its sentence is the next column's only.
  records[2].failure = vhdx_inspect::Failure{Check::kParentLinkage, "Written since.", {}, {}, {}, {}};
  records[2].verdict = Verdict::kCorrupt;
  std::string out;
  AppendImageTable(out, records, {0, 1, 2});

  const std::string broken =
      "<div class=\"chain\">chain: <a href=\"#row-1\" title=\"vm/disk_&lt;b&gt;.avhdx\">disk_&lt;b&gt;.avhdx</a>"
      " \xE2\x86\x92 <span title=\"vm/mid.avhdx\">mid.avhdx</span>"
      " \xE2\x86\x92 <a href=\"#row-2\" title=\"vm/base.vhdx\">base.vhdx</a>"
      " \xE2\x86\x92 <span class=\"broken\">\xE2\x9C\x97</span> <span class=\"broken\"><code>parent.not_found</code>"
      "</span> No &lt;parent&gt; found.</div>";
  EXPECT_NE(out.find(broken), std::string::npos) << out;
  const std::string linkage =
      "<div class=\"chain\">chain: <a href=\"#row-3\" title=\"vm/good.avhdx\">good.avhdx</a>"
      " \xE2\x86\x92 <a href=\"#row-2\" class=\"broken\" title=\"vm/base.vhdx\">\xE2\x9C\x97 base.vhdx</a>"
      " <span class=\"broken\"><code>parent.linkage</code></span></div>";
  EXPECT_NE(out.find(linkage), std::string::npos) << out;
  // The base has no chain of its own.
  EXPECT_EQ(Count(out, "<div class=\"chain\">"), 2u);
}
