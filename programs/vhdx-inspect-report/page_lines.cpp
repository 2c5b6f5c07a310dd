/*
 * Turns text lines and finished inspections into records on the report page. A text line loses one
 * trailing CR and is parsed by ReadJsonLine. A reading without an object is counted and reported
 * on the error stream. A reading with an object becomes an ImageRecord, which is counted, checked
 * for a sound verdict and added to the page. LineStream splits written bytes at each newline and
 * hands every complete line to PageLines, keeping a partial line until End. PageOutput builds each
 * record in Make and hands it over in Put.
 */
#include "vhdx-inspect-report/page_lines.h"

#include <utility>

#include "views/json/object_lines.h"

namespace report_app {

namespace html = vhdx_inspect::views::html;
namespace json = vhdx_inspect::views::json;

void PageLines::Take(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  Take(json::ReadJsonLine(line));
}

void PageLines::Take(json::LineReading reading) {
  if (!reading.object) {
    // The bad line is counted here because only the record overload counts good lines, so number_
    // is the line's position in the input either way.
    ++number_;
    allValid_ = false;
    err_ << "vhdx-inspect-report: " << origin_ << " line " << number_
         << ": not an object of vhdx-inspect-json's schema: " << reading.problem << std::endl;
    return;
  }
  json::ReadObject& object = *reading.object;
  Take(html::RecordOf(std::move(object.inspection), std::move(object.lines), mapsForAll_));
}

void PageLines::Take(html::ImageRecord record) {
  ++number_;
  if (record.verdict != vhdx_inspect::Verdict::kSound) allSound_ = false;
  page_.Add(std::move(record));
}

void LineStream::End() {
  // An empty pending line is not taken, so input that ends with a newline adds no extra line.
  if (line_.empty()) return;
  lines_.Take(line_);
  line_.clear();
}

namespace {

struct MadeRecord final : vhdx_inspect::scan::Made {
  html::ImageRecord record;
};

}  // namespace

std::unique_ptr<vhdx_inspect::scan::Made> PageOutput::Make(const vhdx_inspect::Inspection& inspection) const {
  auto made = std::make_unique<MadeRecord>();
  made->record = html::RecordOf(inspection, json::LinesOf(inspection), mapsForAll_);
  return made;
}

void PageOutput::Put(vhdx_inspect::scan::Made& made) {
  // The interruption check runs before each record joins the page, so a stop lands between two
  // images.
  vhdx_inspect::scan::ThrowIfInterrupted();
  // The cast holds because Make only ever creates MadeRecord.
  lines_.Take(std::move(static_cast<MadeRecord&>(made).record));
}

LineStream::int_type LineStream::overflow(int_type c) {
  // EOF is not a character, so overflow reports success and buffers nothing.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  // No put area is ever set, so each single character written arrives here and goes through the
  // same line splitting as xsputn.
  xsputn(&character, 1);
  return c;
}

std::streamsize LineStream::xsputn(const char* s, std::streamsize n) {
  std::string_view bytes(s, static_cast<std::size_t>(n));
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      line_.append(bytes);
      break;
    }
    line_.append(bytes.substr(0, end));
    lines_.Take(line_);
    line_.clear();
    bytes.remove_prefix(end + 1);
  }
  return n;
}

}  // namespace report_app
