// A differencing disk's chain of parents as an inspector with
// Scope::kAnyVhdx follows it (vhdx_inspect/chain.h): chains of builder-made
// disks in a scratch folder, each case a table row with the chain and the
// findings the child ends with; then the paths a locator may not lead to.
// (Inspectors in threads that share a cache: threads_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/plugin_image.h"
#include "support/scratch_directory.h"
#include "vhdx_inspect/chain.h"
#include "vhdx_inspect/inspect.h"

namespace inspect_test {
namespace {

using namespace testsupport;
using vhdx_inspect::Check;
using vhdx_inspect::ParentFoundBy;
using vhdx_inspect::Severity;
using vhdx_inspect::Verdict;

constexpr Guid kBaseGuid = GuidFromString("11111111-2222-4333-8444-555555555555");
constexpr Guid kMiddleGuid = GuidFromString("22222222-3333-4444-8555-666666666666");
constexpr Guid kChildGuid = GuidFromString("33333333-4444-4555-8666-777777777777");
constexpr Guid kOtherGuid = GuidFromString("99999999-8888-4777-8666-555555555555");

std::u16string Braced(const char16_t* guid) { return std::u16string(u"{") + guid + u"}"; }
constexpr const char16_t* kBaseLinkage = u"11111111-2222-4333-8444-555555555555";
constexpr const char16_t* kMiddleLinkage = u"22222222-3333-4444-8555-666666666666";

// A VHDX of another program, 8 MiB: a base, or with `locator` a
// differencing disk.
ImageDescription Disk(Guid dataWrite, std::optional<std::vector<LocatorEntry>> locator = std::nullopt) {
  ImageDescription d;
  d.pluginItem = false;
  d.creator = u"Chain test 1.0";  // another creator: judged by its container
  d.virtualDiskSize = 8 * kMiB;
  d.blockSize = 1 * kMiB;
  d.dataWriteGuid = dataWrite;
  if (locator) {
    d.fileParametersFlags = kHasParent;
    d.parentLocator = ParentLocator{};
    d.parentLocator->entries = *locator;
  }
  return d;
}

std::vector<LocatorEntry> Relative(const char16_t* linkage, const std::u16string& path) {
  return {{u"parent_linkage", Braced(linkage)}, {u"relative_path", path}};
}

void Write(const ImageDescription& d, const std::string& path) { PluginImage::Build(d).WriteTo(path); }

vhdx_inspect::Inspection InspectAny(const std::string& path,
                                    std::shared_ptr<vhdx_inspect::ParentCache> cache = nullptr) {
  vhdx_inspect::Inspector inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                                    vhdx_inspect::Scope::kAnyVhdx);
  if (cache) inspector.ShareParentCache(std::move(cache));
  return inspector.Inspect(std::filesystem::path(path));
}

// The same inspection, stopped by the test when it has not ended in 20 s
// (a FIFO or a device that blocked it).
vhdx_inspect::Inspection InspectWithin(const std::string& path) {
  std::packaged_task<vhdx_inspect::Inspection()> task([path] { return InspectAny(path); });
  std::future<vhdx_inspect::Inspection> result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the inspection of " << path << " did not end within 20 s";
    std::_Exit(1);  // a blocked thread cannot be joined
  }
  return result.get();
}

struct Link {
  std::string file;  // the parent's path, relative to the scratch folder
  ParentFoundBy foundBy;
  Verdict verdict;
  std::optional<Check> failure;
};

struct Expected {
  Check check;
  Severity severity;
  std::size_t index;
  std::string sentence;  // "{dir}" stands for the scratch folder
};

struct ChainCase {
  const char* name;
  // Writes the disks into the folder; returns the child's file name.
  std::function<std::string(const ScratchDirectory&)> write;
  Verdict verdict;
  std::vector<Link> chain;
  std::vector<Expected> findings;  // the chain's, after the pass's own (none here)
};

void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

std::string Replaced(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
    text.replace(at, 5, dir);
  return text;
}

