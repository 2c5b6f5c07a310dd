// The whole page of a scan with --any-vhdx, made from inspections built by
// hand: a sound VHDX that is not a plugin VHDX counts as sound, its row says
// it is no plugin VHDX, and its map draws every region its region table
// lists, the ones the format does not name by their GUID.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "views/html/image_record.h"
#include "views/html/report_page.h"

namespace {

using namespace vhdx_inspect::views::html;
using vhdx_inspect::Inspection;
using vhdx_inspect::Verdict;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// A region the format does not name; FormatGuid writes it as
// 12345678-9abc-def0-0123-456789abcdef.
constexpr vhdx_inspect::Guid kOtherRegion = {
    {0x78, 0x56, 0x34, 0x12, 0xbc, 0x9a, 0xf0, 0xde, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

// A sound dynamic VHDX of 8 MiB that another program wrote: the structure
// pass's facts and what the VHDX states, with its regions only there (the
// plugin's stages stopped at its creator).
Inspection OtherVhdx() {
  Inspection inspection;
  inspection.path = "other.vhdx";
  inspection.verdict = Verdict::kSound;
  inspection.is_plugin = false;
  vhdx_inspect::StructureRecord structure;
  structure.file_size = 8 * kMiB;
  structure.headers[0].offset = 64 * kKiB;
  structure.headers[1].offset = 128 * kKiB;
  structure.region_tables[0].offset = 192 * kKiB;
  structure.region_tables[1].offset = 256 * kKiB;
  structure.log_offset = 1 * kMiB;
  structure.log_length = 1 * kMiB;
  inspection.structure = structure;
  vhdx_inspect::VhdxRecord vhdx;
  vhdx.type = vhdx_inspect::DiskType::kDynamic;
  vhdx.virtual_size = 64 * kMiB;
  vhdx.creator = "another writer";
  vhdx.regions = {{{}, "bat", 2 * kMiB, 1 * kMiB, true},
                  {{}, "metadata", 3 * kMiB, 1 * kMiB, true},
                  {kOtherRegion, std::nullopt, 5 * kMiB, 1 * kMiB, false}};
  inspection.vhdx = vhdx;
  return inspection;
}

std::string PageOf(const std::vector<Inspection>& inspections) {
  ReportPage page;
  for (const Inspection& inspection : inspections) page.Add(RecordOf(inspection, {}, true));
  std::ostringstream out;
  page.Write(out, MadeFrom{"now", "host", "vhdx-inspect-report", "a scan", {"--any-vhdx"}});
  return out.str();
}

// The x of the bar of the structure row whose label starts with `label`.
std::optional<double> StructureX(const std::string& page, const std::string& label) {
  const std::size_t text = page.find(">" + label);
  if (text == std::string::npos) return std::nullopt;
  std::smatch rect;
  const std::string rest = page.substr(text);
  if (!std::regex_search(rest, rect, std::regex(R"re(<rect x="([0-9.]+)")re"))) return std::nullopt;
  return std::stod(rect[1]);
}

TEST(AnyVhdxPage, ShowsASoundVhdxOfAnotherWriterAsSoundNoPluginAndMapsEachOfItsRegions) {
  Inspection plugin;
  plugin.path = "plugin.vhdx";
  plugin.verdict = Verdict::kSound;
  plugin.is_plugin = true;
  const std::string page = PageOf({OtherVhdx(), plugin});

  // Both sound, counted once each.
  EXPECT_NE(page.find("<p class=\"total\">2 images</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("sound</td><td class=\"count\">2</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("not_plugin</td><td class=\"count\">0</td>"), std::string::npos) << page;

  // Its row: sound, and not a plugin VHDX; the plugin image's: yes.
  EXPECT_NE(page.find("<th>Plugin</th>"), std::string::npos);
  EXPECT_NE(page.find(">other.vhdx</a></td><td class=\"plugin\">no</td><td class=\"verdict sound\">"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(">plugin.vhdx</a></td><td class=\"plugin\">yes</td>"), std::string::npos) << page;

  // Its map: the BAT and metadata regions by name, the third region by its
  // GUID, each where the region table puts it.
  const std::size_t map = page.find("<section class=\"map\" id=\"map-1\"");
  ASSERT_NE(map, std::string::npos) << page;
  const std::string section = page.substr(map, page.find("</section>", map) - map);
  EXPECT_NE(section.find(">other.vhdx</a>"), std::string::npos);
  const std::string dot = " \xC2\xB7 ";
  const std::optional<double> bat = StructureX(section, "BAT region" + dot + "0x200000, 1 MiB<");
  const std::optional<double> metadata = StructureX(section, "metadata region" + dot + "0x300000, 1 MiB<");
  const std::optional<double> other =
      StructureX(section, "region 12345678-9abc-def0-0123-456789abcdef" + dot + "0x500000, 1 MiB<");
  ASSERT_TRUE(bat && metadata && other) << section;
  const std::optional<double> log = StructureX(section, "log" + dot);
  ASSERT_TRUE(log) << section;
  EXPECT_LT(*log, *bat);
  EXPECT_LT(*bat, *metadata);
  EXPECT_LT(*metadata, *other);
}

}  // namespace
