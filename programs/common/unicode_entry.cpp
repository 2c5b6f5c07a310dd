/*
 * Wraps a program's main: the interrupt is caught first, the arguments become kUnicode names, a
 * null-ended argv is built over them, and the program runs with the report stream from
 * RunWithReportOnStandardOutput.
 */
#include "common/unicode_entry.h"

#include <string>
#include <vector>

#include "common/report_on_standard_output.h"
#include "scan/name_form.h"
#include "scan/platform/run_control.h"

namespace vhdx_programs {

int RunWithUnicodeArguments(const char* program, int argc, char* argv[], const UnicodeRun& run) {
  vhdx_inspect::scan::CatchInterrupt();
  const std::vector<std::string> arguments = vhdx_inspect::scan::UnicodeArguments(argc, argv);
  std::vector<const char*> unicodeArgv;
  unicodeArgv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) unicodeArgv.push_back(argument.c_str());
  // argv ends with a null pointer as main's does; `arguments` outlives the pointers because `run`
  // is called within this frame.
  unicodeArgv.push_back(nullptr);
  return RunWithReportOnStandardOutput(
      program, [&](std::ostream& out) { return run(static_cast<int>(arguments.size()), unicodeArgv.data(), out); });
}

}  // namespace vhdx_programs
