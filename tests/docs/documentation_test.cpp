// The documentation keeps up with the checks and with itself: docs/checks.md
// gives every check the library can report its name, severity, structure and
// the views' advice word for word, the JSON program's manual explains every
// structure check with that advice, and every relative link of the README
// and of docs/ reaches a file, and a heading where it names one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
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
  const nlohmann::json schema =
      nlohmann::json::parse(ReadText(kSource / "programs/vhdx-inspect-json/vhdx-inspect-json.schema.json"));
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

// The anchor a heading gets on the usual Markdown hosts: lower case, spaces
// as hyphens, punctuation other than hyphens and underscores dropped.
std::string HeadingAnchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// A Markdown page without its fenced code blocks, which hold no links.
std::string WithoutCodeBlocks(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  std::string line;
  bool inCode = false;
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      inCode = !inCode;
    } else if (!inCode) {
      out += line + '\n';
    }
  }
  return out;
}

std::set<std::string> Anchors(const fs::path& page) {
  std::set<std::string> anchors;
  std::istringstream in(WithoutCodeBlocks(ReadText(page)));
  std::string line;
  static const std::regex kHeading("^#+ +(.*)$");
  std::smatch match;
  while (std::getline(in, line)) {
    if (std::regex_match(line, match, kHeading)) anchors.insert(HeadingAnchor(match[1].str()));
  }
  return anchors;
}

TEST(Documentation, HeadingAnchorsAreTheHostsOnes) {
  EXPECT_EQ(HeadingAnchor("The container's own structure"), "the-containers-own-structure");
  EXPECT_EQ(HeadingAnchor("Python: `import vhdx_inspect`"), "python-import-vhdx_inspect");
  EXPECT_EQ(HeadingAnchor("Building and testing it on Debian 12"), "building-and-testing-it-on-debian-12");
}

TEST(Documentation, EveryRelativeLinkReachesAFileAndItsHeading) {
  std::vector<fs::path> pages = {kSource / "README.md"};
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  ASSERT_GE(pages.size(), 7U);
  // [text](target) and <img src="target">.
  static const std::regex kLink(R"re(\]\(([^)\s]+)\)|src="([^"]+)")re");
  for (const fs::path& page : pages) {
    const std::string text = WithoutCodeBlocks(ReadText(page));
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
      const std::string link = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      if (std::regex_search(link, std::regex("^[a-z]+:"))) continue;  // https:, mailto:
      const std::size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const fs::path target = file.empty() ? page : (page.parent_path() / file).lexically_normal();
      SCOPED_TRACE(page.filename().string() + ": " + link);
      if (!fs::exists(target)) {
        ADD_FAILURE() << target << " does not exist";
        continue;
      }
      if (hash != std::string::npos && target.extension() == ".md") {
        EXPECT_EQ(Anchors(target).count(link.substr(hash + 1)), 1U) << "no such heading in " << target;
      }
    }
  }
}

}  // namespace
}  // namespace docs_test
