/*
 * Draws, for one inspected image, an SVG map of the file and, when a GPT is known or a mark lies
 * on the virtual disk, a second map of the disk, followed by a list of the failure and findings.
 * MarksOf turns the record's failure, GPT findings, warnings and structure findings into coloured
 * marks. FileMap and DiskMap build rows: first the known structures, then the marks, split by
 * OnDisk so each mark lands on exactly one map. AppendMap lays every row's places on a BrokenAxis
 * and writes the SVG. Its hatched fills name the pattern that AppendMapDefinitions writes, so that
 * must be in the same page.
 */
#include "views/html/image_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "vhdx_inspect/layout.h"
#include "views/check_advice.h"
#include "views/html/advice_text.h"
#include "views/html/broken_axis.h"
#include "views/html/escape.h"
#include "views/html/finding_place.h"
#include "views/html/number_text.h"
#include "views/record_fields.h"

namespace vhdx_inspect::views::html {
namespace {

// The Okabe-Ito palette: the failure in vermillion, each finding after it
// in the next colour.
constexpr const char* kFailureColour = "#D55E00";
// A finding takes its colour from its position among the findings, modulo these six, so the
// seventh finding shares the first one's colour (see MarksOf).
constexpr std::array<const char*, 6> kFindingColours = {"#E69F00", "#CC79A7", "#56B4E9",
                                                        "#009E73", "#0072B2", "#F0E442"};
// Greys keep the known structures apart from the coloured marks; present blocks and sector bitmaps
// get their own shades.
constexpr const char* kStructureColour = "#888";
constexpr const char* kBlockColour = "#444";
constexpr const char* kBitmapColour = "#777";

// The layout of a map in pixels.
constexpr double kLabelWidth = 380;  // the column of row labels, left of the axis
// The width handed to BrokenAxis; the SVG's width is computed from the axis's own TotalWidth, not
// from this value.
constexpr double kAxisWidth = 560;
constexpr double kRowHeight = 18;
constexpr double kAxisHeight = 64;                // the end's label, the axis and its breaks' labels, above the rows
constexpr std::size_t kMostLabelCharacters = 24;  // of a partition's name in a label

// Saturates instead of wrapping: an offset of max-10 with a length of 100 ends at the largest
// value, so a corrupt place never ends before it starts.
std::uint64_t EndOf(const Place& place) {
  return place.length > std::numeric_limits<std::uint64_t>::max() - place.offset
             ? std::numeric_limits<std::uint64_t>::max()
             : place.offset + place.length;
}

// One row of a map.
struct Row {
  std::string label;  // plain text, escaped when written
  std::vector<Place> places;
  const char* colour = kStructureColour;
  std::string cssClass;  // "mark failed", "mark finding", or empty for a structure
  // The check's name, written as the data-check attribute on the row's group.
  std::string check;
  std::string title;          // the tooltip: the finding's sentence
  bool placeUnknown = false;  // drawn across the whole axis, hatched
};

// What the page says of a failure or finding: its check, its sentence (the
// description, else the text program's line), and on which structure.
struct Mark {
  Check check = Check::kImageOpen;
  std::string_view sentence;
  bool failure = false;
  const char* colour = kStructureColour;
  FindingPlace place;
};

struct Map {
  std::string title;
  std::optional<std::uint64_t> end;  // the file's or the disk's length, when known
  std::string whole;                 // "file" or "disk"
  bool lbas = false;                 // labels in LBAs of `sector` bytes
  // Used only to turn offsets into LBAs when lbas is set; DiskMap replaces a zero with 512, so the
  // divisions in PlaceText and the end label have a nonzero divisor.
  std::uint64_t sector = 512;
  std::vector<Row> rows;
};

// The first `most` characters (code points) of UTF-8 text, "…" after them
// when there were more.
std::string Shortened(const std::string& text, std::size_t most) {
  // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx). At the lead byte of code
  // point most+1 the text is cut just before it, so a multi-byte character is never split. With
  // most 2, "abc" becomes "ab…" and "ab" is returned whole.
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (characters == most) return text.substr(0, at) + "\xE2\x80\xA6";
    ++characters;
  }
  return text;
}

// a * b, or the largest value when the product does not fit.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  // Comparing b with max / a catches every product that would wrap, without dividing by zero; a
  // zero factor gives 0.
  return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a ? std::numeric_limits<std::uint64_t>::max()
                                                                     : a * b;
}

