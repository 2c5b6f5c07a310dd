/*
 * Builds the plain sentences the chain walk reports when a parent is missing, mismatched, damaged,
 * looping or too deep. Each public Describe function returns one sentence that ends with a period.
 * Named gives each disk its label, and Capitalized lifts that label's first letter when it opens a
 * sentence. DescribeNotFound alone goes further: TriedText gives each tried place its reason,
 * drawing on RefusalText, KindText and SystemText. No state is shared, so the functions can be
 * called in any order.
 */
#include "inspect/chain_descriptions.h"

namespace vhdx_inspect::detail::inspect {
namespace {

using platform::PathKind;

// Wraps text in double quotes as it stands, so base.vhdx becomes "base.vhdx".
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "the disk" or "parent 2 (/images/base.vhdx)".
std::string Named(const ChainDisk& disk) {
  // Number 0 is the child itself and is named without its path.
  if (disk.number == 0) return "the disk";
  return "parent " + std::to_string(disk.number) + " (" + disk.path + ")";
}

std::string Capitalized(std::string text) {
  // Only an ASCII lowercase first letter changes, so "parent 2 (...)" becomes "Parent 2 (...)"; an
  // empty string comes back unchanged.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string SystemText(platform::ErrorCode status) {
  const std::string text = platform::SystemErrorText(status);
  // The system's text comes before the number: text T with status 5 gives "T (system status 5)".
  return (text.empty() ? "system status" : text + " (system status") + " " + std::to_string(status) + ")";
}

std::string RefusalText(PathRefusal refusal) {
  // kNone breaks out to the empty string below. Six refusals begin "refused:", while the two
  // "Here" cases say the form names no file on this system.
  switch (refusal) {
    case PathRefusal::kNone:
      break;
    case PathRefusal::kEmpty:
      return "refused: it names no file";
    case PathRefusal::kNetworkPath:
      return "refused: a network path is never followed";
    case PathRefusal::kDevicePath:
      return "refused: a device path is never followed";
    case PathRefusal::kDeviceName:
      return "refused: it names a device";
    case PathRefusal::kStream:
      return "refused: it names an alternate data stream";
    case PathRefusal::kDriveRelative:
      return "refused: it is relative to a drive's current folder";
    case PathRefusal::kDriveLetterHere:
      return "a drive letter names no file on this system";
    case PathRefusal::kVolumePathHere:
      return "a volume path names no file on this system";
  }
  return "";
}

std::string KindText(PathKind kind, platform::ErrorCode status) {
  // A regular file has no reason and breaks to the empty string; only kMissing uses the status,
  // through SystemText.
  switch (kind) {
    case PathKind::kRegularFile:
      break;
    case PathKind::kMissing:
      return SystemText(status);
    case PathKind::kDirectory:
      return "refused: a folder";
    case PathKind::kFifo:
      return "refused: a FIFO, not a regular file";
    case PathKind::kSocket:
      return "refused: a socket, not a regular file";
    case PathKind::kDevice:
      return "refused: a device, not a regular file";
    case PathKind::kOtherKind:
      return "refused: not a regular file";
    case PathKind::kNetworkFileSystem:
      return "refused: a file on a network file system";
  }
  return "";
}

const char* KeyName(vhdx_inspect::ParentFoundBy by) {
  // kFileName gets the spaced label "file name"; every other way uses ParentFoundByName's text.
  return by == vhdx_inspect::ParentFoundBy::kFileName ? "file name" : vhdx_inspect::ParentFoundByName(by);
}

std::string TriedText(const TriedPlace& place) {
  // For example, a file name "base.vhdx" resolved to /img/base.vhdx begins `file name "base.vhdx"
  // (/img/base.vhdx): `. The path is added only when it exists and differs from the value.
  std::string text = std::string(KeyName(place.candidate.foundBy)) + " " + Quoted(place.candidate.value);
  if (place.candidate.path && *place.candidate.path != place.candidate.value)
    text += " (" + *place.candidate.path + ")";
  text += ": ";
  // Reasons are tested in order: form refusal, path kind, changed file, then open status. The
  // first that is set gives the text, and a place with none of them reads "not tried".
  if (place.candidate.refusal != PathRefusal::kNone) return text + RefusalText(place.candidate.refusal);
  if (place.kind) return text + KindText(*place.kind, place.status);
  if (place.changed) return text + "another file stood there when it was opened";
  if (place.openStatus) return text + "cannot be opened: " + SystemText(*place.openStatus);
  return text + "not tried";
}

}  // namespace

std::string DescribeNotFound(const ChainDisk& child, const std::vector<TriedPlace>& tried) {
  std::string text = "The parent of " + Named(child) + " was not found";
  // With no places at all, the sentence says the locator gave nothing to try rather than listing
  // nothing.
  if (tried.empty()) return text + ": its locator names no path to try.";
  text += "; tried ";
  for (std::size_t i = 0; i < tried.size(); ++i) {
    // Places are joined by "; ", so two places give "...was not found; tried A; B."
    if (i != 0) text += "; ";
    text += TriedText(tried[i]);
  }
  return text + ".";
}

std::string DescribeLinkage(const ChainDisk& parent, const ChainDisk& child, const std::vector<std::string>& linkages,
                            const std::optional<vhdx_inspect::Guid>& found) {
  std::string expected;
  for (std::size_t i = 0; i < linkages.size(); ++i) {
    // Linkage values are joined by " or ", so "X or Y" means either one would have matched.
    if (i != 0) expected += " or ";
    expected += linkages[i];
  }
  std::string has = "no valid header to tell its own";
  if (found) {
    // assign replaces the default text with a single brace, then the GUID and a closing brace
    // follow.
    has.assign(1, '{');
    has += vhdx_inspect::FormatGuid(*found);
    has += '}';
  }
  // Capitalized is needed because the child's label opens the sentence.
  return Capitalized(Named(child)) + " was made from a parent whose DataWriteGuid is " + expected + ", but " +
         Named(parent) + " has " + has + ": it is another disk, or it was written since.";
}

std::string DescribeSectorSize(const ChainDisk& parent, const ChainDisk& child, std::uint32_t parentSize,
                               std::uint32_t childSize) {
  return Capitalized(Named(parent)) + " has logical sectors of " + std::to_string(parentSize) + " bytes, but " +
         Named(child) + " has " + std::to_string(childSize) + "-byte sectors.";
}

std::string DescribeDiskSize(const ChainDisk& parent, const ChainDisk& child, std::uint64_t parentSize,
                             std::uint64_t childSize) {
  return Capitalized(Named(parent)) + " has a virtual size of " + std::to_string(parentSize) + " bytes, but " +
         Named(child) + " has " + std::to_string(childSize) + " bytes.";
}

std::string DescribeDamaged(const ChainDisk& parent, vhdx_inspect::Verdict verdict,
                            const std::optional<vhdx_inspect::Check>& failure) {
  // The failing check's name is appended only when one is given.
  std::string text = Capitalized(Named(parent)) + " is not sound: its verdict is " + vhdx_inspect::VerdictName(verdict);
  if (failure) text += std::string(", by the check ") + vhdx_inspect::CheckName(*failure);
  return text + ".";
}

std::string DescribeLoop(const ChainDisk& child, const std::string& path, const ChainDisk& first) {
  // `first` is the disk already met at `path`, so the sentence names both the new link and the
  // earlier disk it repeats.
  return "The parent of " + Named(child) + " is " + path + ", which is " + Named(first) +
         " already: the chain runs in a loop.";
}

std::string DescribeDepth(const ChainDisk& last, std::size_t limit) {
  // With a limit of 16 and last as parent 16, the sentence reads "more than 16 parents: the walk
  // stopped after parent 16 (...)".
  return "The chain has more than " + std::to_string(limit) + " parents: the walk stopped after " + Named(last) + ".";
}

}  // namespace vhdx_inspect::detail::inspect
