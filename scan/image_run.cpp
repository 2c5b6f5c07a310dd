#include "scan/image_run.h"

#include "scan/platform/room_in_pipe.h"
#include "scan/platform/run_control.h"

namespace vhdx_inspect::scan {

void WriteLine(const std::string& line, std::ostream& out) {
  ThrowIfInterrupted();
  // The report stream is standard output. A line is one write; one longer
  // than a pipe takes whole waits for room, so that an interrupt never
  // leaves part of it in the pipe.
  if (!WaitForRoomInStandardOutput(line.size() + 1)) throw RunInterrupted{};
  try {
    out << line << std::endl;
  } catch (...) {
    // A write that an interrupt cut short ends the run as interrupted.
    if (!out.bad() || !InterruptRequested()) throw;
    out.exceptions(std::ios::goodbit);
    throw RunInterrupted{};
  }
}

std::unique_ptr<Made> MakeOf(const ImageOutput& output, const vhdx_inspect::Inspection& inspection) {
  std::unique_ptr<Made> made = output.Make(inspection);
  made->sound = inspection.verdict == vhdx_inspect::Verdict::kSound;
  return made;
}

void SequentialRun::Image(const ImageName& name) {
  ThrowIfInterrupted();
  const vhdx_inspect::Inspection inspection = InspectNamed(inspector_, name);
  // A read that the interrupt cut short would make a sound image look
  // damaged: its line is not written.
  ThrowIfInterrupted();
  const std::unique_ptr<Made> made = MakeOf(output_, inspection);
  if (!made->sound) allSound_ = false;
  output_.Put(*made);
}

}  // namespace vhdx_inspect::scan
