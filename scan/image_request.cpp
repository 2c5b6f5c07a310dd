/*
 * Turns a Request into one run over its images. It picks a sequential run for one job and a
 * parallel run otherwise, then feeds it either the folder's scan or the named sources in order.
 * Each source is a single image or a list read by ReadNameList. Finish is called before AllSound
 * is read, and the result pairs whether every source was reached with whether every image was
 * sound.
 */
#include "scan/image_request.h"

#include <memory>
#include <string_view>

#include "scan/folder_scan.h"
#include "scan/folder_walk.h"
#include "scan/image_run.h"
#include "scan/name_lists.h"
#include "scan/named_path.h"
#include "scan/parallel_run.h"

namespace vhdx_inspect::scan {

namespace {

// Hands `run` the images that `sources` name; false when a list could not be
// read whole.
bool RunSources(const std::vector<ImageSource>& sources, ImageRun& run, std::ostream& err, std::string_view program) {
  bool whole = true;
  for (const ImageSource& source : sources) {
    // Every name as given, opened by its exact form (name_form.h).
    const NamedPath named{source.value, true, NameForm::kUnicode};
    // A single image name goes to the run as is; only lists need reading.
    if (source.form == ImageSource::Form::kImage) {
      run.Image(named);
      continue;
    }
    const ListForm form = source.form == ImageSource::Form::kLines ? ListForm::kLines : ListForm::kNuls;
    // ReadNameList is evaluated before "&& whole", so a failed earlier list never stops later
    // lists from being read.
    whole = ReadNameList(
                named, form,
                [&run](const std::string& name) {
                  // Each name read from the list is opened by its exact form, like a name given
                  // directly.
                  run.Image(ImageName{name, true, NameForm::kUnicode});
                },
                err, program) &&
            whole;
  }
  return whole;
}

}  // namespace

RunResult RunImages(const Request& request, ImageOutput& output, std::ostream& err) {
  std::unique_ptr<ImageRun> run;
  // A jobs value of 1 selects the sequential run; any other value goes to ParallelRun together
  // with the program name and error stream.
  if (request.jobs == 1) {
    run = std::make_unique<SequentialRun>(output, request.scope);
  } else {
    run = std::make_unique<ParallelRun>(output, err, request.jobs, request.program, request.scope);
  }
  // The any-VHDX scope widens a folder's images to ".avhdx" as well. Otherwise only ".vhdx"
  // counts, in any case.
  const WalkRule rule{
      request.scope == vhdx_inspect::Scope::kAnyVhdx ? ImageExtension::kAnyVhdxAnyCase : ImageExtension::kAnyCase,
      request.recursive};
  // A folder is scanned only when no sources were given.
  const bool whole = request.sources.empty() ? ScanFolder(NamedPath{request.folder, true, NameForm::kUnicode}, rule,
                                                          *run, err, request.program)
                                             : RunSources(request.sources, *run, err, request.program);
  // The run is finished before AllSound is read, so the result is taken once the run is over.
  run->Finish();
  return RunResult{whole, run->AllSound()};
}

}  // namespace vhdx_inspect::scan
