// What the page keeps of an inspection: the row's facts always, the map's
// places only for an image that is not sound (or for every image when asked),
// those places as the inspection's records give them, and many extents
// joined into a few groups.
#include <gtest/gtest.h>

#include <string>

#include "views/html/image_record.h"

namespace {

using vhdx_inspect::Inspection;
using vhdx_inspect::Verdict;
using vhdx_inspect::views::html::ImageRecord;
using vhdx_inspect::views::html::RecordOf;

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(RecordOf, KeepsTheRowAndNoMapForASoundImage) {
  Inspection inspection;
  inspection.path = "a.vhdx";
  inspection.verdict = Verdict::kSound;
  const ImageRecord record = RecordOf(inspection, {}, false);
  EXPECT_EQ(record.path, "a.vhdx");
  EXPECT_EQ(record.verdict, Verdict::kSound);
  EXPECT_FALSE(record.map);
  EXPECT_TRUE(RecordOf(inspection, {}, true).map);
}

TEST(RecordOf, KeepsTheFailureItsLineAndThePlacesOfADamagedImage) {
  Inspection inspection;
  inspection.path = "b.vhdx";
  inspection.verdict = Verdict::kCorrupt;
  inspection.failure = vhdx_inspect::Failure{vhdx_inspect::Check::kGptTrailerRead, "sentence", 5, {}, {}, {}};
  inspection.header = vhdx_inspect::HeaderRecord{1, 1, 0, 1 * kMiB, 1 * kMiB, {}, {}, {}};
  inspection.regions = vhdx_inspect::RegionsRecord{3 * kMiB, 1 * kMiB, 2 * kMiB, 1 * kMiB, 4 * kMiB};
  inspection.partition_area = vhdx_inspect::PartitionAreaRecord{17408, 16896, -5 * static_cast<std::int64_t>(kMiB)};
  const ImageRecord record = RecordOf(inspection, {"the line", {}, {}}, false);
  ASSERT_TRUE(record.failure);
  EXPECT_EQ(record.failure->check, vhdx_inspect::Check::kGptTrailerRead);
  EXPECT_EQ(record.lines.failure, "the line");
  ASSERT_TRUE(record.map);
  // Without the structure pass: the file's size is not known; the log as the
  // header places it.
  EXPECT_FALSE(record.map->fileSize);
  ASSERT_TRUE(record.map->log);
  EXPECT_EQ(record.map->log->offset, 1 * kMiB);
  ASSERT_TRUE(record.map->batRegion);
  EXPECT_EQ(record.map->batRegion->offset, 3 * kMiB);
  // The partition tables at the data area's start.
  ASSERT_TRUE(record.map->partitionArea);
  EXPECT_EQ(record.map->partitionArea->offset, 4 * kMiB);
  EXPECT_EQ(record.map->partitionArea->length, 17408u);
  // 4 MiB - 5 MiB: before the file's start.
  ASSERT_TRUE(record.map->gptTrailer);
  EXPECT_TRUE(record.map->gptTrailer->beforeStart);
  EXPECT_EQ(record.map->gptTrailer->offset, 0u);
}

TEST(RecordOf, JoinsManyExtentsIntoGroups) {
  Inspection inspection;
  inspection.verdict = Verdict::kNotPlugin;
  vhdx_inspect::BatRecord bat;
  for (std::uint64_t i = 0; i < 100; ++i) bat.present_blocks.push_back({(8 + 2 * i) * kMiB, kMiB});
  inspection.bat = bat;
  const ImageRecord record = RecordOf(inspection, {}, false);
  const auto& facts = *record.map;
  EXPECT_EQ(facts.presentExtents, 100u);
  ASSERT_EQ(facts.presentBlocks.size(), vhdx_inspect::views::html::kMostExtentGroups);
  // The groups cover the first extent's start to the last one's end.
  EXPECT_EQ(facts.presentBlocks.front().offset, 8u * kMiB);
  EXPECT_EQ(facts.presentBlocks.back().offset + facts.presentBlocks.back().length, (8 + 2 * 99 + 1) * kMiB);
}

}  // namespace
