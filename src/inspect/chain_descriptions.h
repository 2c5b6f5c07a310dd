// The plain sentences of the chain's findings (vhdx_inspect/chain.h): what
// the walk found, with the paths and values, and never what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/parent_paths.h"
#include "platform/file.h"
#include "vhdx_inspect/check.h"
#include "vhdx_inspect/records.h"
#include "vhdx_inspect/verdict.h"

namespace vhdx_inspect::detail::inspect {

// A place the walk tried for a parent, and why it led nowhere.
struct TriedPlace {
  ParentCandidate candidate;
  // Refused by form (candidate.refusal), by what the path names (kind, with
  // the status of kMissing), or by the open (openStatus, or changed).
  std::optional<platform::PathKind> kind;
  platform::ErrorCode status = 0;
  std::optional<platform::ErrorCode> openStatus;
  bool changed = false;
};

// A disk of the chain as the sentences name it: the child itself
// (number 0) or parent `number` (nearest 1) at `path`.
struct ChainDisk {
  std::size_t number = 0;
  std::string path;
};

std::string DescribeNotFound(const ChainDisk& child, const std::vector<TriedPlace>& tried);
std::string DescribeLinkage(const ChainDisk& parent, const ChainDisk& child, const std::vector<std::string>& linkages,
                            const std::optional<vhdx_inspect::Guid>& found);
std::string DescribeSectorSize(const ChainDisk& parent, const ChainDisk& child, std::uint32_t parentSize,
                               std::uint32_t childSize);
std::string DescribeDiskSize(const ChainDisk& parent, const ChainDisk& child, std::uint64_t parentSize,
                             std::uint64_t childSize);
std::string DescribeDamaged(const ChainDisk& parent, vhdx_inspect::Verdict verdict,
                            const std::optional<vhdx_inspect::Check>& failure);
std::string DescribeLoop(const ChainDisk& child, const std::string& path, const ChainDisk& first);
std::string DescribeDepth(const ChainDisk& last, std::size_t limit);

}  // namespace vhdx_inspect::detail::inspect