Place PartitionPlace(const Partition& partition, std::uint64_t sector) {
  // Counts sectors inclusively; when firstLba exceeds lastLba, the min makes it one sector. First
  // 2048 and last 4095 give 2048 sectors, so with 512-byte sectors the place is offset 0x100000,
  // length 0x100000.
  const std::uint64_t sectors = partition.lastLba - std::min(partition.lastLba, partition.firstLba) + 1;
  return {Times(partition.firstLba, sector), Times(sectors, sector), false};
}

std::string PlaceText(const Map& map, const Place& place) {
  // A place before the start has no usable offset, so only its length is given.
  if (place.beforeStart) return "before offset 0, " + LengthText(place.length);
  // On the disk map the offset becomes a sector number, rounded down by the integer division.
  if (map.lbas) return "LBA " + HexNumber(place.offset / map.sector) + ", " + LengthText(place.length);
  return HexNumber(place.offset) + ", " + LengthText(place.length);
}

// A structure row has no CSS class, so AppendMap writes it in a plain structure group; it is grey
// unless a colour is given.
Row StructureRow(const Map& map, const std::string& name, const Place& place, const char* colour = kStructureColour) {
  Row row;
  row.label = name + " \xC2\xB7 " + PlaceText(map, place);
  row.places.push_back(place);
  row.colour = colour;
  return row;
}

// The places `mark` concerns on this map; nothing when the map lacks the
// fact (the row is then drawn as a place not known).
std::vector<Place> PlacesOf(const Mark& mark, const MapFacts& facts) {
  const FindingPlace& at = mark.place;
  std::vector<Place> places;
  // A structure finding's offset overrides the subject: the mark becomes a zero-length place at
  // that offset.
  if (at.offset) {
    places.push_back({*at.offset, 0, false});
    return places;
  }
  // For header and region-table copies: every copy in the layout, or only the copy the index
  // names. A copy the facts do not list falls back to its fixed layout offset and length.
  const auto copies = [&](const std::vector<Place>& known, std::uint64_t (*offset)(int), std::uint64_t length) {
    for (int i = 0; i < layout::kCopies; ++i) {
      const auto copy = static_cast<std::uint64_t>(i);
      if (at.index && *at.index != copy) continue;
      places.push_back(copy < known.size() ? known[copy] : Place{offset(i), length, false});
    }
  };
  // GPT LBAs become bytes through the reported sector size, or 512 when the facts give none.
  const std::uint64_t sector = facts.sectorSize.value_or(512);
  // An absent side passes both tests, so both tables are taken; kPrimary skips the backup and
  // kBackup skips the primary. A table the facts lack adds nothing.
  const auto gpts = [&](const auto& take) {
    if (at.side != GptSide::kBackup && facts.primaryGpt) take(*facts.primaryGpt);
    if (at.side != GptSide::kPrimary && facts.backupGpt) take(*facts.backupGpt);
  };
  // An optional region adds a place only when it is known; otherwise the row stays empty and is
  // drawn as a place not known.
  const auto known = [&](const std::optional<Place>& place) {
    if (place) places.push_back(*place);
  };
  switch (at.subject) {
    case CheckSubject::kWholeFile:
      if (facts.fileSize) places.push_back({0, *facts.fileSize, false});
      break;
    case CheckSubject::kHeaderSection:
      places.push_back({layout::kHeaderSectionOffset, layout::kHeaderSectionLength, false});
      break;
    case CheckSubject::kFileIdentifier:
      places.push_back({layout::kFileIdentifierOffset, layout::kFileIdentifierLength, false});
      break;
    case CheckSubject::kHeaderCopy:
      copies(facts.headers, layout::HeaderCopyOffset, layout::kHeaderCopyLength);
      break;
    case CheckSubject::kRegionTableCopy:
      copies(facts.regionTables, layout::RegionTableCopyOffset, layout::kRegionTableCopyLength);
      break;
    case CheckSubject::kLog:
      known(facts.log);
      break;
    case CheckSubject::kMetadata:
      known(facts.metadataRegion);
      break;
    case CheckSubject::kBat:
      known(facts.batRegion);
      break;
    case CheckSubject::kPresentBlock:
      // All present-block groups at once, replacing the list rather than appending to it.
      places = facts.presentBlocks;
      break;
    case CheckSubject::kPartitionArea:
      known(facts.partitionArea);
      break;
    case CheckSubject::kGptTrailer:
      known(facts.gptTrailer);
      break;
    case CheckSubject::kFileEnd:
      // A zero-length place at the file size, so the mark sits on the end marker.
      if (facts.fileSize) places.push_back({*facts.fileSize, 0, false});
      break;
    case CheckSubject::kGptHeader:
      gpts([&](const GptPlace& gpt) { places.push_back({Times(gpt.headerLba, sector), sector, false}); });
      break;
    case CheckSubject::kGptEntries:
      gpts([&](const GptPlace& gpt) { places.push_back({Times(gpt.entriesLba, sector), gpt.entriesBytes, false}); });
      break;
    case CheckSubject::kPartitionEntry:
      for (std::size_t i = 0; i < facts.partitions.size(); ++i) {
        // Partition indices count from 0 here; a warning's 1-based entry was already reduced by
        // one in PlaceOf.
        if (at.index && *at.index != i) continue;
        places.push_back(PartitionPlace(facts.partitions[i], sector));
      }
      break;
    case CheckSubject::kParentChain:
      break;  // outside the file
  }
  return places;
}

