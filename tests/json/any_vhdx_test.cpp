// --any-vhdx: disks that qemu-img writes, judged by their container, with
// the facts qemu-img itself gives; a folder's checkpoint files (.avhdx) are
// images too; plugin images are judged exactly as without the option, and
// without it nothing changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json_corpus.h"
#include "json_run.h"
#include "support/plugin_image.h"
#include "support/required_tool.h"
#include "support/scratch_directory.h"

namespace json_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ProgramRun;
using testsupport::ScratchDirectory;

// A folder as a hypervisor lays out a machine's disks: two healthy disks
// that qemu-img made (one dynamic, one fixed), a copy of the dynamic one cut
// at 3 MiB, and a checkpoint file named as checkpoints are, in upper case.
class AnyVhdx : public ::testing::Test {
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
  }

  void Create(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {qemuImg_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = testsupport::RunProgram(argv);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }

  // qemu-img info's JSON for `path`.
  json Info(const fs::path& path) {
    const ProgramRun run = testsupport::RunProgram({qemuImg_, "info", "--output=json", path.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  // Each object of the run by its file's name.
  static std::map<std::string, json> ByName(const ProgramRun& run) {
    std::map<std::string, json> objects;
    for (const json& object : JsonLines(run.out)) {
      // The Windows program under wine names the files "Z:\\...\\name".
      const std::string path = object.at("path").get<std::string>();
      objects.emplace(path.substr(path.find_last_of("/\\") + 1), object);
    }
    return objects;
  }

  ScratchDirectory scratch_;
  std::string qemuImg_;
  fs::path folder_;
};

TEST_F(AnyVhdx, HealthyDisksAreSoundAndACutCopyIsCorrupt) {
  if (qemuImg_.empty()) return;
  const ProgramRun run = RunJson({"--any-vhdx", "-p", folder_.string()});
  EXPECT_EQ(run.status, kImageNotSound) << run.err;
  EXPECT_EQ(run.err, "");
  const std::map<std::string, json> objects = ByName(run);
  ASSERT_EQ(objects.size(), 4u) << run.out;
  for (const char* name : {"disk.vhdx", "fixed.vhdx", "disk_A1B2C3D4-0000-0000-0000-000000000000.AVHDX"}) {
    SCOPED_TRACE(name);
    const json& object = objects.at(name);
    EXPECT_EQ(object["verdict"], "sound");
    EXPECT_FALSE(object.contains("failure"));
    EXPECT_EQ(object["is_plugin"], false);
  }
  const json& cut = objects.at("cut.vhdx");
  EXPECT_EQ(cut["verdict"], "corrupt");
  EXPECT_EQ(cut["is_plugin"], false);
  // The first structure failure the pass found.
  ASSERT_FALSE(cut["structure_findings"].empty());
  EXPECT_EQ(cut["failure"]["check"], cut["structure_findings"][0]["check"]);

  // Only healthy disks: every image sound, status 0.
  fs::remove(folder_ / "cut.vhdx");
  const ProgramRun healthy = RunJson({"--any-vhdx", "-p", folder_.string(), "-j", "1"});
  EXPECT_EQ(healthy.status, kAllSound) << healthy.out << healthy.err;
}

TEST_F(AnyVhdx, WithoutTheOptionNothingChanges) {
  if (qemuImg_.empty()) return;
  const ProgramRun run = RunJson({"-p", folder_.string()});
  EXPECT_EQ(run.status, kImageNotSound);
  const std::map<std::string, json> objects = ByName(run);
  // The checkpoint file is not an image's name without the option.
  ASSERT_EQ(objects.size(), 3u) << run.out;
  for (const auto& [name, object] : objects) {
    SCOPED_TRACE(name);
    EXPECT_EQ(object["verdict"], "not_plugin");
    EXPECT_EQ(object["failure"]["check"], "file_identifier.creator");
    EXPECT_EQ(object["is_plugin"], false);
  }
}

TEST_F(AnyVhdx, TheFactsAreQemuImgsOwn) {
  if (qemuImg_.empty()) return;
  for (const char* name : {"disk.vhdx", "fixed.vhdx"}) {
    SCOPED_TRACE(name);
    const json object = OnlyObject(RunJson({"--any-vhdx", (folder_ / name).string()}));
    const json info = Info(folder_ / name);
    const json& vhdx = object["vhdx"];
    EXPECT_EQ(vhdx["virtual_size"], info["virtual-size"]);
    EXPECT_EQ(vhdx["block_size"], info["cluster-size"]);
    EXPECT_EQ(vhdx["type"], std::string(name) == "fixed.vhdx" ? "fixed" : "dynamic");
    EXPECT_EQ(vhdx["logical_sector_size"], 512);
    EXPECT_EQ(vhdx["creator"].get<std::string>().rfind("QEMU", 0), 0u) << vhdx["creator"];
    std::set<std::string> regions;
    for (const json& region : vhdx["regions"]) {
      if (region.contains("name")) regions.insert(region["name"].get<std::string>());
    }
    EXPECT_EQ(regions, (std::set<std::string>{"bat", "metadata"}));
    std::set<std::string> items;
    for (const json& item : vhdx["metadata_items"]) {
      if (item.contains("name")) items.insert(item["name"].get<std::string>());
    }
    EXPECT_EQ(items, (std::set<std::string>{"file_parameters", "virtual_disk_size", "page_83_data",
                                            "logical_sector_size", "physical_sector_size"}));
    EXPECT_FALSE(vhdx.contains("parent_locator"));
  }
}

// A plugin image's object is the same with the option as without it, and
// says it is a plugin VHDX; a file that is no VHDX at all says neither.
TEST(AnyVhdxPlugin, APluginImageIsJudgedAsWithoutTheOption) {
  ScratchDirectory scratch;
  WriteCorpus(scratch.path());
  // One run over the fixtures with the option and one without (each run of
  // the Windows program under wine costs a second).
  const std::string fixtures = (scratch.path() / "fixtures").string();
  const std::vector<json> plain = JsonLines(RunJson({"-j", "1", "-p", fixtures}).out);
  const std::vector<json> any = JsonLines(RunJson({"--any-vhdx", "-j", "1", "-p", fixtures}).out);
  ASSERT_EQ(any.size(), plain.size());
  ASSERT_GE(plain.size(), 10u);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(plain[i]["path"]);
    // Only a VHDX that is not a plugin VHDX is judged otherwise.
    if (plain[i]["is_plugin"] == false) {
      EXPECT_NE(any[i]["verdict"], "not_plugin");
    } else {
      EXPECT_EQ(any[i], plain[i]);
    }
  }
  const json sound = OnlyObject(RunJson({"--any-vhdx", (scratch.path() / "fixtures" / "sound.vhdx").string()}));
  EXPECT_EQ(sound["is_plugin"], true);
  EXPECT_EQ(sound["vhdx"]["metadata_items"].back()["name"], "plugin");

  const fs::path text = scratch.path() / "notes.vhdx";
  std::ofstream(text) << "not a disk image\n";
  const json notVhdx = OnlyObject(RunJson({"--any-vhdx", text.string()}));
  EXPECT_TRUE(notVhdx["is_plugin"].is_null());
  EXPECT_EQ(notVhdx["verdict"], "corrupt");
  EXPECT_FALSE(notVhdx.contains("vhdx"));
}

// A folder of differencing disks that share a base: each child lists it as
// its chain, the orphan says where its parent was looked for, and the
// objects are the same line for line at -j 1 as at -j 4, where the
// inspectors share the base's judgement.
TEST(AnyVhdxChains, AScanListsEachChainTheSameAtAnyJobs) {
  ScratchDirectory scratch;
  const fs::path folder = scratch.path() / "chain";
  WriteChainFolder(folder, 12);
  const ProgramRun one = RunJson({"--any-vhdx", "-j", "1", "-p", folder.string()});
  const ProgramRun four = RunJson({"--any-vhdx", "-j", "4", "-p", folder.string()});
  EXPECT_EQ(one.status, 4) << "the orphan is not sound: " << one.err;
  EXPECT_EQ(four.status, one.status);
  EXPECT_EQ(four.out, one.out);
  const std::vector<json> objects = JsonLines(one.out);
  ASSERT_EQ(objects.size(), 14u);
  for (const json& object : objects) {
    // The Windows program under wine names the files "Z:\\...\\name".
    const std::string path = object["path"];
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    SCOPED_TRACE(name);
    if (name == "base.vhdx") {
      EXPECT_EQ(object["verdict"], "sound");
      EXPECT_FALSE(object.contains("chain")) << "a disk without a parent has no chain";
    } else if (name == "orphan.vhdx") {
      EXPECT_EQ(object["verdict"], "unreadable");
      EXPECT_EQ(object["chain"], json::array());
      EXPECT_EQ(object["failure"]["check"], "parent.not_found");
      const std::string description = object["failure"]["description"];
      EXPECT_NE(description.find("relative_path \"..\\gone\\lost.vhdx\""), std::string::npos) << description;
      EXPECT_NE(description.find("file name \"lost.vhdx\""), std::string::npos) << description;
      EXPECT_EQ(description.find("file name \"base.vhdx\""), std::string::npos) << description;
    } else {
      EXPECT_EQ(object["verdict"], "sound");
      ASSERT_EQ(object["chain"].size(), 1u);
      json link = object["chain"][0];
      // The child's folder, then the name (".\\" dropped), with the
      // system's separators.
      const std::string parentPath = link["path"];
      EXPECT_TRUE(parentPath.ends_with("/base.vhdx") || parentPath.ends_with("\\base.vhdx")) << parentPath;
      EXPECT_EQ(parentPath.substr(0, parentPath.size() - 10), path.substr(0, path.size() - name.size() - 1));
      link.erase("path");
      EXPECT_EQ(link, json::parse(R"({"found_by": "relative_path", "data_write_guid": )"
                                  R"("0a0b0c0d-0000-4000-8000-000000000000", "verdict": "sound"})"));
    }
  }
}

}  // namespace
}  // namespace json_test
