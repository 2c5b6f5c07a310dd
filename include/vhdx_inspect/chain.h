// A differencing disk's chain of parents, as an inspector with
// Scope::kAnyVhdx follows it: each parent found by its child's parent
// locator, opened as an image is (exclusive reading, a regular file on a
// local file system only) and judged by its container, up to a disk without
// a parent.
//
// A parent is looked for in the order the format gives: the locator's
// relative_path (from the child's folder, "\" a separator), volume_path and
// absolute_win32_path; then, as a last resort that the chain says it took,
// the file name of any of them in the child's folder. A locator's path is
// the image's word, not the user's: a network path ("\\server\share\...",
// "//server/..."), a device path ("\\.\...", "\\?\" other than a volume
// path, a device name such as CON or NUL), an alternate data stream (a ":"
// after the drive letter), a file on a network file system and anything
// that is not a regular file (a FIFO, a socket, a device node, a folder) is
// never opened: it is listed as tried, with the reason. On POSIX systems a
// drive letter or a volume path names no file, and is listed as tried too.
//
// Each file is opened and judged once per ParentCache: a scan that shares
// one cache between its inspectors (scan/image_run.h) judges a parent that
// many children share once, at any number of threads, and keeps only a small
// summary of each file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vhdx_inspect/check.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/verdict.h"

namespace vhdx_inspect {

namespace detail {
struct ParentCacheState;
struct ParentCacheAccess;
}  // namespace detail

// The most parents a chain may have; one more is the finding parent.depth.
inline constexpr std::size_t kMaxParentDepth = 64;

// Which of the locator's paths found a parent.
enum class ParentFoundBy {
  kRelativePath,
  kVolumePath,
  kAbsoluteWin32Path,
  // The last resort: the file name of one of them, in the child's folder.
  kFileName,
};

// "relative_path", "volume_path", "absolute_win32_path" or "file_name".
const char* ParentFoundByName(ParentFoundBy foundBy);

// One parent of the chain, nearest first.
struct ChainLinkRecord {
  // The path it was opened by, as text (Inspection::path's form).
  std::string path;
  ParentFoundBy found_by = ParentFoundBy::kRelativePath;
  // Its current header's DataWriteGuid; absent when no header copy is valid.
  std::optional<Guid> data_write_guid;
  // Its own verdict, judged by its container (Scope::kAnyVhdx), without its
  // own parents.
  Verdict verdict = Verdict::kNotInspected;
  // The check that failed it, where one did.
  std::optional<Check> failure;

  friend bool operator==(const ChainLinkRecord&, const ChainLinkRecord&) = default;
};

// What the files of a run's chains are, each judged once. Safe to share
// between threads and inspectors; it holds a small summary of each file
// (its identity, verdict, failure, DataWriteGuid, sizes and locator), so its
// memory grows with the number of distinct files met, never with whole
// inspections.
class ParentCache {
 public:
  ParentCache();
  ~ParentCache();
  ParentCache(const ParentCache&) = delete;
  ParentCache& operator=(const ParentCache&) = delete;

  // How many files were opened and judged through it.
  std::size_t files_judged() const;

 private:
  friend struct detail::ParentCacheAccess;
  std::unique_ptr<detail::ParentCacheState> state_;
};

}  // namespace vhdx_inspect
