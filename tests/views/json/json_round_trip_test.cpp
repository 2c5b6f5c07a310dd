// The JSON view's reader is the inverse of its writer: for every image of
// the test corpora (the JSON program's fixtures and hostile corpus, the
// report's hostile names, the sample), the object read back and written
// again is the same line byte for byte, and the inspection read back is the
// one it was written from.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "json/json_corpus.h"
#include "report/report_run.h"
#include "support/plugin_image.h"
#include "support/scratch_directory.h"
#include "vhdx_inspect/inspect.h"
#include "views/json/json_reader.h"
#include "views/json/json_report.h"
#include "views/json/object_lines.h"

namespace {

namespace fs = std::filesystem;
namespace json = vhdx_inspect::views::json;

TEST(JsonRoundTrip, EveryImageOfTheCorporaReadsBackToItsOwnLine) {
  const testsupport::ScratchDirectory scratch;
  json_test::WriteCorpus(scratch.path());
  fs::create_directories(scratch.path() / "names");
  report_test::WriteHostileNames(scratch.path() / "names");
  testsupport::PluginImage::Build(testsupport::ImageDescription{}).WriteTo((scratch.path() / "sample.vhdx").string());

  // As the JSON program inspects.
  vhdx_inspect::Inspector inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked);
  std::size_t images = 0;
  std::size_t withStructure = 0;
  std::size_t withGpt = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path())) {
    std::error_code error;
    // A FIFO or a device would block or never end: the corpus's files only.
    if (!fs::is_regular_file(entry.symlink_status(error))) continue;
    const vhdx_inspect::Inspection inspection = inspector.Inspect(entry.path());
    const std::string line = json::JsonLine(inspection);
    const json::LineReading reading = json::ReadJsonLine(line);
    ASSERT_TRUE(reading.object) << entry.path() << ": " << reading.problem << "\n" << line;
    EXPECT_EQ(json::JsonLine(reading.object->inspection), line) << entry.path();
    // The facts themselves, but for a path that is not UTF-8 (the line holds
    // U+FFFD for its bytes).
    vhdx_inspect::Inspection read = reading.object->inspection;
    read.path = inspection.path;
    EXPECT_EQ(read, inspection) << entry.path();
    const json::ObjectLines lines = json::LinesOf(inspection);
    EXPECT_EQ(reading.object->lines.failure, lines.failure) << entry.path();
    EXPECT_EQ(reading.object->lines.gpt_findings, lines.gpt_findings) << entry.path();
    EXPECT_EQ(reading.object->lines.warnings, lines.warnings) << entry.path();
    ++images;
    if (inspection.structure) ++withStructure;
    if (inspection.primary_gpt) ++withGpt;
  }
  // The corpora hold images of every kind: far more than a handful, many
  // read to the structure pass and to the partition tables.
  EXPECT_GT(images, 50u);
  EXPECT_GT(withStructure, 10u);
  EXPECT_GT(withGpt, 10u);
}

// A differencing disk's chain (judged with Scope::kAnyVhdx): a sound one, a
// damaged parent (its failure named) and a parent found nowhere.
TEST(JsonRoundTrip, ChainsReadBackToTheirOwnLine) {
  using testsupport::ImageDescription;
  const testsupport::ScratchDirectory scratch;
  const auto disk = [](std::uint8_t id, const char16_t* parent) {
    ImageDescription d;
    d.pluginItem = false;
    d.creator = u"Round trip";
    d.virtualDiskSize = 8 * testsupport::kMiB;
    d.blockSize = 1 * testsupport::kMiB;
    d.dataWriteGuid.bytes[0] = id;
    if (parent != nullptr) {
      d.fileParametersFlags = testsupport::kHasParent;
      d.parentLocator = testsupport::ParentLocator{};
      d.parentLocator->entries = {{u"parent_linkage", u"{00000001-0000-0000-0000-000000000000}"},
                                  {u"relative_path", parent}};
    }
    return testsupport::PluginImage::Build(d);
  };
  disk(1, nullptr).WriteTo(scratch / "base.vhdx");
  disk(2, nullptr).WriteTo(scratch / "cut.vhdx");
  fs::resize_file(scratch / "cut.vhdx", 2 * testsupport::kMiB);
  disk(3, u".\\base.vhdx").WriteTo(scratch / "sound.vhdx");
  disk(4, u"cut.vhdx").WriteTo(scratch / "damaged.vhdx");
  disk(5, u"..\\gone.vhdx").WriteTo(scratch / "orphan.vhdx");

  vhdx_inspect::Inspector inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                                    vhdx_inspect::Scope::kAnyVhdx);
  for (const char* name : {"sound.vhdx", "damaged.vhdx", "orphan.vhdx"}) {
    const vhdx_inspect::Inspection inspection = inspector.Inspect(fs::path(scratch / name));
    ASSERT_TRUE(inspection.chain) << name;
    const std::string line = json::JsonLine(inspection);
    const json::LineReading reading = json::ReadJsonLine(line);
    ASSERT_TRUE(reading.object) << name << ": " << reading.problem << "\n" << line;
    EXPECT_EQ(json::JsonLine(reading.object->inspection), line) << name;
    EXPECT_EQ(reading.object->inspection, inspection) << name;
  }
}

}  // namespace
