// Writes the images the Python suite runs on: the JSON suite's fixtures
// (one image per verdict and finding) in <folder>/fixtures and the hostile
// corpus in <folder>/hostile (tests/json/json_corpus.h); or one
// differencing disk of another program, 8 MiB, whose parent locator names
// <parent> (its relative_path) and the parent's DataWriteGuid <linkage>
// ("{xxxxxxxx-...}").
//
//   write_test_corpus <folder>
//   write_test_corpus --child <path> <parent> <linkage>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "json/json_corpus.h"
#include "support/plugin_image.h"

namespace {

// ASCII text as UTF-16, as the locator holds it.
std::u16string Utf16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

void WriteChild(const std::string& path, const std::string& parent, const std::string& linkage) {
  testsupport::ImageDescription d;
  d.pluginItem = false;
  d.creator = u"Python chain test";
  d.virtualDiskSize = 8 * testsupport::kMiB;
  d.blockSize = 1 * testsupport::kMiB;
  d.dataWriteGuid = testsupport::GuidFromString("33333333-4444-4555-8666-777777777777");
  d.fileParametersFlags = testsupport::kHasParent;
  d.parentLocator = testsupport::ParentLocator{};
  d.parentLocator->entries = {{u"parent_linkage", Utf16(linkage)}, {u"relative_path", Utf16(parent)}};
  testsupport::PluginImage::Build(d).WriteTo(path);
}

}  // namespace

int main(int argc, char** argv) {
  const bool child = argc == 5 && std::string_view(argv[1]) == "--child";
  if (argc != 2 && !child) {
    std::cerr << "usage: write_test_corpus <folder>\n"
                 "       write_test_corpus --child <path> <parent> <linkage>\n";
    return 2;
  }
  try {
    if (child) {
      WriteChild(argv[2], argv[3], argv[4]);
    } else {
      json_test::WriteCorpus(std::filesystem::path(argv[1]));
    }
  } catch (const std::exception& e) {
    std::cerr << "write_test_corpus: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
