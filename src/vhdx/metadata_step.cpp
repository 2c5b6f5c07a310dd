/*
 * Checks a VHDX metadata region. It reads the table header and entries through a RegionWindow,
 * records every entry as a MetadataItemRecord, checks placement, duplicates and required items,
 * then reads and checks each usable standard item's value. CheckMetadataItems drives this order.
 * Reads wraps every region read, so the first failed read ends the step. LocateItems yields
 * StandardEntries, and the value loop walks them in kValueReads order, storing results in
 * MetadataFacts. One OncePerCheck is shared by LocateItems, CheckRequiredItems and
 * CheckSectorSize, so each check it guards is reported at most once per call.
 */
#include "vhdx/metadata_step.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "encoding/little_endian.h"
#include "vhdx/metadata_records.h"
#include "vhdx/parent_locator.h"

namespace vhdx_inspect::detail::vhdx {
namespace {

using encoding::LoadRecord;
using encoding::RangeFits;
using vhdx_inspect::Check;
using vhdx_inspect::Severity;

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kKiB64 = 65536;
// A 32-byte header plus 2047 entries of 32 bytes fills exactly 65536 bytes, the same bound below
// which LocateItems refuses item offsets.
constexpr std::uint32_t kMaxTableEntries = 2047;
constexpr std::uint64_t kMaxVirtualDiskSize = std::uint64_t{64} << 40;

// For each standard item, the table entry that holds it usably (the first
// that lists it, placed inside the region and long enough for its value).
using StandardEntries = std::array<std::optional<std::uint32_t>, kStandardItems.size()>;

// The standard items whose values are checked, in the order they are read,
// with the bytes each reads (0: the whole item). The parent locator comes
// after the file parameters, which say whether the disk has a parent.
struct ValueRead {
  StandardItem item;
  std::uint64_t width;
};
// Logical sector size is read before virtual disk size, because CheckVirtualDiskSize tests
// alignment against the logical size stored just before it.
constexpr ValueRead kValueReads[] = {
    {StandardItem::kFileParameters, 8},  {StandardItem::kLogicalSectorSize, 4}, {StandardItem::kPhysicalSectorSize, 4},
    {StandardItem::kVirtualDiskSize, 8}, {StandardItem::kPage83Data, 16},       {StandardItem::kParentLocator, 0},
};

// The region's reads: the first that fails ends the step, and is a finding
// where the window is the pass's own.
class Reads {
 public:
  // Holds references, so the window and the facts vector must outlive it; ownAt is set only when
  // findings may be tied to absolute file offsets.
  Reads(RegionWindow& region, std::optional<std::uint64_t> ownAt, std::vector<StructureFact>& facts)
      : region_(region), ownAt_(ownAt), facts_(facts) {}

  // False when the read failed.
  bool Fetch(Extent extent, std::span<std::byte>& bytes) { return Took(region_.Fetch(extent, bytes), extent.offset); }
  // The loaded record can still be empty after a successful read, so callers test both the return
  // value and the record, as ReadTable does.
  template <typename Record>
  bool Load(std::uint64_t offset, std::optional<Record>& record) {
    return Took(LoadFrom(region_, offset, record), offset);
  }
  bool failed() const { return failed_; }

 private:
  // A StageResult is true when it holds a failure. Only seek and read failures of the region
  // become findings, at ownAt plus the relative offset: ownAt 2097152 and offset 64 give 2097216.
  // Any other failure ends the step silently.
  bool Took(const StageResult& result, std::uint64_t offset) {
    if (!result) return true;
    failed_ = true;
    const bool read = result->check == Check::kMetadataRegionRead || result->check == Check::kMetadataRegionSeek;
    if (ownAt_ && read) {
      StructureFact fact = Found(Check::kMetadataRead, Severity::kFailure, {.offset = *ownAt_ + offset});
      fact.status = result->system_status;
      facts_.push_back(std::move(fact));
    }
    return false;
  }

