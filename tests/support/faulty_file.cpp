/*
 * Wraps an in-memory image so a test can make the read at one chosen position fail and can see
 * every position that was read. Each Read first logs the current position, then either fails with
 * the fault's status when the position matches or hands the read to the memory file. Successful
 * reads and seeks keep the position in step with the memory file. OpenFaultyFile hands the wrapper
 * out as an open result.
 */
#include "support/faulty_file.h"

#include <memory>

#include "platform/memory_file.h"

namespace testsupport {
namespace {

// The memory file does the reading; this keeps the position so that it can
// tell which read to fail.
class FaultyFile final : public vhdx_inspect::detail::platform::File {
 public:
  // When lengthKnown is false, Size reports no length, so code reading the file has to do without
  // one.
  FaultyFile(std::span<const std::byte> bytes, ReadLog& log, std::optional<ReadFault> fault, bool lengthKnown)
      : image_(vhdx_inspect::detail::platform::MakeMemoryFile(bytes)),
        log_(log),
        fault_(fault),
        length_(lengthKnown ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt) {}

  bool Read(void* buffer, std::uint32_t size, std::uint32_t& bytesRead) override {
    // The position is logged before the fault check, so the failed read shows up in the log too.
    log_.push_back(position_);
    // The fault is never cleared and a failed read leaves the position where it was, so a retry at
    // the same position fails again.
    if (fault_ && fault_->position == position_) {
      bytesRead = 0;
      lastError_ = fault_->status;
      return false;
    }
    if (!image_->Read(buffer, size, bytesRead)) {
      lastError_ = image_->LastError();
      return false;
    }
    position_ += bytesRead;
    return true;
  }

  bool Seek(std::uint64_t offset) override {
    if (!image_->Seek(offset)) {
      lastError_ = image_->LastError();
      return false;
    }
    // The position follows a seek only when the memory file accepted it.
    position_ = offset;
    return true;
  }

  vhdx_inspect::detail::platform::ErrorCode LastError() const override { return lastError_; }
  std::optional<std::uint64_t> Size() const override { return length_; }

 private:
  std::unique_ptr<vhdx_inspect::detail::platform::File> image_;
  ReadLog& log_;
  std::optional<ReadFault> fault_;
  std::optional<std::uint64_t> length_;
  std::uint64_t position_ = 0;
  vhdx_inspect::detail::platform::ErrorCode lastError_ = 0;
};

}  // namespace

vhdx_inspect::detail::platform::OpenResult OpenFaultyFile(std::span<const std::byte> bytes, ReadLog& log,
                                                          std::optional<ReadFault> fault, bool lengthKnown) {
  // The status beside the file is 0, so opening never fails here.
  return {std::make_unique<FaultyFile>(bytes, log, fault, lengthKnown), 0};
}

}  // namespace testsupport
