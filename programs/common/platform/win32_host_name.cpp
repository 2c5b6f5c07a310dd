/*
 * Gives the computer's name from GetComputerNameW in the kUnicode name form, or "unknown host"
 * when the system gives none.
 */
#include <windows.h>

#include <array>

#include "common/platform/host_name.h"
#include "scan/name_form.h"

namespace vhdx_programs {

std::string HostName() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  DWORD length = static_cast<DWORD>(name.size());
  if (::GetComputerNameW(name.data(), &length) == 0 || length == 0) return "unknown host";
  return vhdx_inspect::scan::UnicodeNameOf(vhdx_inspect::scan::NativeName(name.data(), length));
}

}  // namespace vhdx_programs
