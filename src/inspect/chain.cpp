/*
 * Follows a differencing disk's chain of parents, judging each parent file once per ParentCache.
 * FollowChain starts from the child's own facts and, link by link, has FindParent try the
 * locator's candidate paths: each is probed, then Judged, which takes a Claim on the file's
 * identity so that, across threads, one judges the file and the others wait for and share its
 * published OwnFacts. Each parent found is added to the child's chain and checked against the disk
 * below it for a loop, damage, linkage, sector size and disk size. The walk ends at the depth
 * limit, a parent not found, a loop, a damaged parent or a parent without a usable locator, and
 * its findings are then appended to the child.
 */
#include "inspect/chain.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "inspect/chain_descriptions.h"

namespace vhdx_inspect {

ParentCache::ParentCache() : state_(std::make_unique<detail::ParentCacheState>()) {}
ParentCache::~ParentCache() = default;

// Counts published judgments only; it is read under the lock because Publish on other threads
// raises it.
std::size_t ParentCache::files_judged() const {
  const std::lock_guard lock(state_->mutex);
  return state_->judged;
}

}  // namespace vhdx_inspect

namespace vhdx_inspect::detail {

// Looks the identity up in a loop. When it is absent, this claim inserts an unfinished entry and
// must judge the file; when it is done, the claim takes the published facts; when it is in flight,
// the claim waits and looks again. The owner may have published, or ended unpublished and erased
// the entry, which leaves this thread to judge the file. doneOne serves every entry, so a wakeup
// may be for another.
Claim::Claim(ParentCacheState& state, platform::FileIdentity identity)
    : state_(state), key_(identity.device, identity.file) {
  std::unique_lock lock(state_.mutex);
  for (;;) {
    const auto found = state_.entries.find(key_);
    if (found == state_.entries.end()) {
      state_.entries.emplace(key_, ParentCacheState::Entry{});
      owner_ = true;
      return;
    }
    if (found->second.done) {
      facts_ = found->second.facts;
      return;
    }
    // In flight in another thread, which never waits on this one.
    state_.doneOne.wait(lock);
  }
}

// Erasing, rather than marking done, makes the waiting threads find no entry, and the first of
// them to look claims the file afresh.
Claim::~Claim() {
  if (!owner_) return;
  // Given up unpublished (an exception): the next to want it judges it.
  {
    const std::lock_guard lock(state_.mutex);
    state_.entries.erase(key_);
  }
  state_.doneOne.notify_all();
}

// A claim that is not the owner, because it took another's facts, publishes nothing. Clearing
// owner_ keeps the destructor from erasing the published entry.
void Claim::Publish(std::shared_ptr<const OwnFacts> facts) {
  if (!owner_) return;
  {
    const std::lock_guard lock(state_.mutex);
    ParentCacheState::Entry& entry = state_.entries[key_];
    entry.done = true;
    entry.facts = facts;
    ++state_.judged;
  }
  owner_ = false;
  facts_ = std::move(facts);
  state_.doneOne.notify_all();
}

namespace {

// The parent locator's own checks.
bool IsLocatorCheck(vhdx_inspect::Check check) {
  const auto number = static_cast<std::uint16_t>(check);
  return number >= static_cast<std::uint16_t>(vhdx_inspect::Check::kParentLocatorMissing) &&
         number <= static_cast<std::uint16_t>(vhdx_inspect::Check::kParentLocatorLinkage);
}

}  // namespace

OwnFacts FactsOf(const vhdx_inspect::Inspection& inspection) {
  OwnFacts facts;
  facts.verdict = inspection.verdict;
  if (inspection.failure) facts.failure = inspection.failure->check;
  // Without a parsed VHDX, only the verdict and the failed check are known.
  if (!inspection.vhdx) return facts;
  const vhdx_inspect::VhdxRecord& vhdx = *inspection.vhdx;
  facts.dataWriteGuid = vhdx.data_write_guid;
  facts.logicalSectorSize = vhdx.logical_sector_size;
  facts.virtualSize = vhdx.virtual_size;
  facts.differencing = vhdx.type == vhdx_inspect::DiskType::kDifferencing;
  // A locator is kept only for a differencing disk none of whose locator checks made a finding, so
  // a faulty locator ends the walk instead of being followed.
  const bool usable = std::none_of(inspection.structure_findings.begin(), inspection.structure_findings.end(),
                                   [](const vhdx_inspect::StructureFinding& f) { return IsLocatorCheck(f.check); });
  if (facts.differencing && usable) facts.locator = vhdx.parent_locator;
  return facts;
}

}  // namespace vhdx_inspect::detail

