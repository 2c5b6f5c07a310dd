#include "inspect/parent_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vhdx_inspect::detail::inspect {
namespace {

using vhdx_inspect::ParentFoundBy;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" at the start of `text`.
bool StartsWithVolumeName(std::string_view text) {
  static constexpr std::string_view kVolume = "Volume{";
  constexpr std::size_t kLength = 7 + 36 + 1;
  if (text.size() < kLength) return false;
  for (std::size_t i = 0; i < kVolume.size(); ++i) {
    if (Upper(text[i]) != Upper(kVolume[i])) return false;
  }
  const std::string_view guid = text.substr(kVolume.size(), 36);
  for (std::size_t i = 0; i < guid.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? guid[i] != '-' : !IsHexDigit(guid[i])) return false;
  }
  return text[kLength - 1] == '}';
}

// Whether `part` (one name between separators) names a device wherever it
// stands: its name before the first dot, without trailing spaces, is one of
// Windows' device names.
bool IsDeviceName(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper;
  for (const char c : stem) upper += Upper(c);
  static constexpr std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kNames.begin(), kNames.end(), upper) != kNames.end()) return true;
  // COM0-COM9 and LPT0-LPT9, and the superscript digits Windows also takes.
  if (upper.size() >= 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    const std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
    if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
  }
  return false;
}

// The parts of `text` between separators.
std::vector<std::string_view> Parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// `text` with each "\" as "/" (POSIX) or each "/" as "\" (Windows).
std::string WithSeparators(std::string_view text, PathRules rules) {
  std::string out(text);
  for (char& c : out) {
    if (IsSeparator(c)) c = rules == PathRules::kPosix ? '/' : '\\';
  }
  return out;
}

// The folder of `path`, with its final separator ("" for a bare name).
std::string FolderOf(const std::string& path, PathRules rules) {
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || (rules == PathRules::kWindows && (path[i] == '\\' || (i == 1 && path[i] == ':')))) last = i;
  }
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

struct Form {
  PathRefusal refusal = PathRefusal::kNone;
  std::string path;
};

Form Refused(PathRefusal refusal) { return {refusal, {}}; }

// The rest of a path after its prefix: no stream, no device name, not empty.
PathRefusal CheckRest(std::string_view rest) {
  if (rest.find(':') != std::string_view::npos) return PathRefusal::kStream;
  const std::vector<std::string_view> parts = Parts(rest);
  if (parts.empty()) return PathRefusal::kEmpty;
  for (const std::string_view part : parts) {
    if (IsDeviceName(part)) return PathRefusal::kDeviceName;
  }
  return PathRefusal::kNone;
}