// Names what a mark concerns, for its row label and the findings list. Indices count from 0 in
// FindingPlace and from 1 here, so index 0 reads "header 1".
std::string StructureName(const FindingPlace& at) {
  if (at.offset) return "offset " + HexNumber(*at.offset);
  const auto side = [&](const char* both, const char* one) {
    // With a side: "the ", the side's name, then the singular suffix; without one: the text for
    // both.
    return at.side ? std::string("the ") + GptSideName(*at.side) + one : std::string(both);
  };
  switch (at.subject) {
    case CheckSubject::kWholeFile:
      return "the file";
    case CheckSubject::kHeaderSection:
      return "the header section";
    case CheckSubject::kFileIdentifier:
      return "the file identifier";
    case CheckSubject::kHeaderCopy:
      return at.index ? "header " + std::to_string(*at.index + 1) : "the headers";
    case CheckSubject::kRegionTableCopy:
      return at.index ? "region table " + std::to_string(*at.index + 1) : "the region tables";
    case CheckSubject::kLog:
      return "the log";
    case CheckSubject::kMetadata:
      return "the metadata region";
    case CheckSubject::kBat:
      return "the BAT region";
    case CheckSubject::kPresentBlock:
      return "the present blocks";
    case CheckSubject::kPartitionArea:
      return "the partition-table area";
    case CheckSubject::kGptTrailer:
      return "the GPT trailer";
    case CheckSubject::kFileEnd:
      return "the end of the file";
    case CheckSubject::kGptHeader:
      return side("both GPT headers", " GPT header");
    case CheckSubject::kGptEntries:
      return side("both entry arrays", " entry array");
    case CheckSubject::kPartitionEntry:
      return at.index ? "partition entry " + std::to_string(*at.index + 1) : "the partitions";
    case CheckSubject::kParentChain:
      return at.index ? "parent " + std::to_string(*at.index + 1) : "the chain of parents";
  }
  // Reached only for a value the switch does not name, which gives an empty name.
  return "";
}

// The sentence, then what to do about the check when the views say.
std::string SentenceWithAdvice(const Mark& mark) {
  // Plain text, because it becomes an SVG title that AppendMap escapes; the findings list adds the
  // advice through AppendAdvice in its own element instead.
  std::string text(mark.sentence);
  const std::string_view advice = CheckAdvice(mark.check);
  if (!advice.empty()) {
    text += ' ';
    text += advice;
  }
  return text;
}

Row MarkRow(const Mark& mark, const MapFacts& facts) {
  Row row;
  row.places = PlacesOf(mark, facts);
  // With no place on this map, the row is hatched across the whole axis instead of drawn at a
  // position.
  row.placeUnknown = row.places.empty();
  row.colour = mark.colour;
  row.cssClass = mark.failure ? "mark failed" : "mark finding";
  row.check = CheckName(mark.check);
  // Failures and findings get different leading symbols, followed by the check name and the
  // structure, so the label reads even without its colour.
  row.label = std::string(mark.failure ? "\xE2\x9C\x97 " : "\xE2\x97\x86 ") + row.check + " \xC2\xB7 " +
              StructureName(mark.place) + (row.placeUnknown ? " (place not known)" : "");
  row.title = SentenceWithAdvice(mark);
  return row;
}

