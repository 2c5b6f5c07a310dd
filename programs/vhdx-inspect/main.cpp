// The program's entry: the command line, with the report on standard output.
#include "common/report_on_standard_output.h"
#include "scan/platform/narrow_arguments.h"
#include "vhdx-inspect/command_line.h"

int main(int argc, char* argv[]) {
  return vhdx_programs::RunWithReportOnStandardOutput("vhdx-inspect", [&](std::ostream& out) {
    return app::RunCommandLine(argc, argv, out, vhdx_inspect::scan::NarrowArguments::OfThisProcess(argc, argv));
  });
}