  RegionWindow& region_;
  std::optional<std::uint64_t> ownAt_;
  std::vector<StructureFact>& facts_;
  bool failed_ = false;
};

// User items never match a standard rule, whatever their GUID; an unknown GUID also gives null.
const StandardItemRule* StandardItemOf(const METADATA_TABLE_ENTRY& entry) {
  if ((entry.Flags.value() & kItemIsUser) != 0) return nullptr;
  const auto rule = std::find_if(kStandardItems.begin(), kStandardItems.end(),
                                 [&](const StandardItemRule& r) { return r.guid == entry.ItemId; });
  return rule == kStandardItems.end() ? nullptr : &*rule;
}

// StandardItem's enumerators follow kStandardItems' order, so an item's enum value is its index
// there and in StandardEntries.
std::size_t Slot(StandardItem item) { return static_cast<std::size_t>(item); }

// The table's header and entries, or none when the table is unusable (a
// finding) or a read failed.
std::optional<std::vector<METADATA_TABLE_ENTRY>> ReadTable(Reads& reads, std::uint64_t limit,
                                                           std::vector<StructureFact>& facts) {
  // A limit under 32 bytes cannot hold the header, so this finding carries no counts.
  if (!RangeFits(limit, 0, sizeof(METADATA_TABLE_HEADER))) {
    facts.push_back(Found(Check::kMetadataTable, Severity::kFailure));
    return std::nullopt;
  }
  std::optional<METADATA_TABLE_HEADER> header;
  if (!reads.Load(0, header) || !header) return std::nullopt;
  const std::uint32_t count = header->EntryCount.value();
  const bool signed_ = header->Signature == kMetadataTableSignature;
  // One finding covers a wrong signature, too many entries and entries past the limit, and it
  // always reports count against kMaxTableEntries. With count 10, the entries must fit in bytes 32
  // to 352 of the limit.
  if (!signed_ || count > kMaxTableEntries ||
      !RangeFits(limit, sizeof(METADATA_TABLE_HEADER), std::uint64_t{count} * sizeof(METADATA_TABLE_ENTRY))) {
    StructureFact fact =
        Found(Check::kMetadataTable, Severity::kFailure, {.found = count, .expected = kMaxTableEntries});
    fact.no_signature = !signed_;
    facts.push_back(std::move(fact));
    return std::nullopt;
  }
  std::span<std::byte> bytes;
  // With no entries nothing is fetched, and the empty vector still counts as a readable table. The
  // 32 is sizeof(METADATA_TABLE_ENTRY).
  if (count != 0 && !reads.Fetch({sizeof(METADATA_TABLE_HEADER), std::uint64_t{count} * 32}, bytes))
    return std::nullopt;
  std::vector<METADATA_TABLE_ENTRY> entries(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i] = *LoadRecord<METADATA_TABLE_ENTRY>(std::span<const std::byte>(bytes), std::uint64_t{i} * 32);
  }
  return entries;
}

// Each entry's item and place; the standard items found usable.
StandardEntries LocateItems(const std::vector<METADATA_TABLE_ENTRY>& entries, std::uint64_t limit, OncePerCheck& once,
                            std::vector<StructureFact>& facts) {
  StandardEntries standard;
  struct Placed {
    std::uint64_t offset, length;
    std::uint32_t index;
  };
  std::vector<Placed> placed;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    const METADATA_TABLE_ENTRY& entry = entries[i];
    const std::uint32_t flags = entry.Flags.value();
    const std::uint64_t offset = entry.Offset.value();
    const std::uint64_t length = entry.Length.value();
    // Duplicates must match both GUID and user flag, so a GUID may appear once as a user item and
    // once as a system item. Each entry is compared with all entries before it.
    const bool earlier = std::any_of(entries.begin(), entries.begin() + i, [&](const METADATA_TABLE_ENTRY& e) {
      return e.ItemId == entry.ItemId && (e.Flags.value() & kItemIsUser) == (flags & kItemIsUser);
    });
    if (earlier && once.First(Check::kMetadataDuplicateItem)) {
      facts.push_back(Found(Check::kMetadataDuplicateItem, Severity::kFailure, {.index = i}));
    }
    const StandardItemRule* known = StandardItemOf(entry);
    if (known == nullptr && (flags & kItemIsRequired) != 0 && once.First(Check::kMetadataUnknownRequiredItem)) {
      facts.push_back(Found(Check::kMetadataUnknownRequiredItem, Severity::kFailure, {.index = i}));
    }
    // A zero-length entry is placed only at offset 0. Any other entry must start at 65536 or
    // later, be at most 1 MiB long, and end within the limit. For example, offset 65536 with
    // length 8 passes, but offset 4096 fails.
    const bool badPlace =
        length == 0 ? offset != 0 : (offset < kKiB64 || length > kMiB || !RangeFits(limit, offset, length));
    // Parent locator's minimum size is 0, so it is never too short.
    const bool tooShort = known != nullptr && known->size != 0 && length < known->size;
    if ((badPlace || tooShort) && once.First(Check::kMetadataItemPlace)) {
      StructureFact fact = Found(Check::kMetadataItemPlace, Severity::kFailure, {.index = i, .found = Signed(offset)});
      if (known != nullptr) fact.item = known->item;
      fact.length = length;
      fact.too_short = tooShort;
      facts.push_back(std::move(fact));
    }
    // User, unknown and duplicate entries all join the overlap check if they are placed and
    // non-empty.
    if (!badPlace && length != 0) placed.push_back({offset, length, i});
    // Only the first listing can be chosen: if it is unusable, a later duplicate is not used
    // instead, and the item counts as missing.
    if (known != nullptr && !earlier && !badPlace && !tooShort) standard[Slot(known->item)] = i;
  }
  // After sorting by offset, an entry overlaps when it starts before the previous one ends. With
  // 65536+8 and 65540, 65540 < 65544 overlaps. The once guard is shared with the placement faults
  // above, so one finding covers both kinds.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
  for (std::size_t k = 1; k < placed.size(); ++k) {
    if (placed[k].offset < placed[k - 1].offset + placed[k - 1].length && once.First(Check::kMetadataItemPlace)) {
      StructureFact fact = Found(Check::kMetadataItemPlace, Severity::kFailure,
                                 {.index = placed[k].index, .found = Signed(placed[k].offset)});
      fact.other_index = placed[k - 1].index;
      facts.push_back(std::move(fact));
    }
  }
  return standard;
}

