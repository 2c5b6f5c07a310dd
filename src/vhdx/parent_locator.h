// The parent locator item's value (metadata_records.h): its type, its
// key-value entries and the text they place, and the parent_linkage key a
// differencing disk names its parent by. Nothing outside the item is read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "vhdx/structure_finding.h"
#include "vhdx_inspect/vhdx_record.h"

namespace vhdx_inspect::detail::vhdx {

// `item`: the whole item. Returns its type and the pairs whose key and value
// lie inside it, in the order stored (none when it is too short for its
// header), and adds the findings: each check once, at the first entry that
// fails it. The texts are taken up to the item's length in all; a pair past
// that (entries that place the same bytes over and over) is neither kept
// nor examined.
std::optional<vhdx_inspect::ParentLocatorRecord> CheckParentLocator(std::span<const std::byte> item,
                                                                    std::vector<StructureFact>& found);

}  // namespace vhdx_inspect::detail::vhdx
