/*
 * Builds the JSON program's fixture table. Each fixture pairs a file name and a writer for its
 * image with the verdict, failure check, GPT findings and warnings the program's JSON object for
 * that image must give. The helpers below each change one field of a default ImageDescription, and
 * Image turns a description plus an optional damage step into a writer that builds, damages, then
 * writes the image. WriteCorpus writes the fixtures and the hostile corpus into two subfolders.
 * WriteChainFolder separately writes a base disk, identical children that name it, and an orphan.
 */
#include "json_corpus.h"

#include <fstream>
#include <limits>

#include "hostile/hostile_corpus.h"
#include "support/log_entries.h"
#include "support/plugin_image.h"

namespace json_test {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// The lambda captures description and damage by copy, so the returned writer outlives this call;
// damage runs after Build, so it edits bytes of a finished image rather than the description.
std::function<void(const fs::path&)> Image(ImageDescription description,
                                           std::function<void(PluginImage&)> damage = {}) {
  return [=](const fs::path& path) {
    PluginImage image = PluginImage::Build(description);
    if (damage) damage(image);
    image.WriteTo(path.string());
  };
}

ImageDescription WithCreator(std::u16string creator) {
  ImageDescription d;
  d.creator = std::move(creator);
  return d;
}

ImageDescription WithSignature(std::string signature) {
  ImageDescription d;
  d.signature = std::move(signature);
  return d;
}

// The sample with the basic data partition named `name` in both tables.
ImageDescription WithDataPartitionName(std::u16string name) {
  ImageDescription d;
  // The partitions are the standard set for this description's own sector and disk sizes, so the
  // data partition's name is the only thing that differs from the default image.
  std::vector<GptPartition> partitions = StandardPartitions(d.logicalSectorSize, d.virtualDiskSize);
  partitions.back().name = std::move(name);
  d.partitions = partitions;
  return d;
}

ImageDescription WithSequenceNumber(std::uint64_t number) {
  ImageDescription d;
  d.header2SequenceNumber = number;
  return d;
}

ImageDescription WithPluginVirtualDiskSize(std::int64_t size) {
  ImageDescription d;
  d.nVirtualDiskSize = size;
  return d;
}

ImageDescription WithLogGuid() {
  ImageDescription d;
  d.logGuid = GuidFromString("0D6E5B1A-2C3F-4A87-9B10-6E2F4C8D1A35");
  return d;
}

// One log entry with one write, a sequence of its own: a replay is pending.
void PutOneLogEntry(PluginImage& image) {
  LogEntry entry;
  entry.sequence = 1;
  // Both offsets sit at the file's end, and the single write lands in the last 4,096 bytes: with a
  // layout fileSize F, the write is at F - 4096.
  entry.flushedFileOffset = image.layout().fileSize;
  entry.lastFileOffset = image.layout().fileSize;
  entry.writes = {{image.layout().fileSize - 4096, 0x5A}};
  PutLogEntries(image, 0, {entry});
}

void Truncated(const fs::path& path) {
  // Only 1,000 bytes of text are written, which the fixture expects to be reported as
  // header_section.short.
  std::ofstream file(path, std::ios::binary);
  file << std::string(1000, 'v');
}

}  // namespace

