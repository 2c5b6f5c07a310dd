// The reader of bounded windows that the BAT and the log are read through:
// which windows a run of bytes is cut into, what each holds, the reads it
// makes, and where and why it stops when the file does not deliver.
#include "vhdx/window_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vhdx_test {
namespace {

using vhdx_inspect::detail::platform::ErrorCode;
using vhdx_inspect::detail::platform::File;
using vhdx_inspect::detail::vhdx::WindowReader;

constexpr ErrorCode kStatus = 5;

// A file of `size` bytes, byte i holding i % 251, that delivers at most
// `most` bytes a read, and fails the read that covers byte `failAt`. It logs
// each seek and each read's request.
class ScriptedFile final : public File {
 public:
  ScriptedFile(std::uint64_t size, std::uint32_t most, std::optional<std::uint64_t> failAt)
      : size_(size), most_(most), failAt_(failAt) {}

  bool Read(void* buffer, std::uint32_t size, std::uint32_t& bytesRead) override {
    bytesRead = 0;
    reads.push_back(size);
    if (failAt_ && position_ <= *failAt_ && *failAt_ - position_ < size) return false;
    const std::uint64_t left = position_ < size_ ? size_ - position_ : 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>({size, most_, left}));
    auto* out = static_cast<std::byte*>(buffer);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::byte>((position_ + i) % 251);
    position_ += n;
    bytesRead = n;
    return true;
  }
  bool Seek(std::uint64_t offset) override {
    seeks.push_back(offset);
    position_ = offset;
    return true;
  }
  ErrorCode LastError() const override { return kStatus; }

  std::vector<std::uint64_t> seeks;
  std::vector<std::uint32_t> reads;

 private:
  std::uint64_t size_;
  std::uint32_t most_;
  std::optional<std::uint64_t> failAt_;
  std::uint64_t position_ = 0;
};

// What one window should be: its bytes from the run's start, or a failure.
struct Window {
  std::uint64_t at;
  std::uint64_t size;  // 0: the read fails
  std::optional<ErrorCode> status = std::nullopt;
};

struct WindowCase {
  const char* name;
  std::uint64_t fileSize;
  std::uint64_t offset;
  std::uint64_t length;
  std::uint32_t windowBytes;
  std::uint32_t most;  // bytes a read delivers at most
  std::optional<std::uint64_t> failAt;
  std::vector<Window> windows;  // asked for in order
};

const WindowCase kCases[] = {
    {"OneWindowHoldsTheRun", 100, 10, 30, 64, 1000, std::nullopt, {{0, 30}}},
    {"ALengthNotAMultipleOfTheWindowEndsOnAShortWindow", 100, 0, 10, 4, 1000, std::nullopt, {{0, 4}, {4, 4}, {8, 2}}},
    {"AWindowEndingAtTheFilesEnd", 96, 64, 32, 16, 1000, std::nullopt, {{0, 16}, {16, 16}}},
    {"ReadsThatDeliverAPieceAtATimeStillFillTheWindow", 100, 0, 50, 50, 7, std::nullopt, {{0, 50}}},
    {"AWindowAskedForAtAnyPlace", 100, 20, 40, 16, 1000, std::nullopt, {{5, 16}, {30, 10}}},
    // The run reaches past the file: the window that reaches the end fails
    // with no status; the earlier one is whole.
    {"TheFileEndsInsideTheSecondWindow", 40, 0, 64, 32, 1000, std::nullopt, {{0, 32}, {32, 0}}},
    {"AShortReadInsideTheOnlyWindow", 20, 4, 32, 64, 1000, std::nullopt, {{0, 0}}},
    {"AReadTheSystemRefuses", 100, 0, 64, 16, 1000, 40, {{0, 16}, {16, 16}, {32, 0, kStatus}, {48, 16}}},
    {"PastTheRunThereIsNoWindow", 100, 0, 16, 16, 1000, std::nullopt, {{16, 0}}},
};

class WindowReaderTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowReaderTest, CutsTheRunIntoWindows) {
  const WindowCase& c = GetParam();
  ScriptedFile file(c.fileSize, c.most, c.failAt);
  WindowReader reader(file, c.offset, c.length, c.windowBytes);
  for (const Window& expected : c.windows) {
    SCOPED_TRACE("window at " + std::to_string(expected.at));
    const auto window = reader.WindowAt(expected.at);
    if (expected.size == 0) {
      ASSERT_FALSE(window);
      if (expected.at < c.length) {
        EXPECT_EQ(reader.failed_offset(), c.offset + expected.at);
        EXPECT_EQ(reader.failed_status(), expected.status);
      }
      continue;
    }
    ASSERT_TRUE(window);
    ASSERT_EQ(window->size(), expected.size);
    for (std::size_t i = 0; i < window->size(); ++i) {
      ASSERT_EQ((*window)[i], static_cast<std::byte>((c.offset + expected.at + i) % 251)) << "byte " << i;
    }
    EXPECT_EQ(file.seeks.back(), c.offset + expected.at);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowReaderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// A window is one seek and one read when the file delivers it whole; the
// buffer never holds more than a window.
TEST(WindowReader, OneSeekAndOneReadAWindow) {
  ScriptedFile file(1 << 20, 1 << 20, std::nullopt);
  WindowReader reader(file, 4096, 10000, 4096);
  for (std::uint64_t at = 0; at < 10000; at += 4096) ASSERT_TRUE(reader.WindowAt(at));
  EXPECT_EQ(file.seeks, (std::vector<std::uint64_t>{4096, 8192, 12288}));
  EXPECT_EQ(file.reads, (std::vector<std::uint32_t>{4096, 4096, 1808}));
}

// A file that delivers nothing more at its end stops the loop of reads.
TEST(WindowReader, AReadThatDeliversNothingEndsTheWindow) {
  ScriptedFile file(10, 1000, std::nullopt);
  WindowReader reader(file, 0, 20, 20);
  EXPECT_FALSE(reader.WindowAt(0));
  EXPECT_EQ(file.reads, (std::vector<std::uint32_t>{20, 10}));
  EXPECT_EQ(reader.failed_status(), std::nullopt);
}

}  // namespace
}  // namespace vhdx_test
