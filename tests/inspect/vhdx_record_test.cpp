// What every VHDX states about itself (Inspection::vhdx), as the structure
// pass gathers it from the builder's images, field by field; then a
// differencing disk's parent locator, one case for each fault it can carry
// and a good one. Images qemu-img writes: qemu_img_vhdx_record_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/plugin_image.h"
#include "vhdx_inspect/inspect.h"

namespace inspect_test {
namespace {

using namespace testsupport;
using vhdx_inspect::Check;
using vhdx_inspect::DiskType;
using vhdx_inspect::MetadataItemRecord;
using vhdx_inspect::ParentLocatorEntryRecord;
using vhdx_inspect::RegionRecord;
using vhdx_inspect::Verdict;

vhdx_inspect::Guid Public(const Guid& guid) { return vhdx_inspect::Guid{guid.bytes}; }

// Judged by its container, as the JSON program does with every VHDX.
vhdx_inspect::Inspector AnyVhdx() {
  return vhdx_inspect::Inspector(vhdx_inspect::ReadPolicy::kExaminedExtents, vhdx_inspect::Structure::kChecked,
                                 vhdx_inspect::Scope::kAnyVhdx);
}

vhdx_inspect::Inspection Inspect(const PluginImage& image) { return AnyVhdx().Inspect(image.bytes(), "image.vhdx"); }

std::string AllFindings(const vhdx_inspect::Inspection& inspection) {
  std::string all;
  for (const auto& f : inspection.structure_findings)
    all += std::string(vhdx_inspect::CheckName(f.check)) + ": " + f.description + "\n";
  return all;
}

std::vector<std::optional<std::string>> ItemNames(const vhdx_inspect::VhdxRecord& vhdx) {
  std::vector<std::optional<std::string>> names;
  for (const MetadataItemRecord& item : vhdx.metadata_items) names.push_back(item.name);
  return names;
}

// The builder's sample, every field as the description wrote it.
TEST(VhdxRecord, SampleImageStatesItsDescription) {
  const ImageDescription d;
  const PluginImage image = PluginImage::Build(d);
  const vhdx_inspect::Inspection inspection = Inspect(image);
  EXPECT_EQ(inspection.verdict, Verdict::kSound);
  ASSERT_TRUE(inspection.vhdx);

  vhdx_inspect::VhdxRecord expected;
  expected.type = DiskType::kDynamic;
  expected.virtual_size = 1 * kGiB;
  expected.block_size = 32 * kMiB;
  expected.logical_sector_size = 512;
  expected.physical_sector_size = 4096;
  expected.disk_id = Public(d.page83Data);
  expected.data_write_guid = Public(d.dataWriteGuid);
  expected.file_write_guid = Public(d.fileWriteGuid);
  expected.creator = "Tallowbridge Technology Corporation 1.0";
  expected.regions = {{Public(kBatRegionGuid), "bat", 3 * kMiB, 1 * kMiB, true},
                      {Public(kMetadataRegionGuid), "metadata", 2 * kMiB, 1 * kMiB, true}};
  const std::uint32_t item = 64 * kKiB;
  expected.metadata_items = {
      {Public(kFileParametersGuid), "file_parameters", item, 8, false, false, true},
      {Public(kVirtualDiskSizeGuid), "virtual_disk_size", item + 8, 8, false, true, true},
      {Public(kLogicalSectorSizeGuid), "logical_sector_size", item + 16, 4, false, true, true},
      {Public(kPhysicalSectorSizeGuid), "physical_sector_size", item + 20, 4, false, true, true},
      {Public(kPage83DataGuid), "page_83_data", item + 24, 16, false, true, true},
      {Public(kPluginMetadataGuid), "plugin", 128 * kKiB, image.layout().pluginItemLength, false, false, false},
  };
  EXPECT_EQ(*inspection.vhdx, expected);
}

// Only the type and the items change with these descriptions.
TEST(VhdxRecord, FixedAndDifferencingDisks) {
  ImageDescription fixed;
  fixed.fileParametersFlags = kLeaveBlocksAllocated;
  const vhdx_inspect::Inspection f = Inspect(PluginImage::Build(fixed));
  ASSERT_TRUE(f.vhdx);
  EXPECT_EQ(f.vhdx->type, DiskType::kFixed);

  // HasParent wins over LeaveBlocksAllocated, which a disk with a parent
  // ignores.
  ImageDescription child;
  child.pluginItem = false;
  child.fileParametersFlags = kHasParent | kLeaveBlocksAllocated;
  child.parentLocator = ParentLocator{};
  const vhdx_inspect::Inspection c = Inspect(PluginImage::Build(child));
  EXPECT_TRUE(c.structure_findings.empty()) << AllFindings(c);
  EXPECT_EQ(c.verdict, Verdict::kSound);
  ASSERT_TRUE(c.vhdx);
  EXPECT_EQ(c.vhdx->type, DiskType::kDifferencing);
  EXPECT_EQ(ItemNames(*c.vhdx),
            (std::vector<std::optional<std::string>>{"file_parameters", "virtual_disk_size", "logical_sector_size",
                                                     "physical_sector_size", "page_83_data", "parent_locator"}));
  const MetadataItemRecord& locatorItem = c.vhdx->metadata_items.back();
  EXPECT_EQ(locatorItem.offset, 96 * kKiB);
  EXPECT_TRUE(locatorItem.is_required);
  EXPECT_FALSE(locatorItem.is_user || locatorItem.is_virtual_disk);
  ASSERT_TRUE(c.vhdx->parent_locator);
  EXPECT_EQ(c.vhdx->parent_locator->type, Public(kVhdxParentLocatorType));
  const std::vector<ParentLocatorEntryRecord> entries = {{"parent_linkage", "{6A5B1C3D-2E4F-4A8B-9C0D-1E2F3A4B5C6D}"},
                                                         {"relative_path", ".\\parent.vhdx"}};
  EXPECT_EQ(c.vhdx->parent_locator->entries, entries);
}

// What the format does not allow is absent, and an item or region of no
// known kind has no name.
TEST(VhdxRecord, ValuesTheFormatRefusesAreAbsent) {
  PluginImage image = PluginImage::Build({});
  image.PutInMetadataItem(kFileParametersItem, file_parameters_field::kBlockSize, 3 * kMiB);
  image.PutInMetadataItem(kFileParametersItem, file_parameters_field::kFlags, 8);
  image.PutInMetadataItem(kPhysicalSectorSizeItem, {0, 4}, 1000);
  image.PutInMetadataRegion(MetadataEntry(5, metadata_entry_field::kItemId),
                            GuidFromString("11111111-2222-3333-4444-555555555555"));
  const vhdx_inspect::Inspection inspection = Inspect(image);
  ASSERT_TRUE(inspection.vhdx) << AllFindings(inspection);
  EXPECT_FALSE(inspection.vhdx->block_size);
  EXPECT_FALSE(inspection.vhdx->type);
  EXPECT_FALSE(inspection.vhdx->physical_sector_size);
  EXPECT_EQ(inspection.vhdx->logical_sector_size, 512u);
  EXPECT_EQ(inspection.vhdx->virtual_size, 1 * kGiB);
  ASSERT_EQ(inspection.vhdx->metadata_items.size(), 6u);
  EXPECT_FALSE(inspection.vhdx->metadata_items[5].name);
}

// With neither header copy valid there is no current header to take the
// write GUIDs from; the creator comes from the file identifier all the same.
TEST(VhdxRecord, NoValidHeaderNoWriteGuids) {
  PluginImage image = PluginImage::Build({});
  for (int h = 1; h <= 2; ++h) image.Put(image.layout().header(h), header_field::kChecksum, 0);
  const vhdx_inspect::Inspection inspection = Inspect(image);
  ASSERT_TRUE(inspection.vhdx);
  EXPECT_FALSE(inspection.vhdx->data_write_guid);
  EXPECT_FALSE(inspection.vhdx->file_write_guid);
  EXPECT_EQ(inspection.vhdx->creator, "Tallowbridge Technology Corporation 1.0");
}

// Every entry of the region table copy read, a repeated one and one of an
// unknown kind too, in table order.
TEST(VhdxRecord, EveryRegionTableEntryInOrder) {
  PluginImage image = PluginImage::Build({});
  const Guid other = GuidFromString("11111111-2222-3333-4444-555555555555");
  image.PutInRegionTables(region_field::kEntryCount, 4);
  image.PutInRegionTables(RegionEntry(2, region_entry_field::kGuid), other);
  image.PutInRegionTables(RegionEntry(2, region_entry_field::kFileOffset), 8 * kMiB);
  image.PutInRegionTables(RegionEntry(2, region_entry_field::kLength), kMiB);
  image.PutInRegionTables(RegionEntry(3, region_entry_field::kGuid), kBatRegionGuid);
  image.PutInRegionTables(RegionEntry(3, region_entry_field::kFileOffset), 9 * kMiB);
  image.PutInRegionTables(RegionEntry(3, region_entry_field::kLength), kMiB);
  const vhdx_inspect::Inspection inspection = Inspect(image);
  ASSERT_TRUE(inspection.vhdx);
  const std::vector<RegionRecord> expected = {{Public(kBatRegionGuid), "bat", 3 * kMiB, 1 * kMiB, true},
                                              {Public(kMetadataRegionGuid), "metadata", 2 * kMiB, 1 * kMiB, true},
                                              {Public(other), std::nullopt, 8 * kMiB, 1 * kMiB, false},
                                              {Public(kBatRegionGuid), "bat", 9 * kMiB, 1 * kMiB, false}};
  EXPECT_EQ(inspection.vhdx->regions, expected);
}

// The creator is the text up to its first zero code unit, even where bytes
// follow it.
TEST(VhdxRecord, CreatorEndsAtItsFirstZeroUnit) {
  PluginImage image = PluginImage::Build({});
  image.PutInFileIdentifier(file_identifier_field::kCreator, u"ab\0cd");
  image.Put16(8 + 2 * 300, 0x0041);
  const vhdx_inspect::Inspection inspection = Inspect(image);
  ASSERT_TRUE(inspection.vhdx);
  EXPECT_EQ(inspection.vhdx->creator, "ab");
}

// An inspector without the pass gathers no facts of the VHDX.
TEST(VhdxRecord, AbsentWithoutThePass) {
  vhdx_inspect::Inspector inspector;
  EXPECT_FALSE(inspector.Inspect(PluginImage::Build({}).bytes(), "image.vhdx").vhdx);
}

// A differencing disk's parent locator: one case for each fault, each
// reported once, at the entry it concerns, and the pairs still recorded.

// Lays out `entries` with 20 + 12 * count header bytes, then the text,
// keys and values one after the other; `edit` changes the bytes after.
std::vector<std::byte> Locator(const std::vector<LocatorEntry>& entries,
                               const std::function<void(std::vector<std::byte>&)>& edit = {}) {
  ParentLocator locator;
  locator.entries = entries;
  std::vector<std::byte> bytes = ParentLocatorBytes(locator);
  if (edit) edit(bytes);
  return bytes;
}

void Put(std::vector<std::byte>& bytes, Field field, const FieldValue& value) {
  const std::vector<std::byte> encoded = value.Encode(field.width);
  std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
}

const LocatorEntry kLinkage{u"parent_linkage", u"{6A5B1C3D-2E4F-4A8B-9C0D-1E2F3A4B5C6D}"};
const LocatorEntry kPath{u"relative_path", u".\\parent.vhdx"};

struct LocatorCase {
  const char* name;
  std::optional<std::vector<std::byte>> item;  // none: no locator item
  std::optional<Guid> type;
  // The findings, each with the locator entry it names; none for a good
  // locator.
  std::vector<std::pair<Check, std::optional<std::uint64_t>>> findings;
  // The pairs recorded.
  std::vector<ParentLocatorEntryRecord> entries;
};

void PrintTo(const LocatorCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ParentLocatorEntryRecord> kBoth = {{"parent_linkage", "{6A5B1C3D-2E4F-4A8B-9C0D-1E2F3A4B5C6D}"},
                                                     {"relative_path", ".\\parent.vhdx"}};

const LocatorCase kLocatorCases[] = {
    {"Good", Locator({kLinkage, kPath}), std::nullopt, {}, kBoth},
    {"LowerCaseLinkageAndASecond",
     Locator({{u"parent_linkage", u"{6a5b1c3d-2e4f-4a8b-9c0d-1e2f3a4b5c6d}"},
              {u"parent_linkage2", u"{00000000-0000-0000-0000-000000000000}"}}),
     std::nullopt,
     {},
     {{"parent_linkage", "{6a5b1c3d-2e4f-4a8b-9c0d-1e2f3a4b5c6d}"},
      {"parent_linkage2", "{00000000-0000-0000-0000-000000000000}"}}},
    {"NoLocatorItem", std::nullopt, std::nullopt, {{Check::kParentLocatorMissing, std::nullopt}}, {}},
    {"OtherType",
     Locator({kLinkage, kPath}),
     GuidFromString("11111111-2222-3333-4444-555555555555"),
     {{Check::kParentLocatorType, std::nullopt}},
     kBoth},
    {"ShorterThanItsHeader",
     std::vector<std::byte>(12),
     std::nullopt,
     {{Check::kParentLocatorEntryCount, std::nullopt}},
     {}},
    // The entries after the two read the text as offsets, far past the item.
    {"MoreEntriesThanTheItemHolds",
     Locator({kLinkage, kPath}, [](auto& b) { Put(b, parent_locator_field::kKeyValueCount, 0xFFFF); }),
     std::nullopt,
     {{Check::kParentLocatorEntryCount, std::nullopt}, {Check::kParentLocatorEntryPlace, 2}},
     kBoth},
    {"ValuePastTheItem",
     Locator({kLinkage, kPath},
             [](auto& b) { Put(b, ParentLocatorEntry(1, parent_locator_entry_field::kValueOffset), 0xFFFFFFF0u); }),
     std::nullopt,
     {{Check::kParentLocatorEntryPlace, 1}},
     {kBoth[0]}},
    {"EmptyKey",
     Locator({kLinkage, kPath},
             [](auto& b) { Put(b, ParentLocatorEntry(1, parent_locator_entry_field::kKeyLength), 0); }),
     std::nullopt,
     {{Check::kParentLocatorEntryPlace, 1}},
     {kBoth[0], {"", ".\\parent.vhdx"}}},
    // 27 bytes: the odd last one is left out of the text.
    {"OddValueLength",
     Locator({kPath, kLinkage},
             [](auto& b) { Put(b, ParentLocatorEntry(0, parent_locator_entry_field::kValueLength), 27); }),
     std::nullopt,
     {{Check::kParentLocatorEntryPlace, 0}},
     {kBoth[1], kBoth[0]}},
    {"NulInAValue",
     Locator({kLinkage, {u"relative_path", std::u16string(u"a\0b", 3)}}),
     std::nullopt,
     {{Check::kParentLocatorText, 1}},
     {kBoth[0], {"relative_path", std::string("a\0b", 3)}}},
    {"KeyTwice",
     Locator({kLinkage, kPath, kPath}),
     std::nullopt,
     {{Check::kParentLocatorDuplicateKey, 2}},
     {kBoth[0], kBoth[1], kBoth[1]}},
    {"NoLinkage", Locator({kPath}), std::nullopt, {{Check::kParentLocatorLinkage, std::nullopt}}, {kBoth[1]}},
    {"LinkageWithoutBraces",
     Locator({{u"parent_linkage", u"6A5B1C3D-2E4F-4A8B-9C0D-1E2F3A4B5C6D"}, kPath}),
     std::nullopt,
     {{Check::kParentLocatorLinkage, 0}},
     {{"parent_linkage", "6A5B1C3D-2E4F-4A8B-9C0D-1E2F3A4B5C6D"}, kBoth[1]}},
    {"SecondLinkageNotAGuid",
     Locator({kLinkage, {u"parent_linkage2", u"{not-a-guid}"}}),
     std::nullopt,
     {{Check::kParentLocatorLinkage, 1}},
     {kBoth[0], {"parent_linkage2", "{not-a-guid}"}}},
};

class ParentLocators : public testing::TestWithParam<LocatorCase> {};

TEST_P(ParentLocators, GiveTheirFindingAndRecord) {
  const LocatorCase& c = GetParam();
  ImageDescription d;
  d.pluginItem = false;
  d.fileParametersFlags = kHasParent;
  if (c.item) {
    d.parentLocator = ParentLocator{};
    d.parentLocator->rawBytes = *c.item;
  }
  PluginImage image = PluginImage::Build(d);
  if (c.type) image.PutInParentLocator(parent_locator_field::kLocatorType, *c.type);
  const vhdx_inspect::Inspection inspection = Inspect(image);
  ASSERT_TRUE(inspection.vhdx);
  EXPECT_EQ(inspection.vhdx->type, DiskType::kDifferencing);
  ASSERT_EQ(inspection.structure_findings.size(), c.findings.size()) << AllFindings(inspection);
  for (std::size_t i = 0; i < c.findings.size(); ++i) {
    const vhdx_inspect::StructureFinding& finding = inspection.structure_findings[i];
    EXPECT_STREQ(vhdx_inspect::CheckName(finding.check), vhdx_inspect::CheckName(c.findings[i].first));
    EXPECT_EQ(finding.severity, vhdx_inspect::Severity::kFailure);
    EXPECT_EQ(finding.index, c.findings[i].second);
  }
  EXPECT_EQ(inspection.verdict, c.findings.empty() ? Verdict::kSound : Verdict::kCorrupt);
  const bool recorded = c.item && c.item->size() >= 20;
  ASSERT_EQ(inspection.vhdx->parent_locator.has_value(), recorded);
  if (recorded) {
    EXPECT_EQ(inspection.vhdx->parent_locator->entries, c.entries);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParentLocators, testing::ValuesIn(kLocatorCases),
                         [](const testing::TestParamInfo<LocatorCase>& info) { return std::string(info.param.name); });

// A disk without a parent may carry a locator: it is recorded, and nothing
// in it is a finding.
TEST(ParentLocatorsWithoutParent, AreRecordedWithoutFindings) {
  ImageDescription d;
  d.pluginItem = false;
  d.parentLocator = ParentLocator{};
  d.parentLocator->rawBytes = Locator({kPath, kPath}, [](auto& b) {
    Put(b, parent_locator_field::kLocatorType, GuidFromString("11111111-2222-3333-4444-555555555555"));
  });
  const vhdx_inspect::Inspection inspection = Inspect(PluginImage::Build(d));
  EXPECT_TRUE(inspection.structure_findings.empty()) << AllFindings(inspection);
  ASSERT_TRUE(inspection.vhdx && inspection.vhdx->parent_locator);
  EXPECT_EQ(inspection.vhdx->type, DiskType::kDynamic);
  EXPECT_EQ(inspection.vhdx->parent_locator->entries.size(), 2u);
}

// 65535 entries that all place one key and one value of 32 KiB over the
// whole item: the texts are taken only up to the item's length, each check
// once.
TEST(ParentLocatorsHostile, EntriesThatAllPlaceTheSameLongText) {
  std::vector<std::byte> item(32 * kKiB - 4, std::byte{0x41});
  Put(item, parent_locator_field::kLocatorType, kVhdxParentLocatorType);
  Put(item, parent_locator_field::kKeyValueCount, 0xFFFF);
  const std::uint64_t listed = (item.size() - 20) / 12;
  for (std::uint64_t i = 0; i < listed; ++i) {
    const int index = static_cast<int>(i);
    Put(item, ParentLocatorEntry(index, parent_locator_entry_field::kKeyOffset), 0);
    Put(item, ParentLocatorEntry(index, parent_locator_entry_field::kKeyLength), 16 * kKiB);
    Put(item, ParentLocatorEntry(index, parent_locator_entry_field::kValueOffset), 0);
    Put(item, ParentLocatorEntry(index, parent_locator_entry_field::kValueLength), 16 * kKiB - 4);
  }
  ImageDescription d;
  d.pluginItem = false;
  d.fileParametersFlags = kHasParent;
  d.parentLocator = ParentLocator{};
  d.parentLocator->rawBytes = item;
  const vhdx_inspect::Inspection inspection = Inspect(PluginImage::Build(d));
  ASSERT_TRUE(inspection.vhdx && inspection.vhdx->parent_locator);
  EXPECT_EQ(inspection.vhdx->parent_locator->entries.size(), 1u);
  std::vector<Check> checks;
  for (const auto& f : inspection.structure_findings) checks.push_back(f.check);
  // The one text taken holds the header's and the entries' zero bytes.
  EXPECT_EQ(checks, (std::vector<Check>{Check::kParentLocatorEntryCount, Check::kParentLocatorText}))
      << AllFindings(inspection);
}

}  // namespace
}  // namespace inspect_test
