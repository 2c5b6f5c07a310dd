// Inspectors in several threads that share one parent cache
// (vhdx_inspect/chain.h): the label threads, which `make test-tsan` runs
// under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/plugin_image.h"
#include "support/scratch_directory.h"
#include "vhdx_inspect/chain.h"
#include "vhdx_inspect/inspect.h"

namespace inspect_test {
namespace {

using testsupport::ImageDescription;
using testsupport::PluginImage;

// Many differencing disks of one base, inspected at once by inspectors that
// share a parent cache, with the base named too: every file is judged once,
// and every disk is sound.
TEST(InspectorsInThreads, SharingAParentCacheJudgeEachFileOnce) {
  testsupport::ScratchDirectory scratch;
  ImageDescription base;
  base.pluginItem = false;
  base.creator = u"Threads";
  base.virtualDiskSize = 8 * testsupport::kMiB;
  base.blockSize = 1 * testsupport::kMiB;
  PluginImage::Build(base).WriteTo(scratch / "base.vhdx");
  ImageDescription child = base;
  child.dataWriteGuid.bytes[0] ^= 1;
  child.fileParametersFlags = testsupport::kHasParent;
  child.parentLocator = testsupport::ParentLocator{};
  child.parentLocator->entries = {{u"parent_linkage", u"{b72d40e6-5a13-4c8f-9e21-d4f06a3b8c57}"},
                                  {u"relative_path", u"base.vhdx"}};
  const PluginImage childImage = PluginImage::Build(child);
  std::vector<std::string> named = {scratch / "base.vhdx"};
  for (int n = 0; n < 12; ++n) {
    named.push_back(scratch / ("child" + std::to_string(n) + ".vhdx"));
    childImage.WriteTo(named.back());
  }
  auto cache = std::make_shared<vhdx_inspect::ParentCache>();
  constexpr std::size_t kThreads = 4;
  std::vector<std::future<std::vector<vhdx_inspect::Inspection>>> workers;
  for (std::size_t w = 0; w < kThreads; ++w) {
    workers.push_back(std::async(std::launch::async, [&, w] {
      vhdx_inspect::Inspector inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                                        vhdx_inspect::Scope::kAnyVhdx);
      inspector.ShareParentCache(cache);
      std::vector<vhdx_inspect::Inspection> inspections;
      for (std::size_t i = w; i < named.size(); i += kThreads)
        inspections.push_back(inspector.Inspect(std::filesystem::path(named[i])));
      return inspections;
    }));
  }
  for (auto& worker : workers) {
    for (const vhdx_inspect::Inspection& inspection : worker.get()) {
      SCOPED_TRACE(inspection.path);
      EXPECT_EQ(inspection.verdict, vhdx_inspect::Verdict::kSound);
      if (inspection.path != named[0]) {
        ASSERT_TRUE(inspection.chain);
        ASSERT_EQ(inspection.chain->size(), 1u);
        EXPECT_EQ((*inspection.chain)[0].verdict, vhdx_inspect::Verdict::kSound);
      }
    }
  }
  EXPECT_EQ(cache->files_judged(), named.size()) << "each file once, the base with them";
}

}  // namespace
}  // namespace inspect_test
