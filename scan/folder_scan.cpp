/*
 * Scans one folder for the text-less programs by running the shared folder walk with a sink of its
 * own. The sink hands each image found straight to the ImageRun and checks for an interrupt before
 * every entry and before every problem line. Each problem writes one "<program>: " line on the
 * error stream and marks the scan incomplete, and ScanFolder returns that mark once the walk ends.
 */
#include "scan/folder_scan.h"

#include <string>

#include "scan/folder_walk.h"

namespace vhdx_inspect::scan {
namespace {

class FolderLinesSink final : public WalkSink {
 public:
  FolderLinesSink(ImageRun& run, std::ostream& err, std::string_view program)
      : run_(run), err_(err), program_(program) {}

  bool complete() const { return complete_; }

  // This runs before each entry and before each problem line, so an interrupted walk throws
  // RunInterrupted instead of reporting an EINTR failure as a fault.
  void BeforeEntry() override { ThrowIfInterrupted(); }

  void Image(const NamedPath& image) override { run_.Image(image); }

  void EntryNotExamined(const std::string& entry, const SystemCause& cause) override {
    Problem() << entry << " cannot be examined: " << cause.text << std::endl;
  }

  void FolderMissing(const std::string& folder) override {
    Problem() << "VHDX directory " << folder << " does not exist." << std::endl;
  }

  void NotAFolder(const std::string& folder) override { Problem() << folder << " is not a directory." << std::endl; }

  void FolderNotListed(const std::string& folder, const SystemCause& cause) override {
    Problem() << "VHDX directory " << folder << " cannot be listed: " << cause.text << std::endl;
  }

 private:
  // The start of a line on standard error; the scan is then incomplete.
  std::ostream& Problem() {
    // Any one problem makes the whole scan incomplete, and nothing sets it back.
    complete_ = false;
    return err_ << program_ << ": ";
  }

  ImageRun& run_;
  std::ostream& err_;
  std::string_view program_;
  bool complete_ = true;
};

}  // namespace

bool ScanFolder(const NamedPath& folder, const WalkRule& rule, ImageRun& run, std::ostream& err,
                std::string_view program) {
  FolderLinesSink sink(run, err, program);
  WalkFolder(folder, rule, sink);
  // True only if no sink callback reached Problem during the walk.
  return sink.complete();
}

}  // namespace vhdx_inspect::scan
