// vhdx-inspect-report --any-vhdx over a folder of disks that qemu-img made,
// beside a plugin image and a file that is no VHDX: each row's verdict and
// whether its image is a plugin VHDX, the summary's counts, the maps of a
// cut disk's regions, and the same page from vhdx-inspect-json --any-vhdx's
// lines as from the scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "json/json_corpus.h"
#include "json/json_run.h"
#include "report_run.h"
#include "support/plugin_image.h"
#include "support/required_tool.h"
#include "support/scratch_directory.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::ScratchDirectory;

constexpr int kImageNotSound = 4;  // vhdx-inspect-report(1)

std::string Describe(const ProgramRun& run) { return "status " + std::to_string(run.status) + ", stderr:\n" + run.err; }

struct Row {
  std::string number;
  std::string verdict;
  std::string plugin;  // the plugin column's text
};

// The rows of the page's table by their file's name.
std::map<std::string, Row> RowsByName(const std::string& page) {
  std::map<std::string, Row> rows;
  const std::regex row(
      R"re(<tr id="row-([0-9]+)" class="image" data-verdict="([a-z_]+)"><td>[0-9]+</td><td class="path">(?:<a href="#map-[0-9]+">)?(.*?)(?:</a>)?</td><td class="plugin">(.*?)</td>)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it) {
    // The Windows program under wine names the files "Z:\\...\\name".
    const std::string path = (*it)[3].str();
    rows[path.substr(path.find_last_of("/\\") + 1)] = Row{(*it)[1], (*it)[2], (*it)[4]};
  }
  return rows;
}

// The map section of row `number`, or empty.
std::string MapOf(const std::string& page, const std::string& number) {
  const std::size_t start = page.find("<section class=\"map\" id=\"map-" + number + "\"");
  if (start == std::string::npos) return "";
  return page.substr(start, page.find("</section>", start) - start);
}

// A folder of disks as a hypervisor keeps them, two healthy ones that
// qemu-img made (dynamic and fixed), a copy of the dynamic one cut at 3 MiB
// (inside its metadata region) and a checkpoint file; beside them a sound
// plugin image and a text file named as an image.
class AnyVhdxReport : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = testsupport::RequireTool("qemu-img", "qemu-utils");
    if (!found) return;
    qemuImg_ = *found;
    folder_ = scratch_.path() / "disks";
    fs::create_directories(folder_);
    Create({"create", "-q", "-f", "vhdx", (folder_ / "disk.vhdx").string(), "64M"});
    Create(
        {"create", "-q", "-f", "vhdx", "-o", "subformat=fixed,block_size=1M", (folder_ / "fixed.vhdx").string(), "8M"});
    fs::copy_file(folder_ / "disk.vhdx", folder_ / "cut.vhdx");
    fs::resize_file(folder_ / "cut.vhdx", 3 * testsupport::kMiB);
    fs::copy_file(folder_ / "disk.vhdx", folder_ / "disk_A1B2C3D4-0000-0000-0000-000000000000.AVHDX");
    for (const json_test::Fixture& fixture : json_test::Fixtures()) {
      if (fixture.name == "sound.vhdx") fixture.write(folder_ / "plugin.vhdx");
    }
    std::ofstream(folder_ / "notes.vhdx") << "not a disk image\n";
  }

  void Create(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {qemuImg_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = testsupport::RunProgram(argv);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }

  ScratchDirectory scratch_;
  std::string qemuImg_;
  fs::path folder_;
};

