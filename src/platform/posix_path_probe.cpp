// POSIX backend of ProbePath: stat(2) for the kind of file and its
// identity, statfs(2) for the kind of file system, neither of which opens
// or blocks on what the path names.
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdint>

#include "platform/file.h"

namespace vhdx_inspect::detail::platform {

// The statfs(2) types of the network file systems Linux mounts: NFS, SMB,
// CIFS and SMB2, AFS (both clients), Coda, NCP, 9P, Ceph and Lustre.
bool IsNetworkFileSystem(std::uint64_t magic) {
  switch (magic) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x0BD00BD0:  // Lustre
      return true;
    default:
      return false;
  }
}

PathProbe ProbePath(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {PathKind::kMissing, static_cast<ErrorCode>(errno), std::nullopt};
  if (S_ISDIR(info.st_mode)) return {PathKind::kDirectory, 0, std::nullopt};
  if (S_ISFIFO(info.st_mode)) return {PathKind::kFifo, 0, std::nullopt};
  if (S_ISSOCK(info.st_mode)) return {PathKind::kSocket, 0, std::nullopt};
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return {PathKind::kDevice, 0, std::nullopt};
  if (!S_ISREG(info.st_mode)) return {PathKind::kOtherKind, 0, std::nullopt};
#if defined(__linux__)
  struct statfs system {};
  if (::statfs(path.c_str(), &system) != 0) return {PathKind::kMissing, static_cast<ErrorCode>(errno), std::nullopt};
  if (IsNetworkFileSystem(static_cast<std::uint64_t>(static_cast<std::uint32_t>(system.f_type)))) {
    return {PathKind::kNetworkFileSystem, 0, std::nullopt};
  }
#endif
  return {PathKind::kRegularFile, 0,
          FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}};
}

}  // namespace vhdx_inspect::detail::platform
