// The documentation keeps up with the checks: docs/checks.md gives every
// check the library can report its name, severity, structure and the views'
// advice word for word, and the JSON program's manual explains every
// structure check with that advice. The pages' links are followed by
// follow_links.cmake, which the Windows zip's test shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "vhdx_inspect/check.h"
#include "views/check_advice.h"

namespace docs_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VHDX_SOURCE_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name the library gives a check, with the structure pass's apart.
// Check numbers stay below 200 (check.h).
std::vector<std::string> CheckNames(bool structureOnly) {
  std::vector<std::string> names;
  for (std::uint16_t number = 1; number < 200; ++number) {
    const auto check = static_cast<vhdx_inspect::Check>(number);
    const std::string name = vhdx_inspect::CheckName(check);
    if (name == "unknown" || (structureOnly && !vhdx_inspect::IsStructureCheck(check))) continue;
    names.push_back(name);
  }
  return names;
}

TEST(Documentation, TheCheckNamesAreReadFromTheLibrary) {
  // A guard on the tests below: an empty list would pass them all.
  EXPECT_GE(CheckNames(true).size(), 29U);
  EXPECT_GT(CheckNames(false).size(), CheckNames(true).size());
}

// One row of docs/checks.md: | number | `name` | severity | `subject` |
// meaning | advice |.
struct CheckRow {
  std::string name;
  std::string severity;
  std::string subject;
  std::string meaning;
  std::string advice;
};

std::map<int, std::vector<CheckRow>> CheckRows(const std::string& page) {
  static const std::regex kRow(
      R"re(\n\| (\d+) \| `([^`|]+)` \| ([^|\n]+) \| `([^`|]+)` \| ([^|\n]+) \| ([^|\n]+) \|(?=\n))re");
  std::map<int, std::vector<CheckRow>> rows;
  for (std::sregex_iterator it(page.begin(), page.end(), kRow), end; it != end; ++it) {
    const std::smatch& row = *it;
    rows[std::stoi(row[1].str())].push_back({row[2].str(), row[3].str(), row[4].str(), row[5].str(), row[6].str()});
  }
  return rows;
}

// The severity a check of the plugin's stages has, by its number's range
// (check.h); the structure pass's checks each say theirs.
std::string StageSeverity(std::uint16_t number) {
  if (number >= 50 && number < 80) return "GPT finding";
  if (number >= 80 && number < 100) return "warning";
  return "failure";
}

TEST(Documentation, TheChecksPageHasOneRowForEveryCheckWithTheViewsAdvice) {
  const std::map<int, std::vector<CheckRow>> rows = CheckRows(ReadText(kSource / "docs/checks.md"));
  for (std::uint16_t number = 1; number < 200; ++number) {
    const auto check = static_cast<vhdx_inspect::Check>(number);
    const std::string name = vhdx_inspect::CheckName(check);
    const auto found = rows.find(number);
    if (name == "unknown") {
      EXPECT_EQ(found, rows.end()) << "docs/checks.md has a row for " << number << ", which names no check";
      continue;
    }
    SCOPED_TRACE(std::to_string(number) + " " + name);
    if (found == rows.end() || found->second.size() != 1) {
      ADD_FAILURE() << "docs/checks.md should have exactly one row for it";
      continue;
    }
    const CheckRow& row = found->second.front();
    EXPECT_EQ(row.name, name);
    EXPECT_EQ(row.subject, vhdx_inspect::CheckSubjectName(vhdx_inspect::SubjectOf(check)));
    const std::string_view advice = vhdx_inspect::views::CheckAdvice(check);
    EXPECT_FALSE(advice.empty()) << "the views give no advice for it";
    EXPECT_EQ(row.advice, advice);
    EXPECT_GE(row.meaning.size(), 20U) << "its meaning is missing";
    if (vhdx_inspect::IsStructureCheck(check)) {
      EXPECT_TRUE(std::regex_match(row.severity, std::regex("(failure|warning)[^|]*"))) << row.severity;
    } else {
      EXPECT_EQ(row.severity, StageSeverity(number));
    }
  }
}

// A manual page's text as it reads: the font macros of a line and roff's
// escapes for the hyphen and the quotes undone, the lines of a paragraph
// joined by spaces.
std::string ReadableRoff(std::string text) {
  text = std::regex_replace(text, std::regex(R"((^|\n)\.(B|I|BR|IR|RB|BI) )"), "$1");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\\(lq|\\\(rq)"), "\"");
  return std::regex_replace(text, std::regex("\n"), " ");
}

// Where else a structure check is explained: a tagged paragraph of the JSON
// program's manual with its severity, ending in the views' advice, and a
// clause of the schema's description.
TEST(Documentation, EveryStructureCheckIsExplainedWhereUsersOfTheJsonProgramLook) {
  const std::string manual = ReadText(kSource / "docs/man/vhdx-inspect-json.1");
  const nlohmann::json schema = nlohmann::json::parse(ReadText(kSource / "views/json/vhdx-inspect-json.schema.json"));
  const std::string schemaText = schema.at("properties")
                                     .at("structure_findings")
                                     .at("items")
                                     .at("properties")
                                     .at("check")
                                     .at("description")
                                     .get<std::string>();
  for (std::uint16_t number = 120; number < 200; ++number) {
    const auto check = static_cast<vhdx_inspect::Check>(number);
    const std::string name = vhdx_inspect::CheckName(check);
    if (name == "unknown") continue;
    SCOPED_TRACE(name);
    const std::string pattern = std::regex_replace(name, std::regex("\\."), "\\.");
    const std::regex tagged("\\n\\.TP\\n\\.BR " + pattern +
                            " \" \\((failure|warning)[^\\n]*\\n([^.\\n](?:[^\\n]*\\n)+?)(?=\\.TP\\n|\\.PP\\n|\\.SH )");
    std::smatch paragraph;
    if (!std::regex_search(manual, paragraph, tagged)) {
      ADD_FAILURE() << "docs/man/vhdx-inspect-json.1 has no paragraph for it";
      continue;
    }
    const std::string text = ReadableRoff(paragraph[2].str());
    const std::string advice = " " + std::string(vhdx_inspect::views::CheckAdvice(check)) + " ";
    EXPECT_GE(text.size(), 20 + advice.size()) << "its meaning is missing";
    EXPECT_TRUE(text.ends_with(advice)) << "its paragraph does not end with the views' advice:\n"
                                        << text << "\n"
                                        << advice;
    const bool described = schemaText.find(" " + name + " (failure") != std::string::npos ||
                           schemaText.find(" " + name + " (warning") != std::string::npos;
    EXPECT_TRUE(described) << "the schema's description of a structure finding's check does not describe it";
  }
}

}  // namespace
}  // namespace docs_test