// Each entry as a fact of the VHDX, named where the format or the plugin
// names its item.
std::vector<vhdx_inspect::MetadataItemRecord> ItemRecords(const std::vector<METADATA_TABLE_ENTRY>& entries) {
  // Every entry is recorded, however badly placed. The plugin item is named by its GUID alone,
  // whatever its user flag.
  std::vector<vhdx_inspect::MetadataItemRecord> items;
  items.reserve(entries.size());
  for (const METADATA_TABLE_ENTRY& entry : entries) {
    vhdx_inspect::MetadataItemRecord& item = items.emplace_back();
    item.guid = vhdx_inspect::Guid{entry.ItemId.bytes};
    if (const StandardItemRule* rule = StandardItemOf(entry)) {
      item.name = std::string(rule->name);
    } else if (entry.ItemId == PluginMetadataGuid) {
      item.name = std::string(kPluginItemName);
    }
    item.offset = entry.Offset.value();
    item.length = entry.Length.value();
    const std::uint32_t flags = entry.Flags.value();
    item.is_user = (flags & kItemIsUser) != 0;
    item.is_virtual_disk = (flags & kItemIsVirtualDisk) != 0;
    item.is_required = (flags & kItemIsRequired) != 0;
  }
  return items;
}

// A required item with no usable entry counts as missing even if it is listed, misplaced or too
// short. Because of the once guard, only the first such item in kStandardItems order is reported.
void CheckRequiredItems(const StandardEntries& standard, OncePerCheck& once, std::vector<StructureFact>& facts) {
  for (const StandardItemRule& rule : kStandardItems) {
    if (!rule.required || standard[Slot(rule.item)]) continue;
    if (!once.First(Check::kMetadataMissingItem)) continue;
    StructureFact fact = Found(Check::kMetadataMissingItem, Severity::kFailure);
    fact.item = rule.item;
    facts.push_back(std::move(fact));
  }
}

