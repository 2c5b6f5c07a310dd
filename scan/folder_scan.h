// A folder's scan with lines about it: the folder walk
// (folder_walk.h), each image handed to an ImageRun, and a line on
// standard error for what cannot be walked.
#pragma once

#include <ostream>
#include <string_view>

#include "scan/folder_walk.h"
#include "scan/image_run.h"
#include "scan/named_path.h"

namespace vhdx_inspect::scan {

// Hands `run` every entry of `folder` that is not a folder and whose name
// is an image's by `rule` (".vhdx" in any case, BACKUP.VHDX, x.Vhdx; or
// ".avhdx" too), in listing order; with rule.recursive, the folders below
// too, where they are met (links to folders are not followed). Ctrl+C ends the walk between two entries
// (RunInterrupted).
//
// A folder that is missing, is not a folder or cannot be listed, and an
// image entry that cannot be examined, each get one line on `err`, after
// "<program>: "; the walk goes on with what remains. Returns false when that
// happened.
bool ScanFolder(const NamedPath& folder, const WalkRule& rule, ImageRun& run, std::ostream& err,
                std::string_view program);

}  // namespace vhdx_inspect::scan
