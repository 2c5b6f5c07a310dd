// The places a parent locator names, by their form alone, under the rules
// of both systems: which are refused, and where the others lead from the
// child's folder.
#include "inspect/parent_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace inspect_test {
namespace {

using vhdx_inspect::ParentFoundBy;
using vhdx_inspect::detail::inspect::ParentCandidate;
using vhdx_inspect::detail::inspect::ParentCandidates;
using vhdx_inspect::detail::inspect::PathRefusal;
using vhdx_inspect::detail::inspect::PathRules;

// One row of the form table: the relative_path value, the rules it is read under, and the outcome
// expected. In every row path and refusal agree: a row with a path has kNone, and a refused row
// has no path.
struct FormCase {
  const char* name;
  std::string value;  // the relative_path
  PathRules rules;
  // Paths that lead under the child's folder are written with the POSIX folder /vms/child/, even
  // for kWindows rows; the test rewrites that prefix. Rooted and drive paths are written as they
  // should come out.
  std::optional<std::string> path;  // where it leads from the child's folder, or refused:
  PathRefusal refusal;
};

// gtest calls this to print a failing parameter, so a failure shows the row's name instead of the
// struct's bytes.
void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

constexpr PathRules kPosix = PathRules::kPosix;
constexpr PathRules kWindows = PathRules::kWindows;
constexpr PathRefusal kNone = PathRefusal::kNone;

// The same text can end differently under the two rules: "C:\VMs\base.vhdx" is refused under
// kPosix but kept under kWindows. A device name is refused with an extension, inside a folder, or
// followed by spaces, while "console.vhdx", which only begins like one, resolves. Under kPosix the
// backslashes come out as '/', and a rooted path such as "\dev\zero" leads from the root, not from
// the child's folder.
const FormCase kForms[] = {
    {"DotRelative", ".\\base.vhdx", kPosix, "/vms/child/base.vhdx", kNone},
    {"UpRelative", "..\\dir\\base.vhdx", kPosix, "/vms/child/../dir/base.vhdx", kNone},
    {"ForwardSlashes", "../dir/base.vhdx", kPosix, "/vms/child/../dir/base.vhdx", kNone},
    {"Rooted", "\\dev\\zero", kPosix, "/dev/zero", kNone},
    {"DriveLetterOnPosix", "C:\\VMs\\base.vhdx", kPosix, std::nullopt, PathRefusal::kDriveLetterHere},
    {"DriveLetterOnWindows", "C:\\VMs\\base.vhdx", kWindows, "C:\\VMs\\base.vhdx", kNone},
    {"DriveRelative", "C:base.vhdx", kWindows, std::nullopt, PathRefusal::kDriveRelative},
    {"VolumeOnPosix", "\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx", kPosix, std::nullopt,
     PathRefusal::kVolumePathHere},
    {"VolumeOnWindows", "\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx", kWindows,
     "\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx", kNone},
    {"VolumeWithoutAPath", "\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\", kWindows, std::nullopt,
     PathRefusal::kEmpty},
    {"Unc", "\\\\server\\share\\base.vhdx", kWindows, std::nullopt, PathRefusal::kNetworkPath},
    {"UncForward", "//server/share/base.vhdx", kPosix, std::nullopt, PathRefusal::kNetworkPath},
    {"UncMixed", "\\/server\\share\\base.vhdx", kPosix, std::nullopt, PathRefusal::kNetworkPath},
    {"LongUnc", "\\\\?\\UNC\\server\\share\\base.vhdx", kWindows, std::nullopt, PathRefusal::kNetworkPath},
    {"DeviceNamespace", "\\\\.\\PhysicalDrive0", kWindows, std::nullopt, PathRefusal::kDevicePath},
    {"NamedPipe", "\\\\.\\pipe\\base", kWindows, std::nullopt, PathRefusal::kDevicePath},
    {"LongDrivePath", "\\\\?\\C:\\VMs\\base.vhdx", kWindows, std::nullopt, PathRefusal::kDevicePath},
    {"GlobalRoot", "\\\\?\\GLOBALROOT\\Device\\Harddisk0", kWindows, std::nullopt, PathRefusal::kDevicePath},
    {"Nul", "NUL", kWindows, std::nullopt, PathRefusal::kDeviceName},
    {"ConWithExtension", ".\\con.vhdx", kPosix, std::nullopt, PathRefusal::kDeviceName},
    {"Com1InAFolder", "..\\COM1\\base.vhdx", kWindows, std::nullopt, PathRefusal::kDeviceName},
    {"LptWithSpaces", "lpt9 .vhdx", kPosix, std::nullopt, PathRefusal::kDeviceName},
    {"ConsoleInput", "CONIN$", kWindows, std::nullopt, PathRefusal::kDeviceName},
    {"NotADeviceName", "console.vhdx", kPosix, "/vms/child/console.vhdx", kNone},
    {"Stream", "base.vhdx:hidden", kWindows, std::nullopt, PathRefusal::kStream},
    {"StreamAfterDrive", "C:\\VMs\\base.vhdx::$DATA", kWindows, std::nullopt, PathRefusal::kStream},
    {"Empty", "", kPosix, std::nullopt, PathRefusal::kEmpty},
    {"OnlySeparators", "\\", kPosix, std::nullopt, PathRefusal::kEmpty},
};

class LocatorPathForms : public testing::TestWithParam<FormCase> {};

// Only the first candidate is checked. It must come from relative_path and keep the raw value
// unchanged, even when it is refused.
TEST_P(LocatorPathForms, AreRefusedOrResolved) {
  const FormCase& c = GetParam();
  vhdx_inspect::ParentLocatorRecord locator;
  locator.entries = {{"parent_linkage", "{11111111-2222-4333-8444-555555555555}"}, {"relative_path", c.value}};
  // The child's folder depends on the rules, so a relative row leads to /vms/child/... or
  // D:\vms\child\....
  const std::string child = c.rules == kPosix ? "/vms/child/child.vhdx" : "D:\\vms\\child\\child.vhdx";
  const std::vector<ParentCandidate> candidates = ParentCandidates(locator, child, c.rules);
  ASSERT_FALSE(candidates.empty());
  const ParentCandidate& first = candidates[0];
  EXPECT_EQ(first.foundBy, ParentFoundBy::kRelativePath);
  EXPECT_EQ(first.value, c.value);
  EXPECT_EQ(first.refusal, c.refusal);
  std::optional<std::string> expected = c.path;
  // substr(11) drops "/vms/child/", which is 11 characters. For example, a kWindows row expecting
  // "/vms/child/base.vhdx" would expect "D:\vms\child\base.vhdx". Expected paths without that
  // prefix, such as "C:\VMs\base.vhdx", are left as they are.
  if (expected && c.rules == kWindows && expected->starts_with("/vms/child/")) {
    expected = "D:\\vms\\child\\" + expected->substr(11);
  }
  EXPECT_EQ(first.path, expected);
}

// Each row's name becomes the last part of its test name, so names must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, LocatorPathForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// The order of the keys whatever the locator's order, then each distinct
// file name beside the child, last.
TEST(ParentCandidates, FollowTheKeysOrderThenTheFileNames) {
  vhdx_inspect::ParentLocatorRecord locator;
  // The entries are listed in an order other than the candidates' order: absolute_win32_path first
  // and relative_path last. The output must follow the fixed key order regardless.
  locator.entries = {{"absolute_win32_path", "C:\\VMs\\base.vhdx"},
                     {"parent_linkage", "{11111111-2222-4333-8444-555555555555}"},
                     {"volume_path", "\\\\?\\Volume{8f4e2c1a-0b3d-4e5f-9a6b-7c8d9e0f1a2b}\\VMs\\base.vhdx"},
                     {"relative_path", "..\\other\\older.vhdx"}};
  // The child lies in /vms, so each file-name candidate resolves to /vms/<name>.
  const std::vector<ParentCandidate> candidates = ParentCandidates(locator, "/vms/child.vhdx", kPosix);
  // Five candidates: three keyed paths (parent_linkage gives none) and two distinct file names.
  // volume_path and absolute_win32_path both end in base.vhdx, so that name appears once.
  ASSERT_EQ(candidates.size(), 5u);
  EXPECT_EQ(candidates[0].foundBy, ParentFoundBy::kRelativePath);
  EXPECT_EQ(candidates[1].foundBy, ParentFoundBy::kVolumePath);
  EXPECT_EQ(candidates[2].foundBy, ParentFoundBy::kAbsoluteWin32Path);
  // File names follow the order of the keys they came from, so older.vhdx (from relative_path)
  // comes before base.vhdx.
  EXPECT_EQ(candidates[3].foundBy, ParentFoundBy::kFileName);
  EXPECT_EQ(candidates[3].value, "older.vhdx");
  EXPECT_EQ(candidates[3].path, "/vms/older.vhdx");
  EXPECT_EQ(candidates[4].foundBy, ParentFoundBy::kFileName);
  EXPECT_EQ(candidates[4].value, "base.vhdx");
  EXPECT_EQ(candidates[4].path, "/vms/base.vhdx");
}

// A bare child name: its folder is the current one.
TEST(ParentCandidates, OfAChildInTheCurrentFolder) {
  vhdx_inspect::ParentLocatorRecord locator;
  locator.entries = {{"relative_path", ".\\base.vhdx"}};
  // The child has no folder, so ".\base.vhdx" resolves to plain "base.vhdx". Its file name would
  // lead to the same path, which leaves one candidate.
  const std::vector<ParentCandidate> candidates = ParentCandidates(locator, "child.vhdx", kPosix);
  // The file name names the same file: it is not tried again.
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].path, "base.vhdx");
}

}  // namespace
}  // namespace inspect_test