// The span must hold offset plus 4 bytes; the fetch widths in kValueReads provide that.
std::uint32_t U32At(std::span<const std::byte> value, std::uint64_t offset = 0) {
  return LoadRecord<encoding::le_u32>(value, offset)->value();
}

// The block size and the flags.
void CheckFileParameters(std::span<const std::byte> value, MetadataFacts& facts, std::vector<StructureFact>& found) {
  const std::uint32_t blockSize = U32At(value);
  const std::uint32_t flags = U32At(value, 4);
  facts.hasParent = (flags & kFileParametersHasParent) != 0;
  // The block size must be a power of two from 1 MiB to 256 MiB. x & (x-1) clears the lowest set
  // bit, so it is zero only for a power of two: 3145728 & 3145727 is non-zero. Zero fails the
  // lower bound. On a fault, blockSize stays unset.
  if (blockSize < kMiB || blockSize > 256 * kMiB || (blockSize & (blockSize - 1)) != 0) {
    found.push_back(Found(Check::kMetadataBlockSize, Severity::kFailure, {.found = blockSize, .expected = kMiB}));
  } else {
    facts.blockSize = blockSize;
  }
  // hasParent is already set even when reserved bits make the type unknown. HasParent outranks
  // LeaveBlocksAllocated, so flags 3 give a differencing disk.
  if ((flags & ~kFileParametersKnownFlags) != 0) {
    found.push_back(Found(Check::kMetadataFlags, Severity::kFailure, {.found = flags}));
  } else if (facts.hasParent) {
    facts.type = vhdx_inspect::DiskType::kDifferencing;
  } else {
    facts.type = (flags & kFileParametersLeaveBlocksAllocated) != 0 ? vhdx_inspect::DiskType::kFixed
                                                                    : vhdx_inspect::DiskType::kDynamic;
  }
}

// The logical or the physical sector size; only the first wrong one is
// reported.
void CheckSectorSize(StandardItem item, std::span<const std::byte> value, OncePerCheck& once, MetadataFacts& facts,
                     std::vector<StructureFact>& found) {
  const std::uint32_t size = U32At(value);
  // Shared once guard: if the logical size is wrong, a wrong physical size is neither reported nor
  // stored.
  if (size != 512 && size != 4096) {
    if (!once.First(Check::kMetadataSectorSize)) return;
    StructureFact fact = Found(Check::kMetadataSectorSize, Severity::kFailure, {.found = size});
    fact.item = item;
    found.push_back(std::move(fact));
  } else if (item == StandardItem::kLogicalSectorSize) {
    facts.logicalSectorSize = size;
  } else {
    facts.physicalSectorSize = size;
  }
}

// A multiple of the logical sector size (where that is known), at most
// 64 TiB.
void CheckVirtualDiskSize(std::span<const std::byte> value, MetadataFacts& facts, std::vector<StructureFact>& found) {
  const std::uint64_t size = LoadRecord<encoding::le_u64>(value)->value();
  // When the logical size is unknown, only the upper bound is checked. With 512-byte sectors, a
  // size of 1000 leaves 488 and is refused.
  const bool aligned = !facts.logicalSectorSize || size % *facts.logicalSectorSize == 0;
  if (!aligned || size > kMaxVirtualDiskSize) {
    found.push_back(Found(Check::kMetadataDiskSize, Severity::kFailure,
                          {.found = Signed(size), .expected = Signed(kMaxVirtualDiskSize)}));
  } else {
    facts.virtualDiskSize = size;
  }
}