TEST_F(AnyVhdxReport, JudgesEachDiskByItsContainerAndSaysWhetherItIsAPluginVhdx) {
  if (qemuImg_.empty()) return;
  const ProgramRun run = RunReport({"--any-vhdx", "-p", folder_.string()});
  EXPECT_EQ(run.status, kImageNotSound) << Describe(run);
  EXPECT_EQ(run.err, "");
  const std::map<std::string, Row> rows = RowsByName(run.out);
  const std::string unknown = "\xE2\x80\x94";
  const std::map<std::string, std::pair<std::string, std::string>> expected = {
      {"disk.vhdx", {"sound", "no"}},
      {"fixed.vhdx", {"sound", "no"}},
      {"disk_A1B2C3D4-0000-0000-0000-000000000000.AVHDX", {"sound", "no"}},
      {"cut.vhdx", {"corrupt", "no"}},
      {"plugin.vhdx", {"sound", "yes"}},
      {"notes.vhdx", {"corrupt", unknown}}};
  ASSERT_EQ(rows.size(), expected.size()) << run.out;
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    const auto row = rows.find(name);
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->second.verdict, want.first);
    EXPECT_EQ(row->second.plugin, want.second);
  }
  // The summary counts every image once: the sound disks of other writers
  // as sound.
  EXPECT_NE(run.out.find("<p class=\"total\">6 images</p>"), std::string::npos);
  EXPECT_NE(run.out.find("sound</td><td class=\"count\">4</td>"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("corrupt</td><td class=\"count\">2</td>"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("not_plugin</td><td class=\"count\">0</td>"), std::string::npos) << run.out;
}

// Needs the facts of every VHDX (Inspection::vhdx) from the library: the
// cut disk's regions are known only from its region table.
TEST_F(AnyVhdxReport, MapsTheRegionsOfACutDiskWhereItsRegionTablePutsThem) {
  if (qemuImg_.empty()) return;
  const ProgramRun run = RunReport({"--any-vhdx", (folder_ / "cut.vhdx").string()});
  EXPECT_EQ(run.status, kImageNotSound) << Describe(run);
  const nlohmann::json object =
      json_test::OnlyObject(json_test::RunJson({"--any-vhdx", (folder_ / "cut.vhdx").string()}));
  ASSERT_TRUE(object.contains("vhdx")) << "the library gives no facts of the VHDX";
  const std::string map = MapOf(run.out, "1");
  ASSERT_FALSE(map.empty()) << run.out;
  // Each region the table lists, on a row labelled with its name (else
  // its GUID) and its offset in hexadecimal.
  ASSERT_FALSE(object["vhdx"]["regions"].empty());
  for (const nlohmann::json& region : object["vhdx"]["regions"]) {
    const std::string name = region.value("name", "");
    const std::string label = name == "bat"        ? "BAT region"
                              : name == "metadata" ? "metadata region"
                                                   : "region " + region["guid"].get<std::string>();
    std::ostringstream offset;
    offset << std::hex << region["offset"].get<std::uint64_t>();
    const std::string row = ">" + label + " \xC2\xB7 0x" + offset.str() + ", ";
    EXPECT_NE(map.find(row), std::string::npos) << row << "\n" << map;
  }
  // The metadata region lies past the cut: each finding on it is drawn there.
  EXPECT_EQ(map.find("place not known"), std::string::npos) << map;
}

TEST_F(AnyVhdxReport, GivesTheSamePageFromTheJsonProgramsLines) {
  if (qemuImg_.empty()) return;
  const fs::path page = scratch_.path() / "scan.html";
  const ProgramRun scan = RunReport({"--any-vhdx", "--maps", "all", "-p", folder_.string(), "-o", page.string()});
  EXPECT_EQ(scan.status, kImageNotSound) << Describe(scan);
  const ProgramRun json = json_test::RunJson({"--any-vhdx", "-p", folder_.string()});
  ASSERT_EQ(json.status, kImageNotSound) << json.err;
  const fs::path lines = scratch_.path() / "lines.jsonl";
  std::ofstream(lines, std::ios::binary) << json.out;
  const ProgramRun fromLines = RunReport({"--maps", "all", "--from-json", lines.string()});
  EXPECT_EQ(fromLines.status, kImageNotSound) << Describe(fromLines);
  const std::string scanned = ReadFile(page);
  EXPECT_EQ(RowsByName(scanned).size(), 6u);
  EXPECT_EQ(WithoutMadeLine(scanned), WithoutMadeLine(fromLines.out));
}

}  // namespace
}  // namespace report_test
