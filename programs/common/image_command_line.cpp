/*
 * Registers the options that name images, parses the command line once and turns the result into a
 * scan Request. Parse keeps both the variables map and the parsed options. MakeRequest walks the
 * parsed options to keep the image sources in command-line order. MakeRequest, Given and
 * AnyImageOptionGiven read what Parse stored, so they are meaningful only after a Parse that
 * returned nothing. Error is the single way a command-line problem is reported: the message, the
 * option table and kCommandLineError.
 */
#include "common/image_command_line.h"

#include <utility>
#include <vector>

#include "common/exit_status.h"

namespace vhdx_programs {

namespace po = boost::program_options;
using vhdx_inspect::scan::ImageSource;

namespace {

// The forms that name images, in the order of the command line: image paths
// (positional or -f), --files-from and --files0-from.
std::vector<ImageSource> ImageSourcesInOrder(const po::parsed_options& parsed) {
  // The variables map would gather each key's values apart, so the parsed options are walked
  // instead; "a --files-from l b" gives kImage a, kLines l, kImage b.
  std::vector<ImageSource> sources;
  for (const po::option& option : parsed.options) {
    ImageSource::Form form;
    if (option.string_key == "vhdx-file") {
      form = ImageSource::Form::kImage;
    } else if (option.string_key == "files-from") {
      form = ImageSource::Form::kLines;
    } else if (option.string_key == "files0-from") {
      form = ImageSource::Form::kNuls;
    } else {
      // -h, -p, -r, -j, --any-vhdx and the program's own options name no images and are passed
      // over.
      continue;
    }
    // A repeated or multi-valued option carries several values; each becomes a source of its own,
    // in order.
    for (const std::string& value : option.value) sources.push_back({form, value});
  }
  return sources;
}

}  // namespace

ImageCommandLine::ImageCommandLine(std::string program, std::string usage)
    : program_(std::move(program)), usage_(std::move(usage)), description_("Command-line Options", 100, 40) {
  description_.add_options()("help,h", po::bool_switch(&help_), "Print help")(
      "vhdx-file,f", po::value<std::vector<std::string>>()->value_name("FILE"),
      "Path to a plugin vhdx file (repeatable; also FILE...)")(
      "files-from", po::value<std::vector<std::string>>()->value_name("LIST"),
      "Paths from LIST, one per line (\"-\": standard input)")(
      "files0-from", po::value<std::vector<std::string>>()->value_name("LIST"),
      "Paths from LIST, each ended by NUL (\"-\": standard input)")(
      "vhdx-path,p", po::value<std::string>(&folder_)->value_name("FOLDER"), "Path to the plugin vhdx directory")(
      "recursive,r", po::bool_switch(&recursive_), "With -p: also the directories below it")(
      "jobs,j", po::value<int>(&jobs_)->value_name("JOBS"), "Images inspected at once, 1 to 256 (default 8)")(
      "any-vhdx", po::bool_switch(&anyVhdx_),
      "Judge any VHDX by its container, not only plugin ones; -p also takes .avhdx files");
}

std::optional<int> ImageCommandLine::Parse(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  // A word without an option is an image path, as with -f.
  po::positional_options_description images;
  // -1 hands every positional word to "vhdx-file", however many there are.
  images.add("vhdx-file", -1);
  try {
    // parsed_ is kept because ImageSourcesInOrder needs the order that values_ loses.
    parsed_.emplace(po::command_line_parser(argc, argv).options(description_).positional(images).run());
    po::store(*parsed_, values_);
    // A value that does not convert, such as "-j abc", throws po::error from store or notify, and
    // Error reports it.
    po::notify(values_);
  } catch (const po::error& e) {
    return Error(e.what(), err);
  }
  // Help is answered before any check of the options, so "-h -p X FILE" prints the help and ends
  // with kAllSound.
  if (help_) {
    out << usage_ << description_ << std::endl;
    return kAllSound;
  }
  return std::nullopt;
}

int ImageCommandLine::Error(const std::string& what, std::ostream& err) const {
  err << program_ << ": " << what << '\n' << description_ << std::endl;
  return kCommandLineError;
}

std::string ImageCommandLine::MakeRequest(vhdx_inspect::scan::Request& request) const {
  std::vector<ImageSource> sources = ImageSourcesInOrder(*parsed_);
  const bool folder = Given("vhdx-path");
  // True both when neither images nor -p are given and when both are; -p alone (true, false) or
  // images alone (false, true) pass.
  if (folder == !sources.empty()) return "give images (FILE..., -f, --files-from, --files0-from) or one -p FOLDER";
  if (recursive_ && !folder) return "-r goes with -p FOLDER";
  // jobs_ keeps kDefaultJobs when -j is absent; the range is checked here, not while parsing.
  if (jobs_ < 1 || jobs_ > vhdx_inspect::scan::kMostJobs) return "-j takes a number from 1 to 256";
  request.folder = folder_;
  request.sources = std::move(sources);
  request.recursive = recursive_;
  request.jobs = static_cast<unsigned>(jobs_);
  request.scope = anyVhdx_ ? vhdx_inspect::Scope::kAnyVhdx : vhdx_inspect::Scope::kPluginVhdx;
  request.program = program_;
  // An empty answer means the request was filled.
  return "";
}

bool ImageCommandLine::AnyImageOptionGiven() const {
  // Given serves only for options that take values: bool_switch stores a default, so the switches
  // are always in values_ and are checked by their members below.
  for (const char* name : {"vhdx-file", "files-from", "files0-from", "vhdx-path", "jobs"}) {
    if (Given(name)) return true;
  }
  return recursive_ || anyVhdx_;
}

}  // namespace vhdx_programs
