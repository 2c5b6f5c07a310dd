// Writes N copies of the sample image into a folder, each a sparse file that
// holds only its 4 KiB pages that are not all zero.
//
//   make_bench_images <folder> <N>      writes <folder>/image-00001.vhdx ...
//
// Or disks of another program (8 MiB, no plugin item), for a scan with
// --any-vhdx: a base and N differencing disks that name it by
// ".\base.vhdx", or N + 1 disks without a parent.
//
//   make_bench_images --chain <folder> <N>        base.vhdx, child-00001.vhdx ...
//   make_bench_images --independent <folder> <N>  disk-00000.vhdx ... (N + 1)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/plugin_image.h"

namespace {

constexpr std::size_t kPage = 4096;

// The pages of `image` that hold something, as (offset, bytes).
std::vector<std::pair<off_t, std::span<const std::byte>>> DataPages(std::span<const std::byte> image) {
  std::vector<std::pair<off_t, std::span<const std::byte>>> pages;
  for (std::size_t at = 0; at < image.size(); at += kPage) {
    const auto page = image.subspan(at, std::min(kPage, image.size() - at));
    if (std::any_of(page.begin(), page.end(), [](std::byte b) { return b != std::byte{0}; })) {
      pages.emplace_back(static_cast<off_t>(at), page);
    }
  }
  return pages;
}

bool WriteSparse(const std::string& path, off_t size,
                 const std::vector<std::pair<off_t, std::span<const std::byte>>>& pages) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, size) == 0;
  for (const auto& [at, bytes] : pages) {
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  }
  return ::close(fd) == 0 && ok;
}

testsupport::ImageDescription OtherProgramsDisk(bool child) {
  testsupport::ImageDescription d;
  d.pluginItem = false;
  d.creator = u"Bench";
  d.virtualDiskSize = 8 * testsupport::kMiB;
  d.blockSize = 1 * testsupport::kMiB;
  if (child) {
    d.dataWriteGuid.bytes[0] ^= 1;
    d.fileParametersFlags = testsupport::kHasParent;
    d.parentLocator = testsupport::ParentLocator{};
    d.parentLocator->entries = {{u"parent_linkage", u"{b72d40e6-5a13-4c8f-9e21-d4f06a3b8c57}"},
                                {u"relative_path", u".\\base.vhdx"}};
  }
  return d;
}

int WriteDisks(bool chain, const std::filesystem::path& folder, long count) {
  std::filesystem::create_directories(folder);
  const testsupport::PluginImage base = testsupport::PluginImage::Build(OtherProgramsDisk(false));
  const testsupport::PluginImage child = testsupport::PluginImage::Build(OtherProgramsDisk(chain));
  for (long i = 0; i <= count; ++i) {
    char name[32];
    if (i == 0 && chain) {
      std::snprintf(name, sizeof name, "base.vhdx");
    } else {
      std::snprintf(name, sizeof name, chain ? "child-%05ld.vhdx" : "disk-%05ld.vhdx", i);
    }
    const testsupport::PluginImage& image = i == 0 ? base : child;
    if (!WriteSparse((folder / name).string(), static_cast<off_t>(image.bytes().size()), DataPages(image.bytes()))) {
      std::perror((folder / name).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::string(argv[1]) == "--chain" || std::string(argv[1]) == "--independent") &&
      std::atol(argv[3]) > 0) {
    try {
      return WriteDisks(std::string(argv[1]) == "--chain", argv[2], std::atol(argv[3]));
    } catch (const std::exception& e) {
      std::cerr << "make_bench_images: " << e.what() << "\n";
      return 1;
    }
  }
  if (argc != 3 || std::atol(argv[2]) <= 0) {
    std::cerr << "usage: make_bench_images <folder> <N>\n"
                 "       make_bench_images --chain|--independent <folder> <N>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const long count = std::atol(argv[2]);
  try {
    std::filesystem::create_directories(folder);
    const testsupport::PluginImage image = testsupport::PluginImage::Build(testsupport::ImageDescription{});
    const auto pages = DataPages(image.bytes());
    const auto size = static_cast<off_t>(image.bytes().size());
    for (long i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "image-%05ld.vhdx", i);
      if (!WriteSparse((folder / name).string(), size, pages)) {
        std::perror((folder / name).c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "make_bench_images: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
