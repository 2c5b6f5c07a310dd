// Where the page draws a failure or finding: the structure its check
// concerns, as the library names it (SubjectOf, check.h), narrowed to a
// side, a copy or a partition entry where the finding says which; or, for
// a structure finding that names a file offset, that offset.
#pragma once

#include <cstdint>
#include <optional>

#include "vhdx_inspect/check.h"
#include "vhdx_inspect/inspection.h"

namespace vhdx_inspect::views::html {

struct FindingPlace {
  CheckSubject subject = CheckSubject::kWholeFile;
  std::optional<GptSide> side;          // both sides when absent
  std::optional<std::uint64_t> index;   // the copy or the partition entry, counted from 0
  std::optional<std::uint64_t> offset;  // a structure finding's file offset: drawn there
};

FindingPlace PlaceOf(const Failure& failure);
FindingPlace PlaceOf(const Finding& finding);
FindingPlace PlaceOf(const Warning& warning);
FindingPlace PlaceOf(const StructureFinding& finding);

// True for a place on the virtual disk rather than in the file.
bool OnDisk(const FindingPlace& place);

}  // namespace vhdx_inspect::views::html
