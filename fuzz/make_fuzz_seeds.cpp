// Writes the seed corpus of the fuzz target: valid images from the test
// support, in the target's input format (sparse_image.h), one file each.
//
//   make_fuzz_seeds <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/sparse_image.h"
#include "support/log_entries.h"
#include "support/plugin_image.h"

namespace {

using testsupport::ImageDescription;
using testsupport::PluginImage;
using testsupport::Volume;

// Builds the fuzz target's seed corpus. main crosses two logical sector sizes, three volume counts
// and trailer on or off into twelve plugin images, then adds a default image, one with a two-entry
// log, one with present blocks and one with a parent. WriteSeed takes each image, encodes its
// bytes with EncodeSparseImage and writes one file named after its settings. Any exception ends
// the run with status 1, and a wrong argument count gives status 2.
std::vector<Volume> Volumes(int count) {
  std::vector<Volume> volumes;
  for (int i = 0; i < count; ++i) {
    // The name's letter is counted from 'a' by index, so index 0 gives volume-a.twb and index 15
    // gives volume-p.twb.
    std::u16string list = u"D:\\Images\\volume-" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".twb";
    volumes.push_back({512, static_cast<std::int64_t>(16 * testsupport::kMiB), 0, 0, list});
  }
  return volumes;
}

void WriteSeed(const std::filesystem::path& directory, const std::string& name, const PluginImage& image) {
  const std::vector<std::byte> input = fuzz::EncodeSparseImage(image.bytes());
  std::ofstream file(directory / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  // One check after the write covers a failed open as well as a failed write, because the stream
  // stays failed; the exception reaches main's handler.
  if (!file) throw std::runtime_error("cannot write " + (directory / name).string());
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <directory>\n";
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  // Also creates missing parent folders; an existing directory is left as it is.
  std::filesystem::create_directories(directory);
  try {
    for (const std::uint32_t sectorSize : {512u, 4096u}) {
      for (const int volumes : {0, 1, 16}) {
        for (const bool trailer : {true, false}) {
          ImageDescription d;
          d.logicalSectorSize = sectorSize;
          d.volumes = Volumes(volumes);
          d.gptTrailer = trailer;
          // Distinct names keep the twelve seeds from overwriting each other, for example
          // "valid-4096-sectors-16-volumes-no-trailer".
          const std::string name = "valid-" + std::to_string(sectorSize) + "-sectors-" + std::to_string(volumes) +
                                   "-volumes-" + (trailer ? "trailer" : "no-trailer");
          WriteSeed(directory, name, PluginImage::Build(d));
        }
      }
    }
    WriteSeed(directory, "sample", PluginImage::Build(ImageDescription{}));
    {
      // A log of two entries to replay, which reaches the log's checks.
      ImageDescription d;
      d.logGuid = testsupport::GuidFromString("0B7A3E51-6C2D-4F18-9A04-5E7D1C3B2A69");
      PluginImage image = PluginImage::Build(d);
      // The entries' offsets are counted back from the built file's size, so they stay inside the
      // file whatever the layout.
      const std::uint64_t end = image.layout().fileSize;
      testsupport::LogEntry first{1, 0, end, end, {{end - 4096, 0x5A}, {end - 65536, 0, 8192}}};
      testsupport::LogEntry second{2, 0, end, end, {{end - 8192, 0xA5}}};
      testsupport::PutLogEntries(image, 0, {first, second});
      WriteSeed(directory, "log-two-entries", image);
    }
    {
      // Present blocks of 1 MiB: the BAT's places.
      ImageDescription d;
      d.blockSize = static_cast<std::uint32_t>(testsupport::kMiB);
      d.batEntries = {{0, testsupport::kBlockFullyPresent, 6 * testsupport::kMiB},
                      {2, testsupport::kBlockFullyPresent, 7 * testsupport::kMiB}};
      WriteSeed(directory, "present-blocks", PluginImage::Build(d));
    }
    {
      // A disk with a parent: its parent locator item, and a partially
      // present block with its chunk's sector bitmap block.
      ImageDescription d;
      d.fileParametersFlags = testsupport::kHasParent;
      d.parentLocator = testsupport::ParentLocator{};
      d.batEntries = {{3, testsupport::kBlockPartiallyPresent, 6 * testsupport::kMiB},
                      {128, testsupport::kBlockFullyPresent, 38 * testsupport::kMiB}};
      WriteSeed(directory, "differencing-with-locator", PluginImage::Build(d));
    }
  } catch (const std::exception& e) {
    // The message is prefixed with the program's name so it can be told apart from the usage line.
    std::cerr << "make_fuzz_seeds: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
