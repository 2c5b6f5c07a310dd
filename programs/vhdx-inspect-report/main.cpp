// vhdx-inspect-report's entry: the command line, with the page on standard
// output unless -o names a file, handled as in vhdx-inspect-json: a write
// that fails ends the run with one line on standard error and exit status 2,
// and Ctrl+C ends it between two images. On Windows the arguments are taken
// from the wide command line (scan/name_form.h).
#include <iostream>

#include "common/unicode_entry.h"
#include "vhdx-inspect-report/command_line.h"

int main(int argc, char* argv[]) {
  return vhdx_programs::RunWithUnicodeArguments(
      "vhdx-inspect-report", argc, argv, [](int unicodeArgc, const char* const unicodeArgv[], std::ostream& out) {
        return report_app::RunCommandLine(unicodeArgc, unicodeArgv, out, std::cerr);
      });
}