// The header section, file identifier, headers and region tables are always drawn, at their layout
// positions when the facts lack them. Optional regions follow only when known, and the marks not
// on the disk come last. Row order is the drawing order, top to bottom.
Map FileMap(const MapFacts& facts, const std::vector<Mark>& marks) {
  Map map;
  map.title = "The file";
  map.end = facts.fileSize;
  map.whole = "file";
  map.rows.push_back(
      StructureRow(map, "header section", {layout::kHeaderSectionOffset, layout::kHeaderSectionLength, false}));
  map.rows.push_back(
      StructureRow(map, "file identifier", {layout::kFileIdentifierOffset, layout::kFileIdentifierLength, false}));
  for (int i = 0; i < layout::kCopies; ++i) {
    const auto copy = static_cast<std::size_t>(i);
    const Place header = copy < facts.headers.size()
                             ? facts.headers[copy]
                             : Place{layout::HeaderCopyOffset(i), layout::kHeaderCopyLength, false};
    map.rows.push_back(StructureRow(map, "header " + std::to_string(i + 1), header));
  }
  for (int i = 0; i < layout::kCopies; ++i) {
    const auto copy = static_cast<std::size_t>(i);
    const Place table = copy < facts.regionTables.size()
                            ? facts.regionTables[copy]
                            : Place{layout::RegionTableCopyOffset(i), layout::kRegionTableCopyLength, false};
    map.rows.push_back(StructureRow(map, "region table " + std::to_string(i + 1), table));
  }
  if (facts.log) map.rows.push_back(StructureRow(map, "log", *facts.log));
  if (facts.metadataRegion) map.rows.push_back(StructureRow(map, "metadata region", *facts.metadataRegion));
  if (facts.batRegion) map.rows.push_back(StructureRow(map, "BAT region", *facts.batRegion));
  for (const OtherRegion& region : facts.otherRegions) {
    map.rows.push_back(StructureRow(map, "region " + region.guid, region.place));
  }
  if (facts.partitionArea) map.rows.push_back(StructureRow(map, "partition-table area", *facts.partitionArea));
  if (facts.gptTrailer) map.rows.push_back(StructureRow(map, "GPT trailer", *facts.gptTrailer));
  const std::size_t groups = facts.presentBlocks.size();
  for (std::size_t i = 0; i < groups; ++i) {
    std::string name = "present blocks";
    // With more extents than groups, each group is labelled with its share by integer division: 10
    // extents in 3 groups read 1-3, 4-6 and 7-10. With no more extents than groups, no range is
    // shown.
    if (facts.presentExtents > groups) {
      const std::uint64_t first = i * facts.presentExtents / groups;
      const std::uint64_t last = (i + 1) * facts.presentExtents / groups;
      name += " (extents " + std::to_string(first + 1) + "-" + std::to_string(last) + " of " +
              std::to_string(facts.presentExtents) + ")";
    }
    map.rows.push_back(StructureRow(map, name, facts.presentBlocks[i], kBlockColour));
  }
  for (const Place& bitmaps : facts.sectorBitmaps) {
    map.rows.push_back(StructureRow(map, "sector bitmaps", bitmaps, kBitmapColour));
  }
  for (const Mark& mark : marks) {
    // Each mark goes to exactly one map: here the ones not on the disk, and in DiskMap the rest.
    if (!OnDisk(mark.place)) map.rows.push_back(MarkRow(mark, facts));
  }
  return map;
}

