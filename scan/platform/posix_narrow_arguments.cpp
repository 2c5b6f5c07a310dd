// POSIX: a name is its bytes; every narrow name is exact.
#include <cerrno>

#include "scan/platform/narrow_arguments.h"

namespace vhdx_inspect::scan {

const std::uint32_t kInexactNameStatus = EILSEQ;

NarrowName NarrowFormOf(const NativeName& name) { return {name, true}; }

NarrowArguments NarrowArguments::OfThisProcess(int /*argc*/, const char* const /*argv*/[]) { return {}; }

}  // namespace vhdx_inspect::scan
