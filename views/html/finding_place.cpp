/*
 * Turns each kind of failure or finding into the place the maps draw it: the subject its check
 * concerns, plus whatever side, copy or entry index, or file offset that kind carries.
 */
#include "views/html/finding_place.h"

namespace vhdx_inspect::views::html {

FindingPlace PlaceOf(const Failure& failure) {
  return {SubjectOf(failure.check), std::nullopt, std::nullopt, std::nullopt};
}

FindingPlace PlaceOf(const Finding& finding) {
  return {SubjectOf(finding.check), finding.side, std::nullopt, std::nullopt};
}

FindingPlace PlaceOf(const Warning& warning) {
  // An entry of 0, or none, leaves the index unset, so every entry is meant; entry 3 becomes index
  // 2.
  FindingPlace place{SubjectOf(warning.check), warning.side, std::nullopt, std::nullopt};
  // A warning counts its partition entry from 1.
  if (warning.entry && *warning.entry > 0) place.index = *warning.entry - 1;
  return place;
}

FindingPlace PlaceOf(const StructureFinding& finding) {
  return {SubjectOf(finding.check), std::nullopt, finding.index, finding.offset};
}

// A file offset always belongs on the file map, whatever the subject says.
bool OnDisk(const FindingPlace& place) { return !place.offset && OnVirtualDisk(place.subject); }

}  // namespace vhdx_inspect::views::html