std::optional<Map> DiskMap(const MapFacts& facts, const std::vector<Mark>& marks) {
  // Omitted when neither GPT is known and no mark needs the disk, so such an image gets only the
  // file map.
  const bool anyOnDisk = std::any_of(marks.begin(), marks.end(), [](const Mark& mark) { return OnDisk(mark.place); });
  if (!facts.primaryGpt && !facts.backupGpt && !anyOnDisk) return std::nullopt;
  Map map;
  map.title = "The virtual disk";
  map.lbas = true;
  map.sector = facts.sectorSize.value_or(512);
  // A zero sector size would make the LBA divisions divide by zero, so it falls back to 512.
  if (map.sector == 0) map.sector = 512;
  map.end = facts.diskSize;
  map.whole = "disk";
  // Drawn at LBA 0, one sector long, whether or not the facts mention it.
  map.rows.push_back(StructureRow(map, "protective MBR", {0, map.sector, false}));
  const auto gpt = [&](const std::optional<GptPlace>& place, const char* side) {
    if (!place) return;
    map.rows.push_back(
        StructureRow(map, std::string(side) + " GPT header", {Times(place->headerLba, map.sector), map.sector, false}));
    map.rows.push_back(StructureRow(map, std::string(side) + " entries",
                                    {Times(place->entriesLba, map.sector), place->entriesBytes, false}));
  };
  // Rows run: protective MBR, primary GPT, the partitions in the facts' order, backup GPT, then
  // the disk's marks.
  gpt(facts.primaryGpt, "primary");
  for (const Partition& partition : facts.partitions) {
    // The type only when the name is not the type's own.
    std::string label = Shortened(partition.name, kMostLabelCharacters);
    // A partition named after its type shows only the name. Both parts are cut to
    // kMostLabelCharacters, while the tooltip set below keeps them whole.
    if (partition.name != partition.typeName) label += " (" + Shortened(partition.typeName, kMostLabelCharacters) + ")";
    map.rows.push_back(StructureRow(map, label, PartitionPlace(partition, map.sector)));
    map.rows.back().title = partition.name + " (" + partition.typeName + ")";
  }
  gpt(facts.backupGpt, "backup");
  for (const Mark& mark : marks) {
    if (OnDisk(mark.place)) map.rows.push_back(MarkRow(mark, facts));
  }
  return map;
}

// A pixel value to one decimal, without ".0" when it is whole. By integer
// conversion: snprintf's "%.1f" took 5 % of a report of damaged images.
void AppendNumber(std::string& out, double value) {
  // Rounds to tenths as an integer, then prints the whole part and at most one digit: 12.34 gives
  // 123, printed "12.3"; 5.0 gives 50, printed "5"; -0.04 rounds to 0 and prints "0" with no sign.
  const long long tenths = std::llround(value * 10);
  // Negating in unsigned arithmetic keeps the most negative value from overflowing.
  const unsigned long long magnitude =
      tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths) : static_cast<unsigned long long>(tenths);
  if (tenths < 0) out += '-';
  // Any unsigned 64-bit value has at most 20 decimal digits, so this buffer always has room for
  // to_chars.
  std::array<char, 24> digits{};
  const auto whole = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude / 10);
  out.append(digits.data(), whole.ptr);
  if (magnitude % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + magnitude % 10);
  }
}

// <tag x="..." ...>: the attributes after `open`, numbers with one decimal.
void AppendRect(std::string& out, double x, double y, double width, double height, const char* fill,
                const char* extra = "") {
  out += "<rect x=\"";
  AppendNumber(out, x);
  out += "\" y=\"";
  AppendNumber(out, y);
  out += "\" width=\"";
  AppendNumber(out, width);
  out += "\" height=\"";
  AppendNumber(out, height);
  out += "\" fill=\"";
  out += fill;
  out += "\"";
  // extra goes in unescaped, so callers pass only fixed attribute text.
  out += extra;
  out += "/>";
}

void AppendText(std::string& out, double x, double y, const std::string& text, const char* extra = "") {
  out += "<text x=\"";
  AppendNumber(out, x);
  out += "\" y=\"";
  AppendNumber(out, y);
  out += "\"";
  out += extra;
  out += ">";
  // Only the text is escaped; extra, as in AppendRect, goes in as written.
  AppendEscaped(out, text);
  out += "</text>";
}