// A base and a child naming it by ".\base.vhdx".
std::string BaseAndChild(const ScratchDirectory& s, ImageDescription base,
                         std::u16string linkage = Braced(kBaseLinkage)) {
  Write(base, s / "base.vhdx");
  Write(Disk(kChildGuid, std::vector<LocatorEntry>{{u"parent_linkage", linkage}, {u"relative_path", u".\\base.vhdx"}}),
        s / "child.vhdx");
  return "child.vhdx";
}

const ChainCase kCases[] = {
    {"TwoDisks",
     [](const ScratchDirectory& s) { return BaseAndChild(s, Disk(kBaseGuid)); },
     Verdict::kSound,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {}},
    {"ThreeDisksInFolders",
     [](const ScratchDirectory& s) {
       std::filesystem::create_directories(s.path() / "a" / "b");
       Write(Disk(kBaseGuid), s / "base.vhdx");
       Write(Disk(kMiddleGuid, Relative(kBaseLinkage, u"..\\base.vhdx")), s / "a/middle.vhdx");
       Write(Disk(kChildGuid, Relative(kMiddleLinkage, u"..\\middle.vhdx")), s / "a/b/child.vhdx");
       return std::string("a/b/child.vhdx");
     },
     Verdict::kSound,
     {{"a/b/../middle.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt},
      {"a/b/../../base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {}},
    {"ParentMissing",
     [](const ScratchDirectory& s) {
       Write(Disk(kChildGuid,
                  std::vector<LocatorEntry>{
                      {u"parent_linkage", Braced(kBaseLinkage)},
                      {u"relative_path", u"..\\gone\\base.vhdx"},
                      {u"volume_path", u"\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx"},
                      {u"absolute_win32_path", u"C:\\VMs\\base.vhdx"}}),
             s / "child.vhdx");
       return std::string("child.vhdx");
     },
     Verdict::kUnreadable,
     {},
     {{Check::kParentNotFound, Severity::kFailure, 0,
       "The parent of the disk was not found; tried relative_path \"..\\gone\\base.vhdx\" ({dir}/../gone/base.vhdx): "
       "No such file or directory (system status 2); volume_path "
       "\"\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx\": a volume path names no file on this "
       "system; absolute_win32_path \"C:\\VMs\\base.vhdx\": a drive letter names no file on this system; file name "
       "\"base.vhdx\" ({dir}/base.vhdx): No such file or directory (system status 2)."}}},
    {"LastResortFileName",
     [](const ScratchDirectory& s) {
       Write(Disk(kBaseGuid), s / "base.vhdx");
       Write(Disk(kChildGuid, std::vector<LocatorEntry>{{u"parent_linkage", Braced(kBaseLinkage)},
                                                        {u"relative_path", u"..\\elsewhere\\base.vhdx"},
                                                        {u"absolute_win32_path", u"D:\\VMs\\base.vhdx"}}),
             s / "child.vhdx");
       return std::string("child.vhdx");
     },
     Verdict::kSound,
     {{"base.vhdx", ParentFoundBy::kFileName, Verdict::kSound, std::nullopt}},
     {}},
    {"LinkageOfAnotherDisk",
     [](const ScratchDirectory& s) { return BaseAndChild(s, Disk(kOtherGuid)); },
     Verdict::kCorrupt,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {{Check::kParentLinkage, Severity::kFailure, 0,
       "The disk was made from a parent whose DataWriteGuid is {11111111-2222-4333-8444-555555555555}, but parent 1 "
       "({dir}/base.vhdx) has {99999999-8888-4777-8666-555555555555}: it is another disk, or it was written "
       "since."}}},
    {"LinkageInUpperCaseMatches",
     [](const ScratchDirectory& s) {
       return BaseAndChild(s, Disk(kBaseGuid), u"{11111111-2222-4333-8444-555555555555}");
     },
     Verdict::kSound,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {}},
    {"SectorSizesDiffer",
     [](const ScratchDirectory& s) {
       ImageDescription base = Disk(kBaseGuid);
       base.logicalSectorSize = 4096;
       return BaseAndChild(s, base);
     },
     Verdict::kCorrupt,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {{Check::kParentSectorSize, Severity::kFailure, 0,
       "Parent 1 ({dir}/base.vhdx) has logical sectors of 4096 bytes, but the disk has 512-byte sectors."}}},
    {"DiskSizesDiffer",
     [](const ScratchDirectory& s) {
       ImageDescription base = Disk(kBaseGuid);
       base.virtualDiskSize = 16 * kMiB;
       return BaseAndChild(s, base);
     },
     Verdict::kSound,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {{Check::kParentDiskSize, Severity::kWarning, 0,
       "Parent 1 ({dir}/base.vhdx) has a virtual size of 16777216 bytes, but the disk has 8388608 bytes."}}},
    {"DamagedParent",
     [](const ScratchDirectory& s) {
       const std::string child = BaseAndChild(s, Disk(kBaseGuid));
       std::filesystem::resize_file(s / "base.vhdx", 2 * kMiB);
       return child;
     },
     Verdict::kCorrupt,
     {{"base.vhdx", ParentFoundBy::kRelativePath, Verdict::kCorrupt, Check::kFileTruncated}},
     {{Check::kParentDamaged, Severity::kFailure, 0,
       "Parent 1 ({dir}/base.vhdx) is not sound: its verdict is corrupt, by the check file.truncated."}}},
    {"TwoDisksNamingEachOther",
     [](const ScratchDirectory& s) {
       Write(Disk(kChildGuid, Relative(kMiddleLinkage, u"b.vhdx")), s / "a.vhdx");
       Write(Disk(kMiddleGuid, Relative(u"33333333-4444-4555-8666-777777777777", u"a.vhdx")), s / "b.vhdx");
       return std::string("a.vhdx");
     },
     Verdict::kCorrupt,
     {{"b.vhdx", ParentFoundBy::kRelativePath, Verdict::kSound, std::nullopt}},
     {{Check::kParentLoop, Severity::kFailure, 1,
       "The parent of parent 1 ({dir}/b.vhdx) is {dir}/a.vhdx, which is the disk already: the chain runs in a "
       "loop."}}},
    {"DiskNamingItself",
     [](const ScratchDirectory& s) {
       Write(Disk(kChildGuid, Relative(u"33333333-4444-4555-8666-777777777777", u".\\self.vhdx")), s / "self.vhdx");
       return std::string("self.vhdx");
     },
     Verdict::kCorrupt,
     {},
     {{Check::kParentLoop, Severity::kFailure, 0,
       "The parent of the disk is {dir}/self.vhdx, which is the disk already: the chain runs in a loop."}}},
    {"NetworkPathThenFileName",
     [](const ScratchDirectory& s) {
       Write(Disk(kBaseGuid), s / "base.vhdx");
       Write(Disk(kChildGuid, Relative(kBaseLinkage, u"\\\\server\\share\\base.vhdx")), s / "child.vhdx");
       return std::string("child.vhdx");
     },
     Verdict::kSound,
     {{"base.vhdx", ParentFoundBy::kFileName, Verdict::kSound, std::nullopt}},
     {}},
};

class Chains : public testing::TestWithParam<ChainCase> {};

TEST_P(Chains, EndInTheirVerdictChainAndFindings) {
  const ChainCase& c = GetParam();
  ScratchDirectory scratch;
  const std::string dir = scratch.path().string();
  const std::string child = scratch / c.write(scratch);
  const vhdx_inspect::Inspection inspection = InspectAny(child);

  EXPECT_EQ(inspection.verdict, c.verdict) << vhdx_inspect::VerdictName(inspection.verdict);
  ASSERT_TRUE(inspection.chain) << "a differencing disk judged by its container lists its chain";
  ASSERT_EQ(inspection.chain->size(), c.chain.size());
  for (std::size_t i = 0; i < c.chain.size(); ++i) {
    const vhdx_inspect::ChainLinkRecord& link = (*inspection.chain)[i];
    EXPECT_EQ(link.path, dir + "/" + c.chain[i].file) << "parent " << i + 1;
    EXPECT_EQ(link.found_by, c.chain[i].foundBy) << "parent " << i + 1;
    EXPECT_EQ(link.verdict, c.chain[i].verdict) << "parent " << i + 1;
    EXPECT_EQ(link.failure, c.chain[i].failure) << "parent " << i + 1;
    EXPECT_TRUE(link.data_write_guid) << "parent " << i + 1;
  }
  ASSERT_EQ(inspection.structure_findings.size(), c.findings.size());
  for (std::size_t i = 0; i < c.findings.size(); ++i) {
    const vhdx_inspect::StructureFinding& finding = inspection.structure_findings[i];
    EXPECT_STREQ(vhdx_inspect::CheckName(finding.check), vhdx_inspect::CheckName(c.findings[i].check));
    EXPECT_EQ(finding.severity, c.findings[i].severity);
    EXPECT_EQ(finding.index, c.findings[i].index);
    EXPECT_EQ(finding.description, Replaced(c.findings[i].sentence, dir));
    // A parent found nowhere is unreadable with the system's word on the
    // first path it could not reach.
    if (finding.check == Check::kParentNotFound) {
      EXPECT_EQ(finding.system_status, std::optional<std::uint32_t>(ENOENT));
    }
  }
  // The chain's first failure is the child's.
  if (!c.findings.empty() && c.findings[0].severity == Severity::kFailure) {
    ASSERT_TRUE(inspection.failure);
    EXPECT_EQ(inspection.failure->check, c.findings[0].check);
    EXPECT_EQ(inspection.failure->description, Replaced(c.findings[0].sentence, dir));
  } else {
    EXPECT_FALSE(inspection.failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, Chains, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// A chain one parent longer than the limit: the walk stops after the
// limit's parent, and says so.
TEST(Chains, LongerThanTheLimitFailAfterIt) {
  ScratchDirectory scratch;
  const std::size_t disks = vhdx_inspect::kMaxParentDepth + 2;  // a child with kMaxParentDepth + 1 parents
  const auto guid = [](std::size_t n) {
    Guid g = kBaseGuid;
    g.bytes[15] = static_cast<std::uint8_t>(n);
    return g;
  };
  const auto linkage = [](std::size_t n) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text = u"{11111111-2222-4333-8444-5555555555";
    text += kDigits[n >> 4];
    text += kDigits[n & 15];
    return text + u"}";
  };
  const auto name = [](std::size_t n) { return "d" + std::to_string(n) + ".vhdx"; };
  Write(Disk(guid(0)), scratch / name(0));
  for (std::size_t n = 1; n < disks; ++n) {
    const std::string parent = name(n - 1);
    Write(Disk(guid(n), std::vector<LocatorEntry>{{u"parent_linkage", linkage(n - 1)},
                                                  {u"relative_path", std::u16string(parent.begin(), parent.end())}}),
          scratch / name(n));
  }
  const vhdx_inspect::Inspection inspection = InspectAny(scratch / name(disks - 1));
  EXPECT_EQ(inspection.verdict, Verdict::kCorrupt);
  ASSERT_TRUE(inspection.chain);
  EXPECT_EQ(inspection.chain->size(), vhdx_inspect::kMaxParentDepth);
  ASSERT_EQ(inspection.structure_findings.size(), 1u);
  EXPECT_EQ(inspection.structure_findings[0].check, Check::kParentDepth);
  EXPECT_EQ(inspection.structure_findings[0].description,
            "The chain has more than 64 parents: the walk stopped after parent 64 (" + scratch / "d1.vhdx" + ").");
}

// What a locator may not lead to on this system: each is tried and refused
// with its reason, and nothing blocks (a FIFO without a writer would).
struct RefusedCase {
  const char* name;
  std::u16string relativePath;
  std::function<void(const ScratchDirectory&)> prepare;
  std::string tried;  // the sentence's account of the relative path
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

const RefusedCase kRefused[] = {
    {"UncPath", u"\\\\server\\share\\parent", nullptr,
     "relative_path \"\\\\server\\share\\parent\": refused: a network path is never followed"},
    {"ForwardUncPath", u"//server/share/parent", nullptr,
     "relative_path \"//server/share/parent\": refused: a network path is never followed"},
    {"DevicePath", u"\\\\.\\PhysicalDrive0", nullptr,
     "relative_path \"\\\\.\\PhysicalDrive0\": refused: a device path is never followed"},
    {"DeviceName", u".\\NUL.vhdx", nullptr, "relative_path \".\\NUL.vhdx\": refused: it names a device"},
    {"Stream", u".\\parent:hidden", nullptr,
     "relative_path \".\\parent:hidden\": refused: it names an alternate data stream"},
    {"Fifo", u".\\parent", [](const ScratchDirectory& s) { ASSERT_EQ(::mkfifo((s / "parent").c_str(), 0600), 0); },
     "relative_path \".\\parent\" ({dir}/parent): refused: a FIFO, not a regular file"},
    {"Folder", u".\\parent", [](const ScratchDirectory& s) { std::filesystem::create_directory(s.path() / "parent"); },
     "relative_path \".\\parent\" ({dir}/parent): refused: a folder"},
    {"DeviceNodeRooted", u"\\dev\\zero", nullptr,
     "relative_path \"\\dev\\zero\" (/dev/zero): refused: a device, not a regular file"},
    {"DeviceNodeRelative", u"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero", nullptr,
     "relative_path \"..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero\" "
     "({dir}/../../../../../../../../../../../../dev/zero): refused: a device, not a regular file"},
};

class RefusedParents : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedParents, AreTriedAndRefused) {
  const RefusedCase& c = GetParam();
  ScratchDirectory scratch;
  if (c.prepare) c.prepare(scratch);
  Write(Disk(kChildGuid, Relative(kBaseLinkage, c.relativePath)), scratch / "child.vhdx");
  const vhdx_inspect::Inspection inspection = InspectWithin(scratch / "child.vhdx");
  EXPECT_EQ(inspection.verdict, Verdict::kUnreadable);
  ASSERT_TRUE(inspection.chain);
  EXPECT_TRUE(inspection.chain->empty());
  ASSERT_TRUE(inspection.failure);
  EXPECT_EQ(inspection.failure->check, Check::kParentNotFound);
  EXPECT_TRUE(inspection.failure->system_status) << "an unreadable verdict carries a system status";
  const std::string tried = Replaced(c.tried, scratch.path().string());
  EXPECT_NE(inspection.failure->description.find("; tried " + tried), std::string::npos)
      << inspection.failure->description << "\nshould hold: " << tried;
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedParents, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// What does not change: a disk without a parent, a plugin image, the
// default scope, an image in memory.
TEST(Chains, OnlyForDifferencingDisksFromFilesJudgedByTheirContainer) {
  ScratchDirectory scratch;
  BaseAndChild(scratch, Disk(kBaseGuid));
  EXPECT_FALSE(InspectAny(scratch / "base.vhdx").chain) << "a disk without a parent";
  vhdx_inspect::Inspector plugin(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked);
  const vhdx_inspect::Inspection byDefault = plugin.Inspect(std::filesystem::path(scratch / "child.vhdx"));
  EXPECT_FALSE(byDefault.chain);
  EXPECT_EQ(byDefault.verdict, Verdict::kNotPlugin);
  const PluginImage child = PluginImage::Build(Disk(kChildGuid, Relative(kBaseLinkage, u".\\base.vhdx")));
  vhdx_inspect::Inspector any(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                              vhdx_inspect::Scope::kAnyVhdx);
  const vhdx_inspect::Inspection inMemory = any.Inspect(child.bytes(), scratch / "child.vhdx");
  EXPECT_FALSE(inMemory.chain);
  EXPECT_EQ(inMemory.verdict, Verdict::kSound);
}

}  // namespace
}  // namespace inspect_test
