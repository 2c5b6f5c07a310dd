// Win32 backend of ProbePath: the file's attributes, the drive type of the
// volume it lies on, and its identity through a handle that asks for no
// access to the file's data. The paths given here are never device paths
// (inspect/parent_paths.h refuses them before).
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace vhdx_inspect::detail::platform {

bool IsNetworkFileSystem(std::uint64_t) { return false; }

PathProbe ProbePath(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
    return {PathKind::kMissing, ::GetLastError(), std::nullopt};
  }
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {PathKind::kDirectory, 0, std::nullopt};
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return {PathKind::kDevice, 0, std::nullopt};
  std::vector<wchar_t> volume(32768);
  if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return {PathKind::kMissing, ::GetLastError(), std::nullopt};
  }
  if (::GetDriveTypeW(volume.data()) == DRIVE_REMOTE) return {PathKind::kNetworkFileSystem, 0, std::nullopt};
  // No access to the data: the handle only tells the file's identity.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {PathKind::kMissing, ::GetLastError(), std::nullopt};
  BY_HANDLE_FILE_INFORMATION information;
  const bool told = ::GetFileInformationByHandle(handle, &information) != 0;
  const DWORD type = ::GetFileType(handle);
  const ErrorCode status = told ? 0 : ::GetLastError();
  ::CloseHandle(handle);
  if (!told) return {PathKind::kMissing, status, std::nullopt};
  if (type != FILE_TYPE_DISK) return {PathKind::kOtherKind, 0, std::nullopt};
  return {PathKind::kRegularFile, 0,
          FileIdentity{information.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow}};
}

}  // namespace vhdx_inspect::detail::platform
