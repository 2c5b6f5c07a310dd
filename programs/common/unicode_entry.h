// The entry of a program that takes every name Windows can hold
// (vhdx-inspect-json, vhdx-inspect-report): Ctrl+C is caught from the start,
// so that it ends the run between two lines; the arguments are names in the
// kUnicode form (scan/name_form.h), on Windows from the wide command line;
// and standard output is the report stream (report_on_standard_output.h).
#pragma once

#include <functional>
#include <ostream>

namespace vhdx_programs {

// What a program runs: its arguments as kUnicode names (argv[0] included)
// and its report stream; returns the exit status.
using UnicodeRun = std::function<int(int argc, const char* const argv[], std::ostream& out)>;

// Runs `run` as main(argc, argv) of `program` would, and returns the exit
// status.
int RunWithUnicodeArguments(const char* program, int argc, char* argv[], const UnicodeRun& run);

}  // namespace vhdx_programs