namespace vhdx_inspect::detail::inspect {
namespace {

using vhdx_inspect::Check;
using vhdx_inspect::Severity;
using vhdx_inspect::StructureFinding;

constexpr platform::ErrorCode kNoStatus = 0;

// A path of the walk (UTF-8 on Windows) as the system takes it.
std::filesystem::path SystemPath(const std::string& text) {
#ifdef _WIN32
  // Built from a u8string, the path reads the text as UTF-8 rather than in the ANSI code page a
  // narrow string would be read in.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(text);
#endif
}

// A parent as the walk found it.
struct Found {
  ParentCandidate candidate;
  platform::FileIdentity identity;
  std::shared_ptr<const OwnFacts> facts;
};

// A disk of the chain met before: its identity and how the sentences name it.
struct Met {
  std::optional<platform::FileIdentity> identity;
  ChainDisk disk;
};

// "{6a5b...}" or "6A5B..." against a GUID: the same 32 digits, any case,
// with or without braces.
bool SameGuid(std::string_view text, const vhdx_inspect::Guid& guid) {
  // Braces are stripped only as a pair. The rest must match FormatGuid's text in length and in
  // each character, case aside.
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
  const std::string formatted = vhdx_inspect::FormatGuid(guid);
  if (text.size() != formatted.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(formatted[i])))
      return false;
  }
  return true;
}

// The facts of the file a probe found at `path`, judged once per cache.
std::shared_ptr<const OwnFacts> Judged(ParentCacheState& state, platform::FileIdentity identity,
                                       const std::string& path, const JudgeOwn& judge) {
  // A file judged before, by this or another thread, is returned without being opened again. A
  // failed open is published too, so its status is shared.
  Claim claim(state, identity);
  if (claim.facts()) return claim.facts();
  auto facts = std::make_shared<OwnFacts>();
  {
    platform::OpenResult opened = platform::OpenForExclusiveRead(SystemPath(path));
    if (!opened.file) {
      facts->openStatus = opened.status;
    } else if (opened.file->Identity() != identity) {
      // Another file stood at the path by the time it was opened.
      facts->changed = true;
    } else {
      *facts = FactsOf(judge(path, std::move(opened)));
    }
  }
  claim.Publish(facts);
  return claim.facts();
}

// The first of `candidates` that leads to a file that opens; every one
// tried before it in `tried`.
std::optional<Found> FindParent(const std::vector<ParentCandidate>& candidates, ParentCacheState& state,
                                const JudgeOwn& judge, std::vector<TriedPlace>& tried) {
  for (const ParentCandidate& candidate : candidates) {
    TriedPlace place{candidate, std::nullopt, kNoStatus, std::nullopt, false};
    if (candidate.refusal != PathRefusal::kNone || !candidate.path) {
      tried.push_back(place);
      continue;
    }
    // What the path names, before anything opens it.
    const platform::PathProbe probe = platform::ProbePath(SystemPath(*candidate.path));
    // A path that is not a regular file, or whose identity the probe could not give, is recorded
    // with its kind and status and never opened.
    if (probe.kind != platform::PathKind::kRegularFile || !probe.identity) {
      place.kind = probe.kind;
      place.status = probe.status;
      tried.push_back(place);
      continue;
    }
    std::shared_ptr<const OwnFacts> facts = Judged(state, *probe.identity, *candidate.path, judge);
    // A file replaced since the probe is recorded as changed, without its open status; either way,
    // the next candidate is tried.
    if (facts->changed || facts->openStatus != 0) {
      place.changed = facts->changed;
      if (!facts->changed) place.openStatus = facts->openStatus;
      tried.push_back(place);
      continue;
    }
    return Found{candidate, *probe.identity, std::move(facts)};
  }
  return std::nullopt;
}

// The system's status of a parent found nowhere: that of the first path
// the system could not reach or open, or "not found" when every path was
// refused before the system was asked.
platform::ErrorCode NotFoundStatus(const std::vector<TriedPlace>& tried) {
  // Candidates are taken in order. A path of another kind, such as a directory, is passed over, so
  // the first missing or unopenable path decides.
  for (const TriedPlace& place : tried) {
    if (place.kind == platform::PathKind::kMissing) return place.status;
    if (place.openStatus) return *place.openStatus;
  }
  return platform::kNotFoundStatus;
}

StructureFinding ChainFinding(Check check, Severity severity, std::string description, std::size_t index) {
  StructureFinding finding;
  finding.check = check;
  finding.severity = severity;
  finding.description = std::move(description);
  finding.index = index;
  return finding;
}

}  // namespace

bool HasChain(const vhdx_inspect::Inspection& inspection) {
  return inspection.is_plugin == false && inspection.vhdx &&
         inspection.vhdx->type == vhdx_inspect::DiskType::kDifferencing;
}

