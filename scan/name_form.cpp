/*
 * Converts names between WTF-8 text and the system's own form: on Windows through UTF-16 code
 * units, with the arguments read from the process's wide command line; on POSIX each conversion
 * hands the bytes back unchanged.
 */
#include "scan/name_form.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "scan/wtf8.h"
#endif

namespace vhdx_inspect::scan {

#ifdef _WIN32
namespace {

// Frees the array that CommandLineToArgvW allocates, with LocalFree, once the unique_ptr goes out
// of scope.
struct LocalFreeDeleter {
  void operator()(LPWSTR* arguments) const { ::LocalFree(arguments); }
};

}  // namespace

NativeName NativeOfUnicodeName(const std::string& name) {
  const std::u16string units = Utf16FromWtf8(name);
  return NativeName(units.begin(), units.end());
}

std::string UnicodeNameOf(const NativeName& native) {
  return Wtf8FromUtf16(std::u16string(native.begin(), native.end()));
}

std::vector<std::string> UnicodeArguments(int argc, const char* const argv[]) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
  // When the wide command line cannot be split, the narrow argv is used as main() received it.
  if (wide == nullptr || count < 1) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(UnicodeNameOf(wide.get()[i]));
  return arguments;
}
#else
NativeName NativeOfUnicodeName(const std::string& name) { return name; }

std::string UnicodeNameOf(const NativeName& native) { return native; }

std::vector<std::string> UnicodeArguments(int argc, const char* const argv[]) {
  return std::vector<std::string>(argv, argv + argc);
}
#endif

}  // namespace vhdx_inspect::scan
