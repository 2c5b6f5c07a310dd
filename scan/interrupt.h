// How a scan ends when the user interrupts it (Ctrl+C, caught by
// CatchInterrupt in platform/run_control.h): the image or the line under way
// is finished or dropped whole, and the interrupt then leaves the run as an
// exception that the program turns into its last line and exit status.
#pragma once

namespace vhdx_inspect::scan {

// Raised once the user interrupted the run: no further image is taken, and
// no line is cut short.
struct RunInterrupted {};

// Throws RunInterrupted when the user interrupted the run.
void ThrowIfInterrupted();

}  // namespace vhdx_inspect::scan
