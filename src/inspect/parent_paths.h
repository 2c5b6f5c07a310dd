// The places a differencing disk's parent locator names, in the order they
// are tried (vhdx_inspect/chain.h): its relative_path, volume_path and
// absolute_win32_path, then the file name of each in the child's folder.
// A locator's value is a Windows path from an untrusted file; what it may
// not name is refused here, by its form alone, before any file is touched.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vhdx_inspect/chain.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::detail::inspect {

// Why a value's form is refused.
enum class PathRefusal {
  kNone,
  kEmpty,            // no path, or no file name in it
  kNetworkPath,      // "\\server\share\...", "//server/...", "\\?\UNC\..."
  kDevicePath,       // "\\.\..." or "\\?\..." other than a volume path
  kDeviceName,       // a part named as a device: CON, PRN, AUX, NUL, COM1, LPT1, CONIN$ ...
  kStream,           // a ":" after the drive letter: an alternate data stream
  kDriveRelative,    // "C:x", relative to a drive's current folder
  kDriveLetterHere,  // "C:\...", which names no file on a POSIX system
  kVolumePathHere,   // "\\?\Volume{GUID}\...", which names no file on a POSIX system
};

// The rules of the system the program runs on, or of the other one (for
// tests of both on either).
enum class PathRules { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathRules kSystemRules = PathRules::kWindows;
#else
inline constexpr PathRules kSystemRules = PathRules::kPosix;
#endif

// One place to try.
struct ParentCandidate {
  vhdx_inspect::ParentFoundBy foundBy = vhdx_inspect::ParentFoundBy::kRelativePath;
  // The locator's value as stored (for the last resort: the file name).
  std::string value;
  // Where it leads, when its form is not refused: a path for the system to
  // open, with "/" for "\" on POSIX systems.
  std::optional<std::string> path;
  PathRefusal refusal = PathRefusal::kNone;
};

// The locator's value of `key`, if it has one.
std::optional<std::string> LocatorValue(const vhdx_inspect::ParentLocatorRecord& locator, std::string_view key);

// The places to try for the parent of a child whose path is `childPath`
// (as the system takes it, UTF-8 on Windows), in order: each of the three
// keys the locator has, then the distinct file names of those values in the
// child's folder (the file names of values refused by form included).
std::vector<ParentCandidate> ParentCandidates(const vhdx_inspect::ParentLocatorRecord& locator,
                                              const std::string& childPath, PathRules rules = kSystemRules);

}  // namespace vhdx_inspect::detail::inspect
