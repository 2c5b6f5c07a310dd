// What the structure pass states of images qemu-img writes (Inspection::vhdx)
// against what qemu-img info reads from them: the virtual size and the block
// size, the kind of disk, the creator, both regions and the five standard
// items. Where qemu-img is missing the tests skip, saying so (required_tool.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/required_tool.h"
#include "support/scratch_directory.h"
#include "vhdx_inspect/inspect.h"

namespace inspect_test {
namespace {

using testsupport::ProgramRun;
using testsupport::RequireTool;
using testsupport::RunProgram;
using testsupport::ScratchDirectory;
using vhdx_inspect::DiskType;
using vhdx_inspect::MetadataItemRecord;
using vhdx_inspect::RegionRecord;

// qemu-img's own images: its creator text, its sizes as qemu-img info reads
// them, both regions and the five standard items.
struct QemuCase {
  // One image to create with qemu-img, and the disk type the structure pass should report for it.
  const char* name;
  std::vector<std::string> options;  // after "create -f vhdx"
  // Passed to qemu-img as written, e.g. "64M"; the expected sizes come from qemu-img info, not
  // from this text.
  const char* size;
  DiskType type;
};

void PrintTo(const QemuCase& c, std::ostream* out) { *out << c.name; }

class QemuImgImages : public testing::TestWithParam<QemuCase> {};

TEST_P(QemuImgImages, StateWhatQemuImgReads) {
  const QemuCase& c = GetParam();
  // An empty result means qemu-img is absent, and the test returns before any assertion.
  const auto qemuImg = RequireTool("qemu-img", "qemu-utils");
  if (!qemuImg) return;
  ScratchDirectory scratch;
  const std::string path = scratch / "disk.vhdx";
  // For the Fixed case the command is: qemu-img create -q -f vhdx -o subformat=fixed <path> 8M.
  std::vector<std::string> create = {*qemuImg, "create", "-q", "-f", "vhdx"};
  create.insert(create.end(), c.options.begin(), c.options.end());
  create.insert(create.end(), {path, c.size});
  const ProgramRun made = RunProgram(create);
  ASSERT_EQ(made.status, 0) << made.err;
  // The JSON's virtual-size and cluster-size are the values compared below; cluster-size is set
  // against the VHDX block size.
  const ProgramRun info = RunProgram({*qemuImg, "info", "--output=json", "-f", "vhdx", path});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json read = nlohmann::json::parse(info.out);

  vhdx_inspect::Inspector inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                                    vhdx_inspect::Scope::kAnyVhdx);
  const vhdx_inspect::Inspection inspection = inspector.Inspect(std::filesystem::path(path));
  EXPECT_EQ(inspection.is_plugin, false);
  ASSERT_TRUE(inspection.vhdx) << "the structure pass ran";
  const vhdx_inspect::VhdxRecord& vhdx = *inspection.vhdx;
  EXPECT_EQ(vhdx.type, c.type);
  EXPECT_EQ(vhdx.virtual_size, read.at("virtual-size").get<std::uint64_t>());
  EXPECT_EQ(vhdx.block_size, read.at("cluster-size").get<std::uint32_t>());
  EXPECT_EQ(vhdx.logical_sector_size, 512u);
  // qemu-img info is not consulted for this, so either sector size is accepted.
  EXPECT_TRUE(vhdx.physical_sector_size == 512u || vhdx.physical_sector_size == 4096u);
  EXPECT_TRUE(vhdx.disk_id && !vhdx.disk_id->IsZero());
  EXPECT_TRUE(vhdx.data_write_guid && vhdx.file_write_guid);
  EXPECT_TRUE(vhdx.creator.starts_with("QEMU v")) << vhdx.creator;
  // A creator with an embedded zero would mean the text ran past its first zero code unit.
  EXPECT_EQ(vhdx.creator.find('\0'), std::string::npos) << "the text ends at its first zero code unit";
  ASSERT_EQ(vhdx.regions.size(), 2u);
  std::vector<std::optional<std::string>> regionNames;
  for (const RegionRecord& region : vhdx.regions) regionNames.push_back(region.name);
  // The regions may be listed in either order.
  EXPECT_TRUE(regionNames == (std::vector<std::optional<std::string>>{"bat", "metadata"}) ||
              regionNames == (std::vector<std::optional<std::string>>{"metadata", "bat"}));
  std::vector<std::optional<std::string>> names;
  for (const MetadataItemRecord& item : vhdx.metadata_items) names.push_back(item.name);
  // Sorting removes the table's order. The standard list is already in sorted order, so equality
  // means exactly these five items.
  std::sort(names.begin(), names.end());
  const std::vector<std::optional<std::string>> standard = {"file_parameters", "logical_sector_size", "page_83_data",
                                                            "physical_sector_size", "virtual_disk_size"};
  EXPECT_EQ(names, standard);
  // None of these images is a differencing disk, so no parent locator may be recorded.
  EXPECT_FALSE(vhdx.parent_locator);
}

// Dynamic8MiBBlocks sets block_size=8M, so the block-size comparison is made against a block size
// the options set explicitly.
INSTANTIATE_TEST_SUITE_P(Created, QemuImgImages,
                         testing::Values(QemuCase{"Dynamic", {}, "64M", DiskType::kDynamic},
                                         QemuCase{
                                             "Dynamic8MiBBlocks", {"-o", "block_size=8M"}, "100M", DiskType::kDynamic},
                                         QemuCase{"Fixed", {"-o", "subformat=fixed"}, "8M", DiskType::kFixed}),
                         [](const testing::TestParamInfo<QemuCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace inspect_test
