// The VHDX metadata table and the plugin metadata item with its volume records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/little_endian.h"
#include "vhdx_inspect/check.h"

namespace vhdx_inspect::detail::vhdx {

using encoding::Guid;
using encoding::le_i64;
using encoding::le_u16;
using encoding::le_u32;
using encoding::le_u64;

inline constexpr std::uint32_t kMetadataRegionReadSize = 2097152;
inline constexpr std::uint32_t kRequiredBlockSize = 33554432;

struct METADATA_TABLE_HEADER {
  std::array<std::uint8_t, 8> Signature;
  le_u16 Reserved;
  le_u16 EntryCount;
  std::array<std::uint8_t, 20> Reserved2;
};
static_assert(sizeof(METADATA_TABLE_HEADER) == 32);
static_assert(offsetof(METADATA_TABLE_HEADER, EntryCount) == 10);

struct METADATA_TABLE_ENTRY {
  Guid ItemId;
  le_u32 Offset;
  le_u32 Length;
  le_u32 Flags;
  le_u32 Reserved;
};
static_assert(sizeof(METADATA_TABLE_ENTRY) == 32);
static_assert(offsetof(METADATA_TABLE_ENTRY, Offset) == 16);
static_assert(offsetof(METADATA_TABLE_ENTRY, Length) == 20);

// The table header followed by the six entries this reader expects.
struct METADATA_TABLE {
  METADATA_TABLE_HEADER Header;
  METADATA_TABLE_ENTRY Entries[6];
};
static_assert(sizeof(METADATA_TABLE) == 224);

// An item taken by its position in the table, with the check that refuses
// an offset that would reach past the region buffer.
struct MetadataItem {
  std::size_t entry;
  vhdx_inspect::Check offsetCheck;
};
inline constexpr MetadataItem kFileParametersEntry{0, vhdx_inspect::Check::kFileParametersOffset};
inline constexpr MetadataItem kVirtualDiskSizeEntry{1, vhdx_inspect::Check::kVirtualDiskSizeOffset};
inline constexpr MetadataItem kLogicalSectorSizeEntry{2, vhdx_inspect::Check::kLogicalSectorSizeOffset};
inline constexpr MetadataItem kPhysicalSectorSizeEntry{3, vhdx_inspect::Check::kPhysicalSectorSizeOffset};
inline constexpr MetadataItem kPluginMetadataEntry{5, vhdx_inspect::Check::kPluginMetadataOffset};

inline constexpr std::array<std::uint8_t, 8> kMetadataTableSignature{'m', 'e', 't', 'a', 'd', 'a', 't', 'a'};

inline constexpr Guid PluginMetadataGuid{
    {0x62, 0x58, 0xF2, 0xE5, 0x33, 0x23, 0xFD, 0x4B, 0x99, 0xE7, 0x4B, 0xE0, 0x54, 0x1E, 0xAF, 0x16}};
// The plugin item's name in the facts of a VHDX.
inline constexpr std::string_view kPluginItemName = "plugin";

// The standard items of the format, each named by its place in
// kStandardItems.
enum class StandardItem {
  kFileParameters,
  kVirtualDiskSize,
  kPage83Data,
  kLogicalSectorSize,
  kPhysicalSectorSize,
  kParentLocator,
};

// A standard item's GUID as stored, the least length its value needs (0:
// any), whether every VHDX has it, and its name in the facts of a VHDX.
struct StandardItemRule {
  StandardItem item;
  Guid guid;
  std::uint32_t size;
  bool required;
  std::string_view name;
};
inline constexpr std::array<StandardItemRule, 6> kStandardItems{{
    {StandardItem::kFileParameters,
     {{0x37, 0x67, 0xA1, 0xCA, 0x36, 0xFA, 0x43, 0x4D, 0xB3, 0xB6, 0x33, 0xF0, 0xAA, 0x44, 0xE7, 0x6B}},
     8,
     true,
     "file_parameters"},
    {StandardItem::kVirtualDiskSize,
     {{0x24, 0x42, 0xA5, 0x2F, 0x1B, 0xCD, 0x76, 0x48, 0xB2, 0x11, 0x5D, 0xBE, 0xD8, 0x3B, 0xF4, 0xB8}},
     8,
     true,
     "virtual_disk_size"},
    {StandardItem::kPage83Data,
     {{0xAB, 0x12, 0xCA, 0xBE, 0xE6, 0xB2, 0x23, 0x45, 0x93, 0xEF, 0xC3, 0x09, 0xE0, 0x00, 0xC7, 0x46}},
     16,
     true,
     "page_83_data"},
    {StandardItem::kLogicalSectorSize,
     {{0x1D, 0xBF, 0x41, 0x81, 0x6F, 0xA9, 0x09, 0x47, 0xBA, 0x47, 0xF2, 0x33, 0xA8, 0xFA, 0xAB, 0x5F}},
     4,
     true,
     "logical_sector_size"},
    {StandardItem::kPhysicalSectorSize,
     {{0xC7, 0x48, 0xA3, 0xCD, 0x5D, 0x44, 0x71, 0x44, 0x9C, 0xC9, 0xE9, 0x88, 0x52, 0x51, 0xC5, 0x56}},
     4,
     true,
     "physical_sector_size"},
    {StandardItem::kParentLocator,
     {{0x2D, 0x5F, 0xD3, 0xA8, 0x0B, 0xB3, 0x4D, 0x45, 0xAB, 0xF7, 0xD3, 0xD8, 0x48, 0x34, 0xAB, 0x0C}},
     0,
     false,
     "parent_locator"},
}};

// A metadata table entry's flags.
inline constexpr std::uint32_t kItemIsUser = 1;
inline constexpr std::uint32_t kItemIsVirtualDisk = 2;
inline constexpr std::uint32_t kItemIsRequired = 4;
// The file parameters' flags: LeaveBlocksAllocated and HasParent; the
// others are reserved.
inline constexpr std::uint32_t kFileParametersLeaveBlocksAllocated = 1;
inline constexpr std::uint32_t kFileParametersHasParent = 2;
inline constexpr std::uint32_t kFileParametersKnownFlags = 3;

// The parent locator item: its header, then KeyValueCount entries, each
// placing a key and its value (UTF-16LE text) by their offsets from the
// item's start.
struct PARENT_LOCATOR_HEADER {
  Guid LocatorType;
  le_u16 Reserved;
  le_u16 KeyValueCount;
};
static_assert(sizeof(PARENT_LOCATOR_HEADER) == 20);
static_assert(offsetof(PARENT_LOCATOR_HEADER, KeyValueCount) == 18);

struct PARENT_LOCATOR_ENTRY {
  le_u32 KeyOffset;
  le_u32 ValueOffset;
  le_u16 KeyLength;
  le_u16 ValueLength;
};
static_assert(sizeof(PARENT_LOCATOR_ENTRY) == 12);
static_assert(offsetof(PARENT_LOCATOR_ENTRY, ValueOffset) == 4);
static_assert(offsetof(PARENT_LOCATOR_ENTRY, KeyLength) == 8);
static_assert(offsetof(PARENT_LOCATOR_ENTRY, ValueLength) == 10);

// The type of a VHDX parent's locator, B04AEFB7-D19E-4A81-B789-25B8E9445913.
inline constexpr Guid kVhdxParentLocatorType{
    {0xB7, 0xEF, 0x4A, 0xB0, 0x9E, 0xD1, 0x81, 0x4A, 0xB7, 0x89, 0x25, 0xB8, 0xE9, 0x44, 0x59, 0x13}};

// The keys whose value names the parent a differencing disk was made from
// (the second one optional), as braced GUIDs.
inline constexpr std::string_view kParentLinkageKey = "parent_linkage";
inline constexpr std::string_view kParentLinkage2Key = "parent_linkage2";

struct PLUGIN_METADATA_ENTRY {
  le_u32 cbSize;
  le_u32 cbMetaDataOffset;
};
static_assert(sizeof(PLUGIN_METADATA_ENTRY) == 8);
static_assert(offsetof(PLUGIN_METADATA_ENTRY, cbMetaDataOffset) == 4);

inline constexpr std::size_t kMaxVolumes = 16;

// The fields of the plugin item's header that are read; its size total counts
// the header as kPluginHeaderSize bytes.
struct PLUGIN_VHDX_METADATA {
  le_u32 Revision;
  std::array<std::uint8_t, 4> Unused;
  le_i64 nVirtualDiskSize;
  le_i64 nMbrGptSize;
  le_i64 nGptTrailerLength;
  le_i64 nGptTrailerDiskOffset;
  PLUGIN_METADATA_ENTRY MetaData[kMaxVolumes];
  le_u32 cbMaxMetaData;
  le_u32 cbTotalMetaData;
};
static_assert(sizeof(PLUGIN_VHDX_METADATA) == 176);
static_assert(offsetof(PLUGIN_VHDX_METADATA, nVirtualDiskSize) == 8);
static_assert(offsetof(PLUGIN_VHDX_METADATA, nMbrGptSize) == 16);
static_assert(offsetof(PLUGIN_VHDX_METADATA, nGptTrailerLength) == 24);
static_assert(offsetof(PLUGIN_VHDX_METADATA, nGptTrailerDiskOffset) == 32);
static_assert(offsetof(PLUGIN_VHDX_METADATA, MetaData) == 40);
static_assert(offsetof(PLUGIN_VHDX_METADATA, cbMaxMetaData) == 168);
static_assert(offsetof(PLUGIN_VHDX_METADATA, cbTotalMetaData) == 172);

inline constexpr std::uint32_t kPluginHeaderSize = 4096;

// The fixed part of a volume record; ImageFileList follows it.
struct VOLUME_PLUGIN_METADATA {
  le_u32 MySize;
  std::array<std::uint8_t, 12> Unused1;
  le_i64 nVolumeSize;
  std::array<std::uint8_t, 8> Unused2;
  le_u32 cbPasswordOffset;
  le_u16 cbPassword;
  std::array<std::uint8_t, 28> Unused3;
};
static_assert(sizeof(VOLUME_PLUGIN_METADATA) == 66);
static_assert(offsetof(VOLUME_PLUGIN_METADATA, nVolumeSize) == 16);
static_assert(offsetof(VOLUME_PLUGIN_METADATA, cbPasswordOffset) == 32);
static_assert(offsetof(VOLUME_PLUGIN_METADATA, cbPassword) == 36);

inline constexpr std::size_t kImageFileListOffset = sizeof(VOLUME_PLUGIN_METADATA);

}  // namespace vhdx_inspect::detail::vhdx
