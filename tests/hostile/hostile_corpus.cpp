/*
 * Builds a fixed set of hostile inputs for the tool, each a file name ending in .vhdx, a function
 * that creates that path, and the output the tool is expected to give. Most entries start from a
 * default image that PluginImage builds and then overwrite fields, cut the file short or both,
 * through Image and Cut; the rest leave a FIFO, a socket, a symlink, a directory or a moved
 * metadata region at the path. Corpus builds the list once and hands the same vector to every
 * caller. WriteCorpus creates every entry in one directory, and WithPath puts the real path into
 * expected text wherever "{path}" stands.
 */
#include "hostile_corpus.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "e2e/expected_text.h"
#include "support/plugin_image.h"

namespace hostile {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The metadata region as the tool reads it, and where the plugin item of a
// built image lies in it.
constexpr std::uint64_t kMetadataBuffer = 2 * kMiB;
// Offset of the plugin item from the start of the metadata region; volume record offsets in the
// plugin item count from it, so recordAt subtracts it.
constexpr std::uint64_t kPluginItemInRegion = 0x20000;
// Fixed bytes of a volume record before its image file list: a record in the last 66 bytes of the
// buffer leaves the list no byte at all.
constexpr std::uint64_t kVolumeFixedBytes = 66;
// Extremes written into signed 64-bit fields; the report prints them as unsigned hexadecimal, e.g.
// kInt64Min as 0x8000000000000000.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

using Damage = std::function<void(PluginImage&)>;
using CutAt = std::function<std::uint64_t(const Layout&)>;

// Writes the image of `description` changed by `damage`, cut to the length
// that `cutAt` gives when it is set.
std::function<void(const fs::path&)> Image(Damage damage, CutAt cutAt = {}, ImageDescription description = {}) {
  // Captures by value, so the function still holds the description, damage and cut after Image
  // returns. The damage goes between Build and WriteTo, and the cut runs after writing with the
  // built image's layout, so a cut can name a structure's offset such as the data area.
  return [=](const fs::path& path) {
    PluginImage image = PluginImage::Build(description);
    if (damage) damage(image);
    image.WriteTo(path.string());
    if (cutAt) fs::resize_file(path, cutAt(image.layout()));
  };
}

// The undamaged default image, only made shorter.
std::function<void(const fs::path&)> Cut(CutAt cutAt) { return Image({}, std::move(cutAt)); }

CutAt At(std::uint64_t length) {
  return [length](const Layout&) { return length; };
}

// The same line of a stage failure, the whole output.
Expected Fails(const std::string& line) {
  // A stage failure stops the run: the expected output is that one line followed by kException and
  // nothing more.
  Expected e;
  e.whole = line + "\n" + kException;
  return e;
}

// A fault found after the report: the size lines or a positioned read.
Expected FailsAfterReport(const std::string& line, std::vector<std::string> contains = {}) {
  // Only the diagnostic line is pinned; `contains` names report lines that must appear as well.
  Expected e;
  e.diagnostic = line;
  e.contains = std::move(contains);
  return e;
}

Expected Accepted(std::vector<std::string> contains = {}, std::string tail = {}) {
  Expected e;
  e.contains = std::move(contains);
  e.tail = std::move(tail);
  return e;
}

// 1048576 bytes is the 1 MiB header section read first, so a file of n bytes below that reports n
// read, e.g. Attempted(64 * kKiB) for a file that ends after the file identifier.
std::string Attempted(std::uint64_t bytesRead) {
  return "Attemped to read 1048576 bytes, but " + std::to_string(bytesRead) + " were read.";
}

// E.g. SizeLimits("nMbrGptSize", "0xffffffffffffffff", "0x4400") gives
// "PLUGIN_VHDX_METADATA->nMbrGptSize is: 0xffffffffffffffff nMbrGptSize should be between 0x4400
// and 0x4000000".
std::string SizeLimits(const std::string& field, const std::string& value, const std::string& minimum) {
  return "PLUGIN_VHDX_METADATA->" + field + " is: " + value + " " + field + " should be between " + minimum +
         " and 0x4000000";
}

// The checks of a GPT header that is all zeros (read past the end of the
// image), up to its stored checksum.
std::string ZeroHeaderChecks(const std::string& heading) {
  return heading +
         "\n"
         "\tSignature is invalid.  \n"
         "\tRevision is invalid.  \n"
         "\tHeaderSize is invalid.  \n"
         "\tNumberOfPartitionEntries is invalid.  \n"
         "\tSizeOfPartitionEntry is invalid.  \n"
         "\tHeaderCRC32 is invalid.  \n"
         "\t\tHeader value:     0\n";
}

// An all-zero GPT header as the header report prints it.
const std::string kZeroHeaderReport =
    "\nEFI Header \n\n"
    "\tSignature:                  \n"
    "\tRevision:                   0\n"
    "\tHeaderSize:                 0\n"
    "\tHeaderCRC32:                0\n"
    "\tMyLBA:                      0\n"
    "\tAlternateLBA:               0\n"
    "\tFirstUsableLBA:             0\n"
    "\tLastUsableLBA:              0\n"
    "\tPartitionEntryLBA:          0\n"
    "\tNumberOfPartitionEntries:   0\n"
    "\tSizeOfPartitionEntry:       0\n"
    "\tPartitionEntryArrayCRC32:   0\n";

// Both GPTs read as zeros: every header check fails twice, the cross checks
// and the last check compare zeros with zeros.
Expected TablesOfZeros(std::vector<std::string> contains) {
  // Both header reports go in one string, so the primary report must be followed directly by the
  // trailer's, not merely appear somewhere.
  contains.push_back("GPT EFI Header and partition entries\n" + kZeroHeaderReport +
                     "\nGPT trailer partition entries and EFI Header\n" + kZeroHeaderReport);
  contains.push_back(ZeroHeaderChecks("Verifying the EFI header"));
  contains.push_back(ZeroHeaderChecks("\nVerifying the EFI trailer"));
  return Accepted(std::move(contains), "\nVerifying the EFI LBA entries\n\nVerifying the PartitionEntryArrayCRC32\n");
}

// Sound GPTs: the four headings and nothing else.
const std::string kGptsAgree =
    "\nVerifying the EFI header\n\nVerifying the EFI trailer\n\nVerifying the EFI LBA entries\n"
    "\nVerifying the PartitionEntryArrayCRC32\n";

// Volume i claims (i + 1) MiB, so the records differ in size, and each carries the same image file
// name.
std::vector<Volume> Volumes(int count) {
  std::vector<Volume> volumes;
  for (int i = 0; i < count; ++i) {
    volumes.push_back({512, static_cast<std::int64_t>((i + 1) * kMiB), 0, 0, u"D:\\Images\\v.twb"});
  }
  return volumes;
}

// The metadata region moved to `far` in the file, which stays sparse.
void MoveMetadataRegion(const fs::path& path, std::uint64_t far) {
  // The region is viewed from the built image before writing; its first copy stays at its old
  // offset, and only region entry 1 points at `far`.
  PluginImage image = PluginImage::Build(ImageDescription{});
  image.PutInRegionTables(RegionEntry(1, region_entry_field::kFileOffset), far);
  const auto region = image.View(image.layout().metadataRegion, kMetadataBuffer);
  image.WriteTo(path.string());
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  // Seeking past the written end and writing there leaves the gap unwritten, which keeps a far
  // offset such as 3 GiB sparse.
  file.seekp(static_cast<std::streamoff>(far));
  file.write(reinterpret_cast<const char*>(region.data()), static_cast<std::streamsize>(region.size()));
  if (!file) throw std::runtime_error("cannot write the far metadata region of " + path.string());
}

void Symlink(const std::string& target, const fs::path& path) { fs::create_symlink(target, path); }

// Leaves a Unix domain socket at `path`.
void BindSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The limit counts the terminating NUL, which memcpy copies through the +1; a path of sizeof
  // sun_path characters would leave no room for it.
  if (path.string().size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.string().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  if (bound != 0) throw std::runtime_error("cannot bind a socket at " + path.string());
}

std::vector<Entry> MakeCorpus() {
  std::vector<Entry> corpus;
  // Every name gets ".vhdx" appended, including the FIFO, socket, symlink and directory entries,
  // so each is named like an image.
  const auto add = [&corpus](std::string name, std::function<void(const fs::path&)> write, Expected expected) {
    corpus.push_back({std::move(name) + ".vhdx", std::move(write), std::move(expected)});
  };

  // Truncation at each structure boundary. The sample image: 512-byte
  // sectors, two volumes, a GPT trailer at data-area offset 1 MiB.
  add("truncated-to-0-bytes", Cut(At(0)), Fails(Attempted(0)));
  add("truncated-to-1-byte", Cut(At(1)), Fails(Attempted(1)));
  add("truncated-after-the-file-identifier", Cut(At(64 * kKiB)), Fails(Attempted(64 * kKiB)));
  add("truncated-in-header-1", Cut(At(64 * kKiB + 2048)), Fails(Attempted(64 * kKiB + 2048)));
  add("truncated-in-region-table-2", Cut(At(256 * kKiB + 80)), Fails(Attempted(256 * kKiB + 80)));
  // One byte short of 1 MiB still fails the first read; at exactly 1 MiB (next entry) that read
  // succeeds and the failure moves to the metadata table.
  add("truncated-1-byte-short-of-the-header-section", Cut(At(kMiB - 1)), Fails(Attempted(kMiB - 1)));
  add("truncated-after-the-header-section", Cut(At(kMiB)), Fails("Not a valid metadata table header."));
  // Cut 100 bytes into the metadata table, the plugin's entry is missing; cut at +0x10000 the 64
  // KiB table survives and the items past it read as zeros, so the block size check sees 0.
  add("truncated-in-the-metadata-table", Cut([](const Layout& l) { return l.metadataRegion + 100; }),
      Fails("Not a Tolvenar VHDX - the plugin metadata is missing."));
  add("truncated-before-the-metadata-items", Cut([](const Layout& l) { return l.metadataRegion + 0x10000; }),
      Fails("BlockSize is: 0 BlockSize should be 33554432"));
  // Revision and nVirtualDiskSize remain; nMbrGptSize reads as 0, which the
  // virtual size rounds up to, so no warning; cbTotalMetaData reads as 0.
  add("truncated-in-the-plugin-header", Cut([](const Layout& l) { return l.pluginItem + 16; }),
      Fails("table_PLUGIN_VHDX_METADATA->Length is: 5120 PLUGIN_VHDX_METADATA->cbTotalMetaData 0"));
  // The cut lands where the second record begins, so its MySize reads as 0 while the plugin entry
  // still says 512.
  add("truncated-at-the-second-volume-record", Cut([](const Layout& l) { return l.volumeRecords[1]; }),
      Fails("pTwbMetaData->MySize is: 0 entry_PLUGIN_VHDX_METADATA->MetaData[ i ].cbSize is 512"));
  // Cut at the data area, every metadata structure is whole, so both GPTs are reached and read as
  // zeros while the stored GPT header size 0x4400 still prints.
  add("truncated-at-the-data-area", Cut([](const Layout& l) { return l.dataArea; }),
      TablesOfZeros({"GPT Header size:    0x4400\n", "\tDiskSignature:  0\n"}));
  {
    // Only the first entry survives: the primary header reads, its entry array checksum no longer
    // matches, entry 2 is not printed and the trailer is all zeros.
    Expected e =
        Accepted({"GPT EFI Header and partition entries\n\nEFI Header \n\n\tSignature:                  EFI PART\n",
                  "\tGPT Partition Entry 1\n", "Verifying the EFI header\n\tPartitionEntryArrayCRC32 is invalid.  \n",
                  ZeroHeaderChecks("\nVerifying the EFI trailer")});
    e.absent = {"\tGPT Partition Entry 2\n"};
    add("truncated-after-the-first-partition-entry",
        Cut([](const Layout& l) { return l.primaryGptEntries + kGptEntrySize; }), e);
  }
  // The trailer's entries remain but its header is cut away, so the cross check compares MyLBA 1
  // in the header with 0 in the zero trailer.
  add("truncated-before-the-backup-header", Cut([](const Layout& l) { return l.backupGptHeader; }),
      Accepted({"GPT trailer partition entries and EFI Header\n\n\tGPT Partition Entry 1\n",
                ZeroHeaderChecks("\nVerifying the EFI trailer"),
                "\tpEfiHeader->MyLBA is invalid.  \n\t\tHeader value:     0x1\n\t\tTrailer value:    0\n"}));

  // Metadata table offsets at and past the 2 MiB buffer, 32-bit wrap-around.
  const auto itemOffset = [](int item, std::uint32_t offset) -> Damage {
    // Writes the offset field of metadata table entry `item`, which is checked against the
    // buffer's end.
    return [=](PluginImage& i) { i.PutInMetadataRegion(MetadataEntry(item, metadata_entry_field::kOffset), offset); };
  };
  // Each limit is the 2 MiB buffer less the item's size: 2097152 - 4 = 2097148 for a 4-byte item,
  // 2097152 - 8 = 2097144 for the 8-byte virtual disk size, 2097152 - 176 = 2096976 for the plugin
  // header. Offsets near 2^32 print whole, e.g. 0xFFFFFFFD as 4294967293.
  add("file-parameters-offset-wraps-32-bits", Image(itemOffset(kFileParametersItem, 0xFFFFFFFD)),
      Fails("table_FILE_PARAMETERS->Offset is: 4294967293 Offset should be at most 2097148"));
  // 2097152 is the buffer's length, one past its last byte, so an 8-byte item there cannot fit.
  add("virtual-disk-size-offset-at-the-end-of-the-buffer", Image(itemOffset(kVirtualDiskSizeItem, 2097152)),
      Fails("table_VIRTUAL_DISK_SIZE->Offset is: 2097152 Offset should be at most 2097144"));
  add("physical-sector-size-offset-wraps-32-bits", Image(itemOffset(kPhysicalSectorSizeItem, 0xFFFFFFFF)),
      Fails("table_PHYSICAL_SECTOR_SIZE->Offset is: 4294967295 Offset should be at most 2097148"));
  add("plugin-item-offset-wraps-32-bits", Image(itemOffset(kPluginItem, 0xFFFFFFA0)),
      Fails("table_PLUGIN_VHDX_METADATA->Offset is: 4294967200 Offset should be at most 2096976"));
  // The four standard items in the last bytes of the buffer are read there.
  add("standard-items-in-the-last-bytes-of-the-buffer", Image([](PluginImage& i) {
        // The file parameters item sits at the last offset its limit allows, 2097148; the other
        // three sit lower, each wholly inside the buffer.
        const std::uint64_t region = i.layout().metadataRegion;
        const struct {
          int item;
          std::uint64_t at;
          std::uint64_t value;
          int width;
        } items[] = {{kFileParametersItem, kMetadataBuffer - 4, 32 * kMiB, 4},
                     {kVirtualDiskSizeItem, kMetadataBuffer - 16, kGiB, 8},
                     {kLogicalSectorSizeItem, kMetadataBuffer - 20, 512, 4},
                     {kPhysicalSectorSizeItem, kMetadataBuffer - 24, 4096, 4}};
        for (const auto& item : items) {
          i.PutInMetadataRegion(MetadataEntry(item.item, metadata_entry_field::kOffset), item.at);
          if (item.width == 8) {
            i.Put64(region + item.at, item.value);
          } else {
            i.Put32(region + item.at, static_cast<std::uint32_t>(item.value));
          }
        }
      }),
      Accepted({"BlockSize:         0x2000000\nLogicalSectorSize: 0x200\nPhyicalSectorSize: 0x1000\n"
                "VirtualDiskSize:   0x40000000\n"},
               kGptsAgree));
  // The plugin header in the last 176 bytes is read there: zeros, so the
  // virtual size warning (hexadecimal, no prefix) and then the length check.
  add("plugin-item-in-the-last-176-bytes", Image(itemOffset(kPluginItem, 2096976)), [] {
    // 2096976 is the last offset the limit allows, so the 176 bytes there are read and are zeros:
    // nVirtualDiskSize 0 against 0x40000000, then Length 1400 (hexadecimal for the 5120 of the
    // truncation case above) against cbTotalMetaData 0.
    Expected e;
    e.whole =
        "VIRTUAL_DISK_SIZE->VirtualDiskSize is: 40000000 PLUGIN_VHDX_METADATA->nVirtualDiskSize 0\n"
        "table_PLUGIN_VHDX_METADATA->Length is: 1400 PLUGIN_VHDX_METADATA->cbTotalMetaData 0\n" +
        std::string(kException);
    return e;
  }());
  add("plugin-item-length-4-GiB", Image([](PluginImage& i) {
        // Both lengths agree at 0xFFFFFFFF, so the failure is their comparison with the 5120 the
        // message names.
        i.PutInMetadataRegion(MetadataEntry(kPluginItem, metadata_entry_field::kLength), 0xFFFFFFFFu);
        i.PutInPluginItem(plugin_field::kTotalMetaData, 0xFFFFFFFFu);
      }),
      Fails("table_PLUGIN_VHDX_METADATA->Length is: 4294967295 TotalPluginMetadataSize 5120"));
  {
    // 4096 + 0xFFFFF200 wraps to 0x200 in 32 bits, and that is what the item
    // says it holds.
    ImageDescription one;
    // One volume, so the sum in the comment above is the item's whole content.
    one.volumes = Volumes(1);
    add("plugin-total-wraps-32-bits",
        Image(
            [](PluginImage& i) {
              i.PutInPluginItem(PluginEntry(0, plugin_entry_field::kSize), 0xFFFFF200u);
              i.PutInVolume(0, volume_field::kMySize, 0xFFFFF200u);
              i.PutInPluginItem(plugin_field::kTotalMetaData, 0x200);
              i.PutInMetadataRegion(MetadataEntry(kPluginItem, metadata_entry_field::kLength), 0x200);
            },
            {}, one),
        Accepted({"cbTotalMetaData:       0x200\n", "\tcbSize:           0xfffff200\n",
                  "\t\tMySize:           0xfffff200\n"},
                 kGptsAgree));
  }

  // Volume records at the end of the buffer, and a file list without end.
  const auto recordAt = [](std::uint64_t inRegion, std::uint32_t mySize) -> Damage {
    return [=](PluginImage& i) {
      // cbMetaDataOffset counts from the plugin item, so 0x20000 is taken off the offset in the
      // region; only MySize is then written at the record.
      i.PutInPluginItem(PluginEntry(0, plugin_entry_field::kMetaDataOffset),
                        static_cast<std::uint32_t>(inRegion - kPluginItemInRegion));
      i.Put32(i.layout().metadataRegion + inRegion, mySize);
    };
  };
  // In the last 66 bytes the fixed part ends at the buffer's end and the list has no byte for its
  // terminator; two bytes more (next entry) is accepted with cbMetaDataOffset 0x1dffbc, i.e.
  // 2097152 - 68 - 0x20000.
  add("volume-record-in-the-last-66-bytes", Image(recordAt(kMetadataBuffer - kVolumeFixedBytes, 512)),
      Fails("pTwbMetaData->ImageFileList is not terminated inside the metadata region."));
  add("volume-record-in-the-last-68-bytes", Image(recordAt(kMetadataBuffer - kVolumeFixedBytes - 2, 512)),
      Accepted({"=========== Volume 1\n\tcbSize:           0x200\n\tcbMetaDataOffset: 0x1dffbc\n",
                "\t\tMySize:           0x200\n\t\tnVolumeSize:      0\n\t\tcbPassword:       0\n"
                "\t\tcbPasswordOffset: 0\n\t\tcbImageFileList:  0\n"},
               kGptsAgree));
  add("volume-record-offset-wraps-32-bits", Image([](PluginImage& i) {
        // 1966014 in the expected line is 2097152 - 0x20000 - 66, the highest offset where a
        // record's fixed part still fits.
        i.PutInPluginItem(PluginEntry(0, plugin_entry_field::kMetaDataOffset), 0xFFFFFFFFu);
      }),
      Fails("entry_PLUGIN_VHDX_METADATA->MetaData[ i ].cbMetaDataOffset is: 4294967295 Offset should be at most "
            "1966014"));
  add("image-file-list-without-terminator", Image([](PluginImage& i) {
        // Fills from the list's start to the buffer's end with 'A', so no terminator lies anywhere
        // inside the buffer.
        const std::uint64_t list = i.layout().volumeRecords[0] + volume_field::kImageFileListOffset;
        const std::uint64_t end = i.layout().metadataRegion + kMetadataBuffer;
        i.PutBytes(list, std::vector<std::byte>(end - list, std::byte{'A'}));
      }),
      Fails("pTwbMetaData->ImageFileList is not terminated inside the metadata region."));
  {
    ImageDescription sixteen;
    sixteen.volumes = Volumes(16);
    // Sixteen records all used; the absent line makes sure no seventeenth is printed.
    Expected e = Accepted({"=========== Volume 1\n", "=========== Volume 16\n\tcbSize:           0x200\n"}, kGptsAgree);
    e.absent = {"=========== Volume 17"};
    add("sixteen-volumes-all-in-use", Image({}, {}, sixteen), e);
  }

  // 64-bit sums: the data area and positions in it.
  const auto batRegion = [](std::uint64_t offset, std::uint32_t length) -> Damage {
    // Region entry 0 holds the BAT's offset and length, as the BATOffset and BATLength lines show.
    return [=](PluginImage& i) {
      i.PutInRegionTables(RegionEntry(0, region_entry_field::kFileOffset), offset);
      i.PutInRegionTables(RegionEntry(0, region_entry_field::kLength), length);
    };
  };
  // The failure of a positioned read, with the path left as "{path}" for WithPath and the offset
  // in 0x-prefixed hexadecimal.
  const std::string seekFailed = e2e::PositionFailed("{path}", e2e::Base::kHexWithPrefix);
  // 0xFFFFFFFFFFFFF000 + 0x100000 wraps in 64 bits to 0xFF000; the report still prints, and the
  // positioned read then fails.
  add("bat-offset-plus-length-wraps-64-bits", Image(batRegion(0xFFFFFFFFFFFFF000u, 0x100000)),
      FailsAfterReport(seekFailed,
                       {"BATOffset:        0xfffffffffffff000\n", "GPT Trailer offset: 0x100000\nSetFilePointerEx"}));
  // A length of 0xFFFFFFFF from 0x300000 puts the data area about 4 GiB past the image's end, so
  // both GPTs read as zeros.
  add("bat-length-4-GiB-puts-the-data-area-past-the-end", Image(batRegion(0x300000, 0xFFFFFFFFu)),
      TablesOfZeros({"BATLength:        0xffffffff\n"}));
  const auto trailerOffset = [](std::int64_t offset) -> Damage {
    return [=](PluginImage& i) { i.PutInPluginItem(plugin_field::kGptTrailerDiskOffset, offset); };
  };
  // Signed offsets print as unsigned hexadecimal, -1 as 0xffffffffffffffff; each of these three
  // reaches the report before a positioned read fails.
  add("trailer-offset-negative-wraps-64-bits", Image(trailerOffset(-1)),
      FailsAfterReport(seekFailed,
                       {"GPT Trailer offset: 0xffffffffffffffff\n", "GPT EFI Header and partition entries\n"}));
  add("trailer-offset-most-negative", Image(trailerOffset(kInt64Min)),
      FailsAfterReport(seekFailed, {"GPT Trailer offset: 0x8000000000000000\n"}));
  add("trailer-offset-2-63-minus-1", Image(trailerOffset(kInt64Max)),
      FailsAfterReport(seekFailed, {"GPT Trailer offset: 0x7fffffffffffffff\n"}));
  // 1 GiB lies past the end, so the trailer reads as zeros and the run is accepted with trailer
  // findings.
  add("trailer-offset-past-the-end-of-the-file", Image(trailerOffset(static_cast<std::int64_t>(kGiB))),
      Accepted({"GPT Trailer offset: 0x40000000\n",
                "GPT trailer partition entries and EFI Header\n" + kZeroHeaderReport,
                ZeroHeaderChecks("\nVerifying the EFI trailer"),
                "Verifying the PartitionEntryArrayCRC32\n\tpEfiHeader->PartitionEntryArrayCRC32 is invalid.  \n"}));
  // Unlike negative or huge offsets, 0 is refused as a stage failure before any report.
  add("trailer-offset-0", Image(trailerOffset(0)), Fails("table_PLUGIN_VHDX_METADATA->nGptTrailerDiskOffset is: 0"));

  // Sizes of the partition-table area and the trailer: zero, negative, huge.
  const auto areaSize = [](std::int64_t size) -> Damage {
    return [=](PluginImage& i) { i.PutInPluginItem(plugin_field::kMbrGptSize, size); };
  };
  const auto trailerLength = [](std::int64_t length) -> Damage {
    return [=](PluginImage& i) { i.PutInPluginItem(plugin_field::kGptTrailerLength, length); };
  };
  // Negative and huge sizes reach the report and fail the limits check. 0x4400 is 34 sectors of
  // 512 bytes; 0x405c is 16384 bytes of entries plus 92; 0x4000000 is 64 MiB.
  add("partition-area-size-0", Image(areaSize(0)), Fails("table_PLUGIN_VHDX_METADATA->nMbrGptSize is: 0"));
  add("partition-area-size-negative", Image(areaSize(-1)),
      FailsAfterReport(SizeLimits("nMbrGptSize", "0xffffffffffffffff", "0x4400"),
                       {"GPT Header size:    0xffffffffffffffff\n"}));
  add("partition-area-size-2-63-minus-1", Image(areaSize(kInt64Max)),
      FailsAfterReport(SizeLimits("nMbrGptSize", "0x7fffffffffffffff", "0x4400")));
  add("trailer-length-negative", Image(trailerLength(-1)),
      FailsAfterReport(SizeLimits("nGptTrailerLength", "0xffffffffffffffff", "0x405c")));
  add("trailer-length-2-63-minus-1", Image(trailerLength(kInt64Max)),
      FailsAfterReport(SizeLimits("nGptTrailerLength", "0x7fffffffffffffff", "0x405c")));
  {
    // A zero trailer length is taken, and then neither the GPT header size nor the MBR table is
    // printed.
    Expected e = Accepted({"nGptTrailerLength:     0\nnGptTrailerDiskOffset: 0x100000\n"});
    e.absent = {"GPT Header size:", "MBR Table"};
    add("trailer-length-0", Image(trailerLength(0)), e);
  }
  {
    // The largest sizes taken: both buffers of 64 MiB, read past the end of
    // the image, so the rest of each is zeros and the tables print as stored.
    // (nVirtualDiskSize follows, so that there is no virtual size warning.)
    Expected e = Accepted({"GPT Header size:    0x4000000\nGPT Trailer size:   0x4000000\n"}, kGptsAgree);
    // Two buffers of 64 MiB each, recorded as their total.
    e.partitionBuffers = 2 * 64 * kMiB;
    add("partition-area-and-trailer-64-MiB-each", Image([areaSize, trailerLength](PluginImage& i) {
          areaSize(64 * kMiB)(i);
          trailerLength(64 * kMiB)(i);
          i.PutInPluginItem(plugin_field::kVirtualDiskSize, kGiB - 64 * kMiB);
        }),
        e);
  }

  // Where the metadata region lies.
  const auto metadataOffset = [](std::uint64_t offset) -> Damage {
    return [=](PluginImage& i) { i.PutInRegionTables(RegionEntry(1, region_entry_field::kFileOffset), offset); };
  };
  add("metadata-region-past-the-end-of-the-file", Image(metadataOffset(1024 * kGiB)),
      Fails("Not a valid metadata table header."));
  // This positioning failure is expected in decimal, unlike the hexadecimal one after the report.
  add("metadata-region-at-2-63", Image(metadataOffset(0x8000000000000000u)),
      Fails(e2e::PositionFailed("{path}", e2e::Base::kDecimal)));
  add(
      "metadata-region-at-3-GiB-in-a-sparse-file", [](const fs::path& path) { MoveMetadataRegion(path, 3 * kGiB); },
      Accepted({"MetadataOffset:   0xc0000000\n", "=========== Volume 2\n"}, kGptsAgree));

  // Parent locators of a disk with a parent, crafted to make the structure
  // pass read or keep too much: a seventh metadata entry, which the plugin's
  // checks refuse before the pass takes the locator.
  {
    const auto differencing = [](std::vector<std::byte> locator) {
      // Sets the has-parent flag and a parent locator whose raw bytes are taken as given, so the
      // locator can be malformed.
      ImageDescription d;
      d.fileParametersFlags = kHasParent;
      d.parentLocator = ParentLocator{};
      d.parentLocator->rawBytes = std::move(locator);
      return d;
    };
    const auto put = [](std::vector<std::byte>& bytes, Field field, const FieldValue& value) {
      // Encodes `value` at the field's width and copies it to the field's offset in `bytes`.
      const std::vector<std::byte> encoded = value.Encode(field.width);
      std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
    };
    const Expected sevenEntries = Fails("Entry count is: 7 Entry count should be 6.");
    // 65535 entries claimed in an item that holds two.
    std::vector<std::byte> counted = ParentLocatorBytes(ParentLocator{});
    put(counted, parent_locator_field::kKeyValueCount, 0xFFFF);
    add("parent-locator-count-past-the-item", Image({}, {}, differencing(counted)), sevenEntries);
    // Every entry places a key and a value of 16 KiB on the same bytes.
    std::vector<std::byte> overlapping(32 * kKiB - 4, std::byte{0x41});
    put(overlapping, parent_locator_field::kLocatorType, kVhdxParentLocatorType);
    put(overlapping, parent_locator_field::kKeyValueCount, 0xFFFF);
    for (int i = 0; 20 + 12 * (i + 1) <= static_cast<int>(overlapping.size()); ++i) {
      put(overlapping, ParentLocatorEntry(i, parent_locator_entry_field::kKeyOffset), 0);
      put(overlapping, ParentLocatorEntry(i, parent_locator_entry_field::kKeyLength), 16 * kKiB);
      put(overlapping, ParentLocatorEntry(i, parent_locator_entry_field::kValueOffset), 0);
      put(overlapping, ParentLocatorEntry(i, parent_locator_entry_field::kValueLength), 16 * kKiB - 4);
    }
    add("parent-locator-texts-all-on-one-place", Image({}, {}, differencing(overlapping)), sevenEntries);
    // Offsets and lengths at their largest: past any item.
    std::vector<std::byte> far = ParentLocatorBytes(ParentLocator{});
    // Only the first two entries are changed, offsets near 4 GiB with lengths of 0xFFFF.
    for (int i = 0; i < 2; ++i) {
      put(far, ParentLocatorEntry(i, parent_locator_entry_field::kKeyOffset), 0xFFFFFFFFu);
      put(far, ParentLocatorEntry(i, parent_locator_entry_field::kKeyLength), 0xFFFF);
      put(far, ParentLocatorEntry(i, parent_locator_entry_field::kValueOffset), 0xFFFFFFF0u);
      put(far, ParentLocatorEntry(i, parent_locator_entry_field::kValueLength), 0xFFFF);
    }
    add("parent-locator-texts-at-4-GiB", Image({}, {}, differencing(far)), sevenEntries);
  }

  // Paths that are not image files.
  add(
      "fifo",
      [](const fs::path& path) {
        if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
      },
      Fails("CreateFile failed with status 22 for file: {path}"));
  add(
      "socket", [](const fs::path& path) { BindSocket(path); },
      Fails("CreateFile failed with status 6 for file: {path}"));
  add(
      "dev-zero-through-a-symlink", [](const fs::path& path) { Symlink("/dev/zero", path); },
      Fails("CreateFile failed with status 22 for file: {path}"));
  {
    // A directory named like an image, with an image inside it that a
    // directory scan must not reach.
    Expected e = Fails(e2e::OpenFailed(e2e::Failure::kFolder, "{path}"));
    // The flag records that a directory scan leaves this entry out.
    e.skippedByDirectoryScan = true;
    add(
        "directory",
        [](const fs::path& path) {
          fs::create_directory(path);
          PluginImage::Build(ImageDescription{}).WriteTo((path / "inner.vhdx").string());
        },
        e);
  }
  {
    Expected e = Fails("CreateFile failed with status 40 for file: {path}");
    // A link to its own file name resolves to itself; a direct open and a directory scan report
    // the loop in different words.
    e.directoryScanLine = "{path} cannot be examined: Too many levels of symbolic links\n";
    add(
        "symlink-loop", [](const fs::path& path) { Symlink(path.filename().string(), path); }, e);
  }
  add(
      "dangling-symlink", [](const fs::path& path) { Symlink("no-such-image", path); },
      Fails("CreateFile failed with status 2 for file: {path}"));
  return corpus;
}

}  // namespace

const std::vector<Entry>& Corpus() {
  // Built on the first call only; every later call returns the same vector.
  static const std::vector<Entry> corpus = MakeCorpus();
  return corpus;
}

void WriteCorpus(const fs::path& directory) {
  for (const Entry& entry : Corpus()) {
    const fs::path path = directory / entry.name;
    entry.write(path);
    // When the program under test is the Windows one, a path whose file type the predicate calls
    // POSIX-only is removed right after being written.
    if (e2e::WindowsProgramUnderTest() && e2e::IsPosixOnlyFileType(path)) fs::remove(path);
  }
}

std::string WithPath(std::string text, const std::string& path) {
  static const std::string placeholder = "{path}";
  // The search resumes after the inserted path, so a path that itself contains "{path}" is not
  // replaced again. E.g. "x {path} y" with "/t/a.vhdx" becomes "x /t/a.vhdx y".
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + path.size())) {
    text.replace(at, placeholder.size(), path);
  }
  return text;
}

}  // namespace hostile