void FollowChain(vhdx_inspect::Inspection& child, const std::string& childPath,
                 std::optional<platform::FileIdentity> childIdentity, vhdx_inspect::ParentCache& cache,
                 const JudgeOwn& judge) {
  if (!HasChain(child)) return;
  ParentCacheState& state = ParentCacheAccess::Of(cache);
  // An eligible child always gets a chain; it stays empty when the first parent is not found or
  // the child's locator is not usable.
  std::vector<vhdx_inspect::ChainLinkRecord>& chain = child.chain.emplace();
  std::vector<StructureFinding> findings;

  // The child is disk 0. Its identity may be unknown, and an empty identity never equals a found
  // one, so in that case a loop back to the child itself goes unseen.
  std::vector<Met> met = {{childIdentity, {0, childPath}}};
  OwnFacts own = FactsOf(child);
  std::optional<vhdx_inspect::ParentLocatorRecord> locator = std::move(own.locator);
  std::string path = childPath;
  std::optional<std::uint32_t> sectorSize = own.logicalSectorSize;
  std::optional<std::uint64_t> virtualSize = own.virtualSize;

  while (locator) {
    const ChainDisk current = met.back().disk;
    const std::size_t index = chain.size();
    // index is the count of parents added so far: once there are kMaxParentDepth of them, the walk
    // stops with a depth failure instead of looking further.
    if (index == vhdx_inspect::kMaxParentDepth) {
      findings.push_back(ChainFinding(Check::kParentDepth, Severity::kFailure,
                                      DescribeDepth(current, vhdx_inspect::kMaxParentDepth), index));
      break;
    }
    std::vector<TriedPlace> tried;
    const std::optional<Found> found = FindParent(ParentCandidates(*locator, path), state, judge, tried);
    if (!found) {
      StructureFinding finding =
          ChainFinding(Check::kParentNotFound, Severity::kFailure, DescribeNotFound(current, tried), index);
      finding.system_status = NotFoundStatus(tried);
      findings.push_back(std::move(finding));
      break;
    }
    const std::string& parentPath = *found->candidate.path;
    // Loops are told by file identity, not path, so two paths to one file count as the same disk;
    // the repeated parent is not added to the chain.
    const auto again =
        std::find_if(met.begin(), met.end(), [&](const Met& m) { return m.identity == found->identity; });
    if (again != met.end()) {
      findings.push_back(
          ChainFinding(Check::kParentLoop, Severity::kFailure, DescribeLoop(current, parentPath, again->disk), index));
      break;
    }
    const OwnFacts& facts = *found->facts;
    // The parent is recorded before it is checked, so a damaged parent still appears in the chain
    // as the walk's last link.
    chain.push_back({parentPath, found->candidate.foundBy, facts.dataWriteGuid, facts.verdict, facts.failure});
    const ChainDisk parent{index + 1, parentPath};
    met.push_back({found->identity, parent});
    if (facts.verdict != vhdx_inspect::Verdict::kSound) {
      findings.push_back(ChainFinding(Check::kParentDamaged, Severity::kFailure,
                                      DescribeDamaged(parent, facts.verdict, facts.failure), index));
      break;
    }
    // The child names its parent by the DataWriteGuid the parent had.
    std::vector<std::string> linkages;
    for (const char* key : {"parent_linkage", "parent_linkage2"}) {
      if (const std::optional<std::string> value = LocatorValue(*locator, key)) linkages.push_back(*value);
    }
    // Either key may name the parent; a parent without a DataWriteGuid is never linked. Unlike the
    // failures above, a linkage, sector-size or disk-size finding lets the walk go on.
    const bool linked = facts.dataWriteGuid && std::any_of(linkages.begin(), linkages.end(), [&](const std::string& l) {
                          return SameGuid(l, *facts.dataWriteGuid);
                        });
    if (!linked) {
      findings.push_back(ChainFinding(Check::kParentLinkage, Severity::kFailure,
                                      DescribeLinkage(parent, current, linkages, facts.dataWriteGuid), index));
    }
    // Sizes are compared only when both disks give them: a 512-byte child over a 4096-byte parent
    // records found 4096 and expected 512.
    if (sectorSize && facts.logicalSectorSize && *sectorSize != *facts.logicalSectorSize) {
      StructureFinding finding =
          ChainFinding(Check::kParentSectorSize, Severity::kFailure,
                       DescribeSectorSize(parent, current, *facts.logicalSectorSize, *sectorSize), index);
      finding.found = *facts.logicalSectorSize;
      finding.expected = *sectorSize;
      findings.push_back(std::move(finding));
    }
    if (virtualSize && facts.virtualSize && *virtualSize != *facts.virtualSize) {
      StructureFinding finding =
          ChainFinding(Check::kParentDiskSize, Severity::kWarning,
                       DescribeDiskSize(parent, current, *facts.virtualSize, *virtualSize), index);
      finding.found = static_cast<std::int64_t>(*facts.virtualSize);
      finding.expected = static_cast<std::int64_t>(*virtualSize);
      findings.push_back(std::move(finding));
    }
    // The parent becomes the disk below for the next round. A parent with no usable locator,
    // because it is not differencing or its locator is faulty, ends the walk without a finding.
    locator = facts.locator;
    path = parentPath;
    sectorSize = facts.logicalSectorSize;
    virtualSize = facts.virtualSize;
  }
  // The chain's findings go after those that the child's own inspection made.
  for (StructureFinding& finding : findings) child.structure_findings.push_back(std::move(finding));
}

}  // namespace vhdx_inspect::detail::inspect