void AppendMap(std::string& out, const Map& map) {
  std::vector<AxisRange> ranges;
  for (const Row& row : map.rows) {
    // Every row's places, structures and marks alike, go to BrokenAxis together with the end; the
    // axis uses them to decide what it cuts and what it widens.
    for (const Place& place : row.places) ranges.push_back({place.offset, EndOf(place)});
  }
  // An unknown end is passed as 0; whether an end is drawn below depends on map.end, not on this
  // value.
  const std::uint64_t end = map.end.value_or(0);
  const BrokenAxis axis(end, ranges, AxisShape{kAxisWidth, 6, 56});
  const double width = kLabelWidth + axis.TotalWidth() + 16;
  const double height = kAxisHeight + kRowHeight * static_cast<double>(map.rows.size()) + 6;
  const auto x = [&](std::uint64_t position) { return kLabelWidth + axis.X(position); };

  out += "<h4>";
  AppendEscaped(out, map.title);
  // The heading names the axis's distortions: none, only widening, or cut stretches with or
  // without widening.
  if (axis.ToScale()) {
    out += " (to scale)";
  } else if (axis.Breaks().empty()) {
    out += " (to scale but for small structures, widened to be seen)";
  } else {
    out += axis.Widened() ? " (not to scale: long empty stretches cut out, small structures widened)"
                          : " (not to scale: long empty stretches cut out)";
  }
  out += "</h4>\n<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"";
  AppendNumber(out, width);
  out += "\" height=\"";
  AppendNumber(out, height);
  out += "\" viewBox=\"0 0 ";
  AppendNumber(out, width);
  out += " ";
  AppendNumber(out, height);
  out += "\">";
  // This fill resolves only when the pattern written by AppendMapDefinitions is in the same page.
  const char* const hatch = "url(#hatch)";  // AppendMapDefinitions

  // The axis: the file (or disk) in light grey, past its end hatched; the
  // end's label above it, the labels of the breaks and of what lies past the
  // end below it.
  const double axisY = 20;
  const double belowY = axisY + 22;
  if (map.end) {
    AppendRect(out, x(0), axisY, axis.X(end), 8, "#ddd");
    // When places reach past the end, the axis extends beyond the file or disk; that stretch is
    // hatched and labelled below the axis.
    if (axis.End() > end) {
      AppendRect(out, x(end), axisY, axis.TotalWidth() - axis.X(end), 8, hatch);
      AppendText(out, (x(end) + kLabelWidth + axis.TotalWidth()) / 2, belowY + 20, "past the " + map.whole + "'s end",
                 R"( class="past" text-anchor="middle")");
    }
  } else {
    // Without a known length, the whole axis is hatched and labelled as unknown.
    AppendRect(out, x(0), axisY, axis.TotalWidth(), 8, hatch);
    AppendText(out, x(0), belowY + 10, "the " + map.whole + "'s length is not known", " class=\"past\"");
  }
  AppendText(out, x(0), axisY - 4, "0", R"( class="tick" text-anchor="end")");
  bool lower = false;  // the labels of neighbouring breaks on two lines
  for (const AxisBreak& gap : axis.Breaks()) {
    // A white rect blanks the bar over each cut and two slanted strokes mark it; the label below
    // gives the length cut out, alternating between two heights.
    AppendRect(out, kLabelWidth + gap.x + 2, axisY - 2, gap.width - 4, 12, "#fff");
    out += "<path d=\"M";
    AppendNumber(out, kLabelWidth + gap.x + gap.width / 2 - 6);
    out += " ";
    AppendNumber(out, axisY + 12);
    out += " l6 -16 M";
    AppendNumber(out, kLabelWidth + gap.x + gap.width / 2);
    out += " ";
    AppendNumber(out, axisY + 12);
    out += R"( l6 -16" stroke="#333" fill="none"/>)";
    AppendText(out, kLabelWidth + gap.x + gap.width / 2, belowY + (lower ? 10 : 0), LengthText(gap.end - gap.start),
               R"( class="break" text-anchor="middle")");
    lower = !lower;
  }

  for (std::size_t i = 0; i < map.rows.size(); ++i) {
    const Row& row = map.rows[i];
    const double y = kAxisHeight + kRowHeight * static_cast<double>(i);
    // Mark rows carry their CSS class and their check name as data-check; structure rows share one
    // class.
    if (!row.cssClass.empty()) {
      out += "<g class=\"" + row.cssClass + "\" data-check=\"";
      AppendEscaped(out, row.check);
      out += "\">";
    } else {
      out += "<g class=\"structure\">";
    }
    if (!row.title.empty()) {
      out += "<title>";
      AppendEscaped(out, row.title);
      out += "</title>";
    }
    AppendText(out, 4, y + 13, row.label);
    // An unplaced mark gets a hatched bar across the whole axis and a small square of its colour
    // at the start, so its colour still shows.
    if (row.placeUnknown) {
      AppendRect(out, x(0), y + 3, axis.TotalWidth(), 12, hatch, " stroke-width=\"2\"");
      AppendRect(out, x(0), y + 3, 12, 12, row.colour);
    }
    for (const Place& place : row.places) {
      // Both the start and the width come from the axis, so a cut or widened range is drawn as the
      // axis maps it.
      AppendRect(out, x(place.offset), y + 3, axis.Width({place.offset, EndOf(place)}), 12, row.colour);
    }
    out += "</g>";
  }
  // The end marker through every row, named at the top.
  if (map.end) {
    out += "<line x1=\"";
    AppendNumber(out, x(end));
    out += "\" x2=\"";
    AppendNumber(out, x(end));
    out += "\" y1=\"";
    AppendNumber(out, axisY - 2);
    out += "\" y2=\"";
    AppendNumber(out, height);
    out += R"(" stroke="#000" stroke-dasharray="3 2"/>)";
    // Beside the marker, on the side with more room.
    const bool left = axis.X(end) > axis.TotalWidth() / 2;
    // The label gives the end as an LBA on the disk map and as a byte offset on the file map.
    AppendText(out, x(end) + (left ? -4 : 4), axisY - 6,
               "end of " + map.whole + " " + (map.lbas ? "LBA " + HexNumber(end / map.sector) : HexNumber(end)),
               left ? R"( class="tick" text-anchor="end")" : " class=\"tick\"");
  }
  out += "</svg>\n";
}

