// The command line of a program that names images as vhdx-inspect-json does
// (vhdx-inspect-json, vhdx-inspect-report): -h, the options that name images
// (FILE... as the positional "vhdx-file", -f, --files-from, --files0-from,
// -p, -r, -j) and any of the program's own, parsed once, with the help and
// the command-line errors written the same way by both.
#pragma once

#include <boost/program_options.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "scan/image_request.h"

namespace vhdx_programs {

class ImageCommandLine {
 public:
  // `program` starts each line about the command line; `usage` is the help's
  // text before the options.
  ImageCommandLine(std::string program, std::string usage);

  // For the program's own options, after the images' in the help.
  boost::program_options::options_description_easy_init AddOptions() { return description_.add_options(); }

  // Parses the arguments: nothing when the program is to go on; otherwise
  // the exit status once the help is written on `out` (-h) or the error on
  // `err`.
  std::optional<int> Parse(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

  // "<program>: <what>" and the options on `err`; kCommandLineError.
  int Error(const std::string& what, std::ostream& err) const;

  // The request the options make (the program named as the lines' start), or
  // why they make none (a line for Error): no images or both images and -p,
  // -r without -p, -j out of range.
  std::string MakeRequest(vhdx_inspect::scan::Request& request) const;

  // True when any option that names images was given.
  bool AnyImageOptionGiven() const;

  // Whether the option `name` was given.
  bool Given(const char* name) const { return values_.count(name) != 0; }

 private:
  std::string program_;
  std::string usage_;
  bool help_ = false;
  std::string folder_;
  bool recursive_ = false;
  int jobs_ = vhdx_inspect::scan::kDefaultJobs;
  bool anyVhdx_ = false;
  boost::program_options::options_description description_;
  boost::program_options::variables_map values_;
  std::optional<boost::program_options::parsed_options> parsed_;
};

}  // namespace vhdx_programs
