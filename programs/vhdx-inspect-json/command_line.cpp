#include "vhdx-inspect-json/command_line.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "common/exit_status.h"
#include "common/image_command_line.h"
#include "scan/image_request.h"
#include "scan/interrupt.h"
#include "vhdx-inspect-json/json_lines.h"

namespace json_app {

namespace {

constexpr char kProgram[] = "vhdx-inspect-json";

constexpr char kUsage[] =
    "Usage: vhdx-inspect-json [-j JOBS] FILE... | -f FILE... | --files-from LIST | --files0-from LIST\n"
    "       vhdx-inspect-json [-j JOBS] -p FOLDER [-r]\n"
    "One JSON object per image, one per line, in the order the images are given.\n"
    "The forms that name images combine, in the order given; LIST \"-\" is standard input.\n";

// RunCommandLine, with what the run raises left to the caller.
int RunCommandLineOrRaise(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  vhdx_programs::ImageCommandLine commandLine(kProgram, kUsage);
  if (const std::optional<int> status = commandLine.Parse(argc, argv, out, err)) return *status;
  vhdx_inspect::scan::Request request;
  const std::string problem = commandLine.MakeRequest(request);
  if (!problem.empty()) return commandLine.Error(problem, err);

  try {
    JsonLines lines(out);
    return vhdx_programs::ExitStatusOf(vhdx_inspect::scan::RunImages(request, lines, err));
  } catch (const vhdx_inspect::scan::RunInterrupted&) {
    // The run is gone: its workers stopped, every line written is whole.
    err << kProgram << ": interrupted" << std::endl;
    return vhdx_programs::kInterrupted;
  }
}

}  // namespace

int RunCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  try {
    return RunCommandLineOrRaise(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // No memory for the next line (an inspection that runs out of memory
    // has a line of its own, inspection.out_of_memory), on the scan's thread
    // or a worker's: the report cannot go on, as when standard output
    // refuses it. The line is written without allocating.
    err << kProgram << ": cannot write the report to standard output: " << std::strerror(ENOMEM) << std::endl;
    return vhdx_programs::kReportNotWritten;
  }
}

}  // namespace json_app