// The failure, then each GPT finding, warning and structure finding, each
// finding in the next colour.
std::vector<Mark> MarksOf(const ImageRecord& record) {
  std::vector<Mark> marks;
  if (record.failure) {
    const Failure& failure = *record.failure;
    marks.push_back({failure.check, FailureSentence(record), true, kFailureColour, PlaceOf(failure)});
  }
  // Counts findings only, so the failure uses up no colour: with a failure and seven findings, the
  // seventh takes index 6, and 6 % 6 = 0 gives the first colour again. Each call runs before its
  // push_back, so marks.size() counts only earlier marks.
  const auto colour = [&] {
    return kFindingColours[(marks.size() - (record.failure ? 1 : 0)) % kFindingColours.size()];
  };
  for (std::size_t i = 0; i < record.gpt_findings.size(); ++i) {
    const Finding& finding = record.gpt_findings[i];
    marks.push_back({finding.check, GptFindingSentence(record, i), false, colour(), PlaceOf(finding)});
  }
  for (std::size_t i = 0; i < record.warnings.size(); ++i) {
    const Warning& warning = record.warnings[i];
    marks.push_back({warning.check, WarningSentence(record, i), false, colour(), PlaceOf(warning)});
  }
  for (const StructureFinding& finding : record.structure_findings) {
    // A structure finding's own description serves as its sentence.
    marks.push_back({finding.check, finding.description, false, colour(), PlaceOf(finding)});
  }
  return marks;
}

}  // namespace

void AppendMapDefinitions(std::string& out) {
  out +=
      "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs><pattern id=\"hatch\" "
      "width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\"><rect width=\"3\" "
      "height=\"6\" fill=\"#bbb\"/></pattern></defs></svg>\n";
}

// Writes nothing for a record without map facts. The same number names the section's id and the
// heading's link to the row-number anchor.
void AppendImageMaps(std::string& out, const ImageRecord& record, std::size_t number) {
  if (!record.map) return;
  const MapFacts& facts = *record.map;
  const std::vector<Mark> marks = MarksOf(record);
  const std::string id = "map-" + std::to_string(number);
  out += R"(<section class="map" id=")" + id + "\" data-verdict=\"";
  out += VerdictName(record.verdict);
  out += "\">\n<h3><a href=\"#row-" + std::to_string(number) + "\">";
  AppendEscaped(out, record.path);
  out += "</a> <span class=\"verdict ";
  out += VerdictName(record.verdict);
  out += "\">";
  out += VerdictName(record.verdict);
  out += "</span></h3>\n";
  AppendMap(out, FileMap(facts, marks));
  // The disk map appears only when DiskMap finds something to draw there.
  if (const std::optional<Map> disk = DiskMap(facts, marks)) AppendMap(out, *disk);
  // The list repeats each mark with a swatch in its row's colour, and the advice goes in its own
  // element rather than in the plain text used for the tooltip.
  if (!marks.empty()) {
    out += "<ul class=\"findings\">\n";
    for (const Mark& mark : marks) {
      out += R"(<li><span class="swatch" style="background:)";
      out += mark.colour;
      out += "\"></span><code>";
      AppendEscaped(out, CheckName(mark.check));
      out += "</code> on ";
      AppendEscaped(out, StructureName(mark.place));
      out += ": ";
      AppendEscaped(out, mark.sentence);
      AppendAdvice(out, mark.check);
      out += "</li>\n";
    }
    out += "</ul>\n";
  }
  out += "</section>\n";
}

}  // namespace vhdx_inspect::views::html
