/*
 * Turns a user interrupt that run_control reports into a RunInterrupted exception.
 */
#include "scan/interrupt.h"

#include "scan/platform/run_control.h"

namespace vhdx_inspect::scan {

void ThrowIfInterrupted() {
  if (InterruptRequested()) throw RunInterrupted{};
}

}  // namespace vhdx_inspect::scan
