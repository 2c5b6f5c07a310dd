// The image file as the reader sees it: opened once for exclusive reading,
// read sequentially from a position that can be moved to any 64-bit offset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vhdx_inspect::detail::platform {

// System error code of a failed call: errno on POSIX, GetLastError() on Windows.
using ErrorCode = std::uint32_t;

// What tells one file from every other while both exist: the device and
// inode on POSIX, the volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class File {
 public:
  virtual ~File() = default;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to `size` bytes at the current position into `buffer` and
  // advances the position. Delivers fewer bytes only at the end of the file.
  // Returns false when the read fails; LastError() then tells why.
  virtual bool Read(void* buffer, std::uint32_t size, std::uint32_t& bytesRead) = 0;

  // Moves the position to `offset` bytes from the start of the file.
  // Returns false when the offset cannot be taken; LastError() tells why.
  virtual bool Seek(std::uint64_t offset) = 0;

  // The error code of the last failed Read or Seek.
  virtual ErrorCode LastError() const = 0;

  // The length of the file in bytes, or nothing where it cannot be known
  // (a pipe, a device, a stand-in that does not tell).
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }

  // Tells the system that the reads to come are few and far apart, so that
  // it reads ahead no more than they ask for (nothing where it cannot be
  // told). Reads of examined extents only ask: from a cold page cache the
  // readahead of Linux had pulled 1.19 MB from storage for the 432 KB they
  // read an image, 0.47 MB with the advice (bench/README.md).
  virtual void AdviseRandomAccess() {}

  // The open file's identity, where the system tells it (nothing for an
  // image in memory).
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
};

// The system's own codes for a position outside the file's range and for a
// buffer that could not be allocated (EINVAL and ENOMEM on POSIX,
// ERROR_NEGATIVE_SEEK and ERROR_NOT_ENOUGH_MEMORY on Windows).
extern const ErrorCode kInvalidPositionStatus;
extern const ErrorCode kOutOfMemoryStatus;
// The system's own code for a file that is not there (ENOENT,
// ERROR_FILE_NOT_FOUND).
extern const ErrorCode kNotFoundStatus;

// The outcome of an open: a file, or the error code of the failed open.
struct OpenResult {
  std::unique_ptr<File> file;
  ErrorCode status = 0;
};

// Opens a regular file for reading, with no other process allowed to hold it
// at the same time. Never blocks: a directory, a FIFO, a device or a file
// held by another process fails with its error code. On Windows the file is
// opened by the path's UTF-16 name (CreateFileW).
OpenResult OpenForExclusiveRead(const std::filesystem::path& path);

// The same for a name in the system's narrow form: on Windows the ANSI code
// page (CreateFileA), as the text program's arguments come; on POSIX the same
// as OpenForExclusiveRead.
OpenResult OpenNarrowForExclusiveRead(const std::string& path);

// What a path found in an image names, found without opening it (stat(2)
// and statfs(2) on POSIX, the attributes and the volume's drive type on
// Windows), so that nothing here can block or touch a device.
enum class PathKind {
  kRegularFile,  // on a local file system: the one kind that may be opened
  kMissing,      // it cannot be reached (status: why)
  kDirectory,
  kFifo,
  kSocket,
  kDevice,             // a character or block device
  kOtherKind,          // anything else that is not a regular file
  kNetworkFileSystem,  // a regular file on a network file system
};

struct PathProbe {
  PathKind kind = PathKind::kMissing;
  ErrorCode status = 0;
  // For a regular file on a local file system.
  std::optional<FileIdentity> identity;
};

PathProbe ProbePath(const std::filesystem::path& path);

// Whether a file system of the statfs(2) type `magic` reaches the files it
// holds over a network (POSIX).
bool IsNetworkFileSystem(std::uint64_t magic);

// The system's own text for `status`, as UTF-8 and without a final period
// or line end ("No such file or directory"); empty when it has none.
std::string SystemErrorText(ErrorCode status);

// The name of `path` as text: its bytes on POSIX, its UTF-16 name as UTF-8
// on Windows (an unpaired surrogate as U+FFFD).
std::string NameAsText(const std::filesystem::path& path);

}  // namespace vhdx_inspect::detail::platform