const std::vector<Fixture>& Fixtures() {
  // Built once, on the first call. Offset 16 of a GPT header is its header CRC32 field, so the two
  // damage steps break only that one table's CRC. A fixture with an empty writer, such as
  // missing.vhdx, is never written, so its file never exists.
  static const std::vector<Fixture> fixtures = {
      {"sound.vhdx", Image({}), "sound", "", {}, {}},
      {"missing.vhdx", {}, "unreadable", "image.open", {}, {}},
      {"truncated.vhdx", Truncated, "corrupt", "header_section.short", {}, {}},
      {"signature-other.vhdx", Image(WithSignature("vhdxfilz")), "corrupt", "file_identifier.signature", {}, {}},
      {"creator-other.vhdx", Image(WithCreator(u"Someone Else 2.0")), "not_plugin", "file_identifier.creator", {}, {}},
      {"backup-gpt-header-crc.vhdx",
       Image({}, [](PluginImage& image) { image.Put32(image.layout().backupGptHeader + 16, 0x12345678); }),
       "gpt_mismatch",
       "",
       {{"gpt.header_crc", "backup"}},
       {}},
      {"primary-gpt-header-crc.vhdx",
       Image({}, [](PluginImage& image) { image.Put32(image.layout().primaryGptHeader + 16, 0x9abcdef0); }),
       "gpt_mismatch",
       "",
       {{"gpt.header_crc", "primary"}},
       {}},
      // A sequence number above 2^53, which a double would round.
      {"sequence-number-max.vhdx",
       Image(WithSequenceNumber(std::numeric_limits<std::uint64_t>::max())),
       "sound",
       "",
       {},
       {}},
      // nVirtualDiskSize + nMbrGptSize, even rounded up to a whole MiB, is
      // 1 MiB short of the virtual disk size.
      {"plugin-virtual-size-other.vhdx",
       Image(WithPluginVirtualDiskSize(0x3fe00000)),
       "sound",
       "",
       {},
       {{"metadata.virtual_disk_size", std::nullopt}}},
      {"log-guid.vhdx", Image(WithLogGuid(), PutOneLogEntry), "sound", "", {}, {{"header.log_guid", std::nullopt}}},
      // LogGuid set over a log without a valid entry: no state to replay to.
      {"log-no-sequence.vhdx",
       Image(WithLogGuid()),
       "corrupt",
       "log.no_valid_sequence",
       {},
       {{"header.log_guid", std::nullopt}}},
      {"partition-name-other.vhdx",
       Image(WithDataPartitionName(u"Scratch")),
       "sound",
       "",
       {},
       {{"gpt.partition_name", "primary"}, {"gpt.partition_name", "backup"}}},
      // A lone surrogate after the expected name: U+FFFD in the object.
      {"partition-name-lone-surrogate.vhdx",
       Image(WithDataPartitionName(std::u16string(u"Basic data partition") + char16_t{0xD800})),
       "sound",
       "",
       {},
       {}},
  };
  return fixtures;
}

void WriteFixtures(const fs::path& directory) {
  for (const Fixture& fixture : Fixtures()) {
    // Fixtures without a writer are skipped here.
    if (fixture.write) fixture.write(directory / fixture.name);
  }
}

void WriteCorpus(const fs::path& directory) {
  // Both subfolders are created first, because the writers open their files directly and do not
  // create folders.
  fs::create_directories(directory / "fixtures");
  fs::create_directories(directory / "hostile");
  WriteFixtures(directory / "fixtures");
  hostile::WriteCorpus(directory / "hostile");
}

void WriteChainFolder(const fs::path& directory, int children) {
  const auto disk = [](std::uint8_t id, const char16_t* parent) {
    testsupport::ImageDescription d;
    d.pluginItem = false;
    d.creator = u"Chain";
    d.virtualDiskSize = 8 * testsupport::kMiB;
    d.blockSize = 1 * testsupport::kMiB;
    d.dataWriteGuid = testsupport::GuidFromString("0a0b0c0d-0000-4000-8000-000000000000");
    // The last GUID byte is set to the disk's id, so every disk differs; the base, id 0, keeps
    // exactly the GUID that the children's parent_linkage names.
    d.dataWriteGuid.bytes[15] = id;
    if (parent != nullptr) {
      d.fileParametersFlags = testsupport::kHasParent;
      d.parentLocator = testsupport::ParentLocator{};
      d.parentLocator->entries = {{u"parent_linkage", u"{0a0b0c0d-0000-4000-8000-000000000000}"},
                                  {u"relative_path", parent}};
    }
    return testsupport::PluginImage::Build(d);
  };
  fs::create_directories(directory);
  disk(0, nullptr).WriteTo((directory / "base.vhdx").string());
  // The child is built once and written once per name, so all children are byte-identical copies.
  const testsupport::PluginImage child = disk(1, u".\\base.vhdx");
  for (int n = 1; n <= children; ++n) {
    // Names below 10 get a leading zero: n = 3 gives child-03.vhdx, and n = 12 gives
    // child-12.vhdx.
    const std::string name = std::string("child-") + (n < 10 ? "0" : "") + std::to_string(n) + ".vhdx";
    child.WriteTo((directory / name).string());
  }
  // The orphan's relative path points into a gone folder that this function never creates.
  disk(2, u"..\\gone\\lost.vhdx").WriteTo((directory / "orphan.vhdx").string());
}

}  // namespace json_test
