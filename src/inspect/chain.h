// Following a differencing disk's chain of parents (vhdx_inspect/chain.h):
// each file's own facts, judged once per ParentCache, and the walk over
// them that makes the child's chain and its findings.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/parent_paths.h"
#include "platform/file.h"
#include "vhdx_inspect/chain.h"
#include "vhdx_inspect/inspect.h"
#include "vhdx_inspect/inspection.h"

namespace vhdx_inspect::detail {

// What one file is by itself, as a parent: its open, and its own verdict
// and facts when it opened. Small, whatever the file holds.
struct OwnFacts {
  // 0 when the file was opened as the probe found it; else the open's
  // status, or kChangedStatus when another file stood there by then.
  platform::ErrorCode openStatus = 0;
  bool changed = false;
  vhdx_inspect::Verdict verdict = vhdx_inspect::Verdict::kNotInspected;
  std::optional<vhdx_inspect::Check> failure;
  std::optional<vhdx_inspect::Guid> dataWriteGuid;
  std::optional<std::uint32_t> logicalSectorSize;
  std::optional<std::uint64_t> virtualSize;
  // A differencing disk's usable locator (none for a disk without a parent,
  // and none when the locator's own checks failed).
  bool differencing = false;
  std::optional<vhdx_inspect::ParentLocatorRecord> locator;
};

// The facts of `inspection`, a file's own inspection under Scope::kAnyVhdx.
OwnFacts FactsOf(const vhdx_inspect::Inspection& inspection);

// The files judged so far, by identity. An entry being judged is "in
// flight": whoever wants it waits until it is done. Judging an entry never
// waits on another, so no wait here can close a circle.
struct ParentCacheState {
  struct Entry {
    bool done = false;
    std::shared_ptr<const OwnFacts> facts;
  };
  std::mutex mutex;
  std::condition_variable doneOne;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Entry> entries;
  std::size_t judged = 0;
};

struct ParentCacheAccess {
  static ParentCacheState& Of(vhdx_inspect::ParentCache& cache) { return *cache.state_; }
};

// This thread's claim on an identity: either the facts another judged, or
// the duty to judge it (Publish), given up when the claim ends unpublished.
class Claim {
 public:
  Claim(ParentCacheState& state, platform::FileIdentity identity);
  ~Claim();
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // The facts when another thread judged the file first; null when this
  // claim is to judge it.
  const std::shared_ptr<const OwnFacts>& facts() const { return facts_; }
  void Publish(std::shared_ptr<const OwnFacts> facts);

 private:
  ParentCacheState& state_;
  std::pair<std::uint64_t, std::uint64_t> key_;
  std::shared_ptr<const OwnFacts> facts_;
  bool owner_ = false;
};

}  // namespace vhdx_inspect::detail

namespace vhdx_inspect::detail::inspect {

// A file's own inspection, opened from `path` (the system's form).
using JudgeOwn = std::function<vhdx_inspect::Inspection(const std::string& path, platform::OpenResult opened)>;

// Walks the chain of `child` (inspected from `childPath`, the file whose
// identity is `childIdentity`) and adds the chain and its findings to it;
// nothing for a disk that is not a differencing disk judged by its
// container. `judge` inspects a parent by itself.
void FollowChain(vhdx_inspect::Inspection& child, const std::string& childPath,
                 std::optional<platform::FileIdentity> childIdentity, vhdx_inspect::ParentCache& cache,
                 const JudgeOwn& judge);

// Whether `inspection` is one whose chain is followed: a VHDX that is not a
// plugin VHDX, of the differencing kind.
bool HasChain(const vhdx_inspect::Inspection& inspection);

}  // namespace vhdx_inspect::detail::inspect
