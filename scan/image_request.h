// What a scan is asked to do, once a program's command line is understood:
// the images it names (image paths, --files-from and --files0-from lists, in
// the order given) or one folder, how many images are inspected at once, and
// the run over them. vhdx-inspect-json and vhdx-inspect-report read the same
// options into it (their shared command line) and run the same scan;
// only what becomes of each image (the ImageOutput) differs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "scan/image_run.h"
#include "vhdx_inspect/scope.h"

namespace vhdx_inspect::scan {

// Images inspected at once unless the request says otherwise (the manual
// page of vhdx-inspect-json says why this number), and at most.
inline constexpr int kDefaultJobs = 8;
inline constexpr int kMostJobs = 256;

// One of the forms that name images, as the command line gives it.
struct ImageSource {
  enum class Form { kImage, kLines, kNuls } form;
  std::string value;
};

// A folder, or the forms that name images.
struct Request {
  std::string folder;
  std::vector<ImageSource> sources;
  bool recursive = false;
  unsigned jobs = kDefaultJobs;
  // With kAnyVhdx a VHDX without the plugin item is judged by its container,
  // and a folder's ".avhdx" files are images too.
  vhdx_inspect::Scope scope = vhdx_inspect::Scope::kPluginVhdx;
  // The program whose name starts each line about the run on the error
  // stream; the caller names itself.
  std::string program;
};

// How a run went: whether every image asked for was reached (no folder that
// is missing, is not a folder or cannot be listed, no entry that cannot be
// examined, no list that cannot be read, no empty name in one), and whether
// every image inspected was sound.
struct RunResult {
  bool whole = true;
  bool allSound = true;
};

// Inspects the images the request names, or scans its folder, with what
// `output` makes of each image put out in order and the lines about the run
// on `err`. Raises RunInterrupted (interrupt.h) when the user interrupted
// the run.
RunResult RunImages(const Request& request, ImageOutput& output, std::ostream& err);

}  // namespace vhdx_inspect::scan
