// What every VHDX states about itself, whoever wrote it: the kind of disk,
// its sizes and identifiers, its regions and metadata items, and a
// differencing disk's parent locator. The structure pass gathers these from
// what it checks; a value the format does not allow is absent here, and the
// pass's findings say why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vhdx_inspect/records.h"

namespace vhdx_inspect {

// From the file parameters: HasParent makes a differencing disk,
// LeaveBlocksAllocated a fixed one; any other is dynamic.
enum class DiskType {
  kFixed,
  kDynamic,
  kDifferencing,
};

// "fixed", "dynamic" or "differencing".
const char* DiskTypeName(DiskType type);

// One entry of the region table copy a reader goes by, in table order.
struct RegionRecord {
  Guid guid;
  // "bat" or "metadata"; absent for a region the format does not name.
  std::optional<std::string> name;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  bool required = false;

  friend bool operator==(const RegionRecord&, const RegionRecord&) = default;
};

// One entry of the metadata table, in table order.
struct MetadataItemRecord {
  Guid guid;
  // The standard items' names ("file_parameters", "virtual_disk_size",
  // "page_83_data", "logical_sector_size", "physical_sector_size",
  // "parent_locator") and the plugin item's ("plugin"); absent for any
  // other item.
  std::optional<std::string> name;
  // From the metadata region's start.
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool is_user = false;
  bool is_virtual_disk = false;
  bool is_required = false;

  friend bool operator==(const MetadataItemRecord&, const MetadataItemRecord&) = default;
};

// One key-value pair of a parent locator, as UTF-8 (a lone surrogate
// becomes U+FFFD).
struct ParentLocatorEntryRecord {
  std::string key;
  std::string value;

  friend bool operator==(const ParentLocatorEntryRecord&, const ParentLocatorEntryRecord&) = default;
};

// A differencing disk's parent locator: its type, and the pairs whose key
// and value lie inside the item, in the order stored.
struct ParentLocatorRecord {
  Guid type;
  std::vector<ParentLocatorEntryRecord> entries;

  friend bool operator==(const ParentLocatorRecord&, const ParentLocatorRecord&) = default;
};

struct VhdxRecord {
  std::optional<DiskType> type;
  std::optional<std::uint64_t> virtual_size;
  std::optional<std::uint32_t> block_size;
  std::optional<std::uint32_t> logical_sector_size;
  std::optional<std::uint32_t> physical_sector_size;
  // The Page 83 data item's identifier.
  std::optional<Guid> disk_id;
  // The current header's; absent when neither header copy is valid.
  std::optional<Guid> data_write_guid;
  std::optional<Guid> file_write_guid;
  // The file identifier's creator text, up to its first zero code unit.
  std::string creator;
  std::vector<RegionRecord> regions;
  std::vector<MetadataItemRecord> metadata_items;
  // Present when the metadata table lists a parent locator item that lies
  // where it may.
  std::optional<ParentLocatorRecord> parent_locator;

  friend bool operator==(const VhdxRecord&, const VhdxRecord&) = default;
};

}  // namespace vhdx_inspect
