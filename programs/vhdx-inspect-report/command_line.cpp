/*
 * Runs vhdx-inspect-report. It parses the shared image options plus -o, --from-json and --maps,
 * then fills an HTML ReportPage either from a scan or from JSON lines read from a file or standard
 * input. The page is then written to a file or to standard output. An output file is opened before
 * any work and removed when the page cannot be finished or the run is interrupted. The exit status
 * is the images' verdict, kInterrupted with no page, or kReportNotWritten, including on running
 * out of memory.
 */
#include "vhdx-inspect-report/command_line.h"

#include <boost/program_options.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/exit_status.h"
#include "common/image_command_line.h"
#include "common/platform/host_name.h"
#include "scan/image_request.h"
#include "scan/interrupt.h"
#include "scan/name_form.h"
#include "scan/platform/run_control.h"
#include "vhdx-inspect-report/page_lines.h"
#include "views/html/report_page.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace report_app {

namespace po = boost::program_options;
namespace html = vhdx_inspect::views::html;

namespace {

constexpr char kName[] = "vhdx-inspect-report";
// kName is given to ImageCommandLine, which adds ": " itself; kProgram already ends with it for
// the lines written here.
constexpr char kProgram[] = "vhdx-inspect-report: ";

constexpr char kUsage[] =
    "Usage: vhdx-inspect-report [-o FILE] [--maps all] [-j JOBS] [--any-vhdx] FILE... | -f FILE... | --files-from "
    "LIST | --files0-from LIST\n"
    "       vhdx-inspect-report [-o FILE] [--maps all] [-j JOBS] [--any-vhdx] -p FOLDER [-r]\n"
    "       vhdx-inspect-report [-o FILE] [--maps all] --from-json JSONL\n"
    "One HTML page for the images: a summary, a table of every image worst first, and a map of each image\n"
    "that is not sound. The images are scanned as vhdx-inspect-json scans them, or their JSON lines are\n"
    "read from JSONL (\"-\": standard input).\n";

std::string SystemMessage(int error) { return std::generic_category().message(error); }

// The time now, "2026-12-11 09:41:07 UTC".
std::string UtcNow() {
  // to_time_t drops the fraction of a second.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
#ifdef _WIN32
  // Each failure, of the conversion here or of the formatting below, gives the same fallback text
  // instead of a time.
  if (::gmtime_s(&parts, &now) != 0) return "at an unknown time";
#else
  if (::gmtime_r(&now, &parts) == nullptr) return "at an unknown time";
#endif
  char text[32];
  // strftime returns 0 when the text does not fit in 32 characters; the example's 23 and its
  // terminator fit.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "at an unknown time";
  return text;
}

// The file `name` names (kUnicode), for the C library.
std::filesystem::path PathOf(const std::string& name) {
  return std::filesystem::path(vhdx_inspect::scan::NativeOfUnicodeName(name));
}

struct CloseFile {
  void operator()(std::FILE* file) const {
    // stdin is what OpenLines gives for "-", and it is left open.
    if (file != stdin) std::fclose(file);
  }
};

// The JSON lines to read: standard input for "-" (in binary mode, so that
// the system changes no line end), else the file opened.
std::unique_ptr<std::FILE, CloseFile> OpenLines(const std::string& name) {
  if (name == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return {stdin, CloseFile{}};
  }
#ifdef _WIN32
  // A failed open gives a null pointer with errno set, which ReadJsonLines reports.
  return std::unique_ptr<std::FILE, CloseFile>(::_wfopen(PathOf(name).c_str(), L"rb"));
#else
  return std::unique_ptr<std::FILE, CloseFile>(std::fopen(name.c_str(), "rb"));
#endif
}

// Feeds the page every line of `name`; false (after one line on `err`) when
// it cannot be opened or read to its end. Raises RunInterrupted when the
// user interrupted the reading.
bool ReadJsonLines(const std::string& name, PageLines& lines, std::ostream& err) {
  const std::string shown = name == "-" ? "standard input" : name;
  const std::unique_ptr<std::FILE, CloseFile> file = OpenLines(name);
  if (!file) {
    // errno is taken at once, before other calls run; an open that the interrupt cut short raises
    // RunInterrupted instead of an error line.
    const int error = errno;
    vhdx_inspect::scan::ThrowIfInterrupted();
    err << kProgram << "cannot read " << shown << ": " << SystemMessage(error) << std::endl;
    return false;
  }
  LineStream stream(lines);
  std::vector<char> buffer(std::size_t{64} * 1024);
  while (true) {
    vhdx_inspect::scan::ThrowIfInterrupted();
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    // Every read is fed, short or empty ones too, so the last part of the input reaches the
    // stream.
    stream.sputn(buffer.data(), static_cast<std::streamsize>(got));
    // A full chunk means more may follow; a short one means end of file or an error, told apart
    // below.
    if (got == buffer.size()) continue;
    if (std::ferror(file.get()) != 0) {
      const int error = errno;
      vhdx_inspect::scan::ThrowIfInterrupted();
      err << kProgram << "cannot read " << shown << ": " << SystemMessage(error) << std::endl;
      std::clearerr(file.get());
      // The stream is ended even on a read error, so the lines already fed reach the page before
      // false is returned.
      stream.End();
      return false;
    }
    // A short read with neither error nor end of file, as from a terminal, goes round again.
    if (std::feof(file.get()) != 0) break;
  }
  stream.End();
  return true;
}

// What the command line asks for beyond the images.
struct Output {
  std::string file;  // empty or "-": standard output
  bool mapsForAll = false;
};

// Writes the page to `out`; an interrupt that cuts the write short raises
// RunInterrupted.
void WritePage(const html::ReportPage& page, const html::MadeFrom& made, std::ostream& out) {
  // Checked first, so an interrupt that came during the scan or the reading gives no page.
  vhdx_inspect::scan::ThrowIfInterrupted();
  try {
    page.Write(out, made);
  } catch (...) {
    // Only a stream gone bad while an interrupt is pending counts as interrupted; any other
    // failure is raised again unchanged.
    if (!out.bad() || !vhdx_inspect::scan::InterruptRequested()) throw;
    // Clears the exception mask so that later use of the stream, such as closing it in removeFile,
    // raises nothing.
    out.exceptions(std::ios::goodbit);
    throw vhdx_inspect::scan::RunInterrupted{};
  }
}

// RunCommandLine, with what the run raises left to the caller.
int RunCommandLineOrRaise(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  vhdx_programs::ImageCommandLine commandLine(kName, kUsage);
  std::string outputFile;
  std::string fromJson;
  std::string maps = "damaged";
  commandLine.AddOptions()("output,o", po::value<std::string>(&outputFile)->value_name("FILE"),
                           "Write the page to FILE (default: standard output)")(
      "from-json", po::value<std::string>(&fromJson)->value_name("JSONL"),
      "Make the page from JSON lines of vhdx-inspect-json (\"-\": standard input) instead of a scan")(
      "maps", po::value<std::string>(&maps)->value_name("WHICH"),
      R"(Maps for "damaged" images (default) or for "all")");
  if (const std::optional<int> status = commandLine.Parse(argc, argv, out, err)) return *status;
  // Reached only after Parse, so -h answers even with a bad --maps value.
  if (maps != "all" && maps != "damaged") return commandLine.Error("--maps takes all or damaged", err);
  const bool fromLines = commandLine.Given("from-json");
  vhdx_inspect::scan::Request request;
  if (fromLines) {
    // -j and --any-vhdx count here too, though they name no images: a run from lines has no use
    // for them.
    if (commandLine.AnyImageOptionGiven()) {
      return commandLine.Error("--from-json takes no images, -p, -r, -j or --any-vhdx", err);
    }
  } else {
    const std::string problem = commandLine.MakeRequest(request);
    if (!problem.empty()) return commandLine.Error(problem, err);
  }

  // The file is opened before the scan, so that a page that cannot be
  // written is known at once.
  const bool toFile = !outputFile.empty() && outputFile != "-";
  std::ofstream file;
  if (toFile) {
    // trunc empties an existing file at once; if the run then fails, removeFile deletes it,
    // earlier content and all.
    file.open(PathOf(outputFile), std::ios::binary | std::ios::trunc);
    if (!file) {
      err << kProgram << "cannot write the report to " << outputFile << ": " << SystemMessage(errno) << std::endl;
      return vhdx_programs::kReportNotWritten;
    }
  }
  const auto removeFile = [&] {
    if (!toFile) return;
    file.close();
    std::error_code ignored;
    std::filesystem::remove(PathOf(outputFile), ignored);
  };

  html::ReportPage page;
  // What the page says it was made from: the time, the host, the program and its version, the kind
  // of input, and the arguments.
  html::MadeFrom made{UtcNow(),
                      vhdx_programs::HostName(),
                      std::string("vhdx-inspect-report ") + VHDX_INSPECT_VERSION,
                      fromLines ? "JSON lines" : "a scan",
                      {}};
  // Every argument after argv[0] is recorded, options included.
  for (int i = 1; i < argc; ++i) made.inputs.emplace_back(argv[i]);
  int status = vhdx_programs::kAllSound;
  try {
    if (fromLines) {
      // From lines, an input that could not be read to its end or held an invalid line makes the
      // run incomplete (kFolderNotScanned); otherwise any image that is not sound gives
      // kImageNotSound.
      PageLines lines(page, maps == "all", fromJson == "-" ? "standard input" : fromJson, err);
      const bool whole = ReadJsonLines(fromJson, lines, err);
      if (!whole || !lines.AllValid()) {
        status = vhdx_programs::kFolderNotScanned;
      } else if (!lines.AllSound()) {
        status = vhdx_programs::kImageNotSound;
      }
    } else {
      PageLines lines(page, maps == "all", "the scan's", err);
      // PageOutput hands each inspection of the scan to `lines`, with maps for every image when
      // --maps all was given.
      PageOutput output(lines, maps == "all");
      status = vhdx_programs::ExitStatusOf(vhdx_inspect::scan::RunImages(request, output, err));
      // Invalid lines found while building the page also make the run incomplete, overriding the
      // scan's own verdict.
      if (!lines.AllValid()) status = vhdx_programs::kFolderNotScanned;
    }
    if (toFile) {
      WritePage(page, made, file);
      // close flushes what is left, so a failed write may first show here; the partial file is
      // then removed.
      file.close();
      if (!file) {
        err << kProgram << "cannot write the report to " << outputFile << ": " << SystemMessage(errno) << std::endl;
        removeFile();
        return vhdx_programs::kReportNotWritten;
      }
    } else {
      WritePage(page, made, out);
    }
  } catch (const vhdx_inspect::scan::RunInterrupted&) {
    // No page: the images after the interrupt were never seen.
    removeFile();
    err << kProgram << "interrupted" << std::endl;
    return vhdx_programs::kInterrupted;
  }
  // The page was written; the status is the images' verdict only.
  return status;
}

}  // namespace

int RunCommandLine(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  try {
    return RunCommandLineOrRaise(argc, argv, out, err);
  } catch (const std::bad_alloc&) {
    // A std::bad_alloc from any stage, parsing, scanning or writing, ends the same way as a page
    // that cannot be written.
    err << kProgram << "cannot write the report: " << std::strerror(ENOMEM) << std::endl;
    return vhdx_programs::kReportNotWritten;
  }
}

}  // namespace report_app