// Page 83 Data may hold any 16 bytes: the disk's identifier.
void TakePage83Data(std::span<const std::byte> value, MetadataFacts& facts) {
  facts.diskId = vhdx_inspect::Guid{LoadRecord<Guid>(value)->bytes};
}

// Any VHDX may carry a parent locator; only a disk with a parent goes by it,
// so only there is a fault in it a finding.
void CheckParentLocatorItem(std::span<const std::byte> value, MetadataFacts& facts, std::vector<StructureFact>& found) {
  // Locator findings go to a private vector, and the parsed locator is kept even when the disk has
  // no parent.
  std::vector<StructureFact> locator;
  facts.parentLocator = CheckParentLocator(value, locator);
  if (!facts.hasParent) return;
  for (StructureFact& fact : locator) found.push_back(std::move(fact));
}

void CheckItemValue(StandardItem item, std::span<const std::byte> value, OncePerCheck& once, MetadataFacts& facts,
                    std::vector<StructureFact>& found) {
  switch (item) {
    case StandardItem::kFileParameters:
      return CheckFileParameters(value, facts, found);
    case StandardItem::kLogicalSectorSize:
    case StandardItem::kPhysicalSectorSize:
      return CheckSectorSize(item, value, once, facts, found);
    case StandardItem::kVirtualDiskSize:
      return CheckVirtualDiskSize(value, facts, found);
    case StandardItem::kPage83Data:
      return TakePage83Data(value, facts);
    case StandardItem::kParentLocator:
      return CheckParentLocatorItem(value, facts, found);
  }
}

}  // namespace

// The step stops at the first failed read, leaving only what was already taken; with no usable
// table, only an empty MetadataFacts is returned.
MetadataFacts CheckMetadataItems(RegionWindow& region, std::uint32_t regionLength, std::optional<std::uint64_t> ownAt,
                                 std::vector<StructureFact>& facts) {
  MetadataFacts taken;
  Reads reads(region, ownAt, facts);
  // Items are bounded by both the region's declared length and the bytes the window actually
  // holds.
  const std::uint64_t limit = std::min<std::uint64_t>(regionLength, region.size());
  const std::optional<std::vector<METADATA_TABLE_ENTRY>> entries = ReadTable(reads, limit, facts);
  if (!entries) return taken;
  taken.items = ItemRecords(*entries);
  OncePerCheck once;
  const StandardEntries standard = LocateItems(*entries, limit, once, facts);
  CheckRequiredItems(standard, once, facts);
  for (const ValueRead& read : kValueReads) {
    const std::optional<std::uint32_t> entry = standard[Slot(read.item)];
    if (!entry) continue;
    const METADATA_TABLE_ENTRY& listed = (*entries)[*entry];
    // Only the parent locator reads its full listed length. A usable zero-length locator gives
    // width 0, so no fetch happens and CheckParentLocator receives an empty span.
    const std::uint64_t width = read.width != 0 ? read.width : listed.Length.value();
    std::span<std::byte> value;
    // A failed value read skips every later item and the missing-locator check below.
    if (width != 0 && !reads.Fetch({listed.Offset.value(), width}, value)) return taken;
    CheckItemValue(read.item, value, once, taken, facts);
  }
  // A disk with a parent whose locator entry is missing or unusable gets this finding; faults
  // inside a usable locator were reported by CheckParentLocatorItem.
  if (taken.hasParent && !standard[Slot(StandardItem::kParentLocator)]) {
    facts.push_back(Found(Check::kParentLocatorMissing, Severity::kFailure));
  }
  return taken;
}

}  // namespace vhdx_inspect::detail::vhdx