// What `value` leads to from the folder `folder`, by its form.
Form Resolve(std::string_view value, const std::string& folder, PathRules rules) {
  if (value.empty()) return Refused(PathRefusal::kEmpty);
  if (value.size() >= 2 && IsSeparator(value[0]) && IsSeparator(value[1])) {
    // "\\?\" and "\\.\" reach devices and volumes; any other is a server.
    if (value.size() >= 4 && (value[2] == '?' || value[2] == '.') && IsSeparator(value[3])) {
      const std::string_view after = value.substr(4);
      if (value[2] == '?' && after.size() >= 4 && Upper(after[0]) == 'U' && Upper(after[1]) == 'N' &&
          Upper(after[2]) == 'C' && IsSeparator(after[3])) {
        return Refused(PathRefusal::kNetworkPath);
      }
      if (value[2] == '?' && StartsWithVolumeName(after) && after.size() > 44 && IsSeparator(after[44])) {
        if (const PathRefusal refusal = CheckRest(after.substr(45)); refusal != PathRefusal::kNone)
          return Refused(refusal);
        if (rules == PathRules::kPosix) return Refused(PathRefusal::kVolumePathHere);
        return {PathRefusal::kNone, R"(\\?\)" + WithSeparators(after.substr(0, 44), rules) + "\\" +
                                        WithSeparators(after.substr(45), rules)};
      }
      return Refused(PathRefusal::kDevicePath);
    }
    return Refused(PathRefusal::kNetworkPath);
  }
  if (value.size() >= 2 && IsLetter(value[0]) && value[1] == ':') {
    if (value.size() == 2 || !IsSeparator(value[2])) return Refused(PathRefusal::kDriveRelative);
    if (const PathRefusal refusal = CheckRest(value.substr(3)); refusal != PathRefusal::kNone) return Refused(refusal);
    if (rules == PathRules::kPosix) return Refused(PathRefusal::kDriveLetterHere);
    return {PathRefusal::kNone, WithSeparators(value, rules)};
  }
  if (const PathRefusal refusal = CheckRest(value); refusal != PathRefusal::kNone) return Refused(refusal);
  if (IsSeparator(value[0])) {
    // Rooted: the root of the child's drive on Windows, "/" on POSIX.
    if (rules == PathRules::kPosix) return {PathRefusal::kNone, WithSeparators(value, rules)};
    const std::string drive = folder.size() >= 2 && IsLetter(folder[0]) && folder[1] == ':' ? folder.substr(0, 2) : "";
    return {PathRefusal::kNone, drive + WithSeparators(value, rules)};
  }
  // Relative: from the child's folder, without the ".\" it may start with,
  // so that a parent is named as the child's folder names it.
  std::string_view rest = value;
  while (rest.size() >= 2 && rest[0] == '.' && IsSeparator(rest[1])) {
    rest.remove_prefix(2);
    while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
  }
  return {PathRefusal::kNone, folder + WithSeparators(rest, rules)};
}

// The file name of `value`: its last part, if that is a name.
std::optional<std::string> FileNameOf(std::string_view value) {
  const std::vector<std::string_view> parts = Parts(value);
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  return std::string(parts.back());
}

ParentCandidate CandidateOf(ParentFoundBy foundBy, std::string value, const Form& form) {
  ParentCandidate candidate;
  candidate.foundBy = foundBy;
  candidate.value = std::move(value);
  candidate.refusal = form.refusal;
  if (form.refusal == PathRefusal::kNone) candidate.path = form.path;
  return candidate;
}

}  // namespace

std::optional<std::string> LocatorValue(const vhdx_inspect::ParentLocatorRecord& locator, std::string_view key) {
  for (const vhdx_inspect::ParentLocatorEntryRecord& entry : locator.entries) {
    if (entry.key == key) return entry.value;
  }
  return std::nullopt;
}

std::vector<ParentCandidate> ParentCandidates(const vhdx_inspect::ParentLocatorRecord& locator,
                                              const std::string& childPath, PathRules rules) {
  static constexpr std::array<std::pair<ParentFoundBy, std::string_view>, 3> kKeys = {{
      {ParentFoundBy::kRelativePath, "relative_path"},
      {ParentFoundBy::kVolumePath, "volume_path"},
      {ParentFoundBy::kAbsoluteWin32Path, "absolute_win32_path"},
  }};
  const std::string folder = FolderOf(childPath, rules);
  std::vector<ParentCandidate> candidates;
  std::vector<std::string> names;
  for (const auto& [foundBy, key] : kKeys) {
    const std::optional<std::string> value = LocatorValue(locator, key);
    if (!value) continue;
    candidates.push_back(CandidateOf(foundBy, *value, Resolve(*value, folder, rules)));
    const std::optional<std::string> name = FileNameOf(*value);
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
  }
  for (const std::string& name : names) {
    // A bare name: no separator, so no server, device path or drive. One a
    // path above already names is not tried again.
    ParentCandidate candidate = CandidateOf(ParentFoundBy::kFileName, name, Resolve(name, folder, rules));
    const bool named = std::any_of(candidates.begin(), candidates.end(),
                                   [&](const ParentCandidate& c) { return c.path && c.path == candidate.path; });
    if (!named) candidates.push_back(std::move(candidate));
  }
  return candidates;
}

}  // namespace vhdx_inspect::detail::inspect
