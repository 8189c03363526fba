/*
 * Checks how a project's name and description are drawn from Cargo.toml, CMakeLists.txt,
 * pyproject.toml, setup.cfg, package.json and README files. The rule tests hand text straight to
 * the parsers, mostly through tables of named cases run by one helper. The file tests then go
 * through the read functions on a temporary repository, which brings in the choice of file and the
 * handling of unreadable ones. For the metadata parsers, no value means that neither field was
 * found, while a ProjectMetadata with one empty string means that just the other was. The parsers
 * match text patterns and not the full grammar of each format, and many cases pin where that
 * shows.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "morvex/src/generator.hpp"
#include "morvex/src/temp_repo.hpp"

namespace gen = morvex::generator;
using gen::ProjectMetadata;
using morvex_test::TempRepo;

namespace {

using Meta = std::optional<ProjectMetadata>;
using Text = std::optional<std::string>;

// One input of a text reader and what it gives.
template <class Want>
struct Case {
  // Printed when a case fails, since the text itself often runs over several lines.
  const char* name;
  const char* text;
  Want want;
};

// Runs one parser over a table. The result type and the table length are both deduced from the
// array, so a new row needs no other change.
template <class Want, class Parse, std::size_t N>
void expect_each(Parse parse, const Case<Want> (&cases)[N]) {
  for (const Case<Want>& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.name;
}

}  // namespace

// The reader takes a single line: the key at the very start, an equals sign, then a value whose
// opening and closing quotes match and end the line. A trailing comment therefore makes the line
// unusable. An empty string is a valid value and differs from no value, and escapes are not
// decoded.
TEST(ProjectMetadataRules, TomlStringValue) {
  struct Case {
    const char* line;
    Text want;
  };
  const Case cases[] = {
      {R"(name = "demo")", "demo"},
      {R"(name="demo")", "demo"},
      {"name \t=\t 'single'", "single"},
      {R"(name = "")", ""},
      {R"(name = "a\"b")", R"(a\"b)"},  // taken as written
      {R"(name = "mixed')", std::nullopt},
      {R"(name = ")", std::nullopt},
      {"name = demo", std::nullopt},
      {R"(name = "x" # note)", std::nullopt},
      {R"(namespace = "x")", std::nullopt},
      {R"( name = "x")", std::nullopt},  // the line must start with the key
      {R"(name "x")", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gen::toml_string_value(c.line, "name"), c.want) << c.line;
}

// Looks at one line at a time, so an object written on one line is not read. Lines whose value is
// empty, a number, absent or the quoted word "null" are skipped and the search goes on, which is
// how "later" and "kept" are reached. Several trailing commas are tolerated, but a blank between
// the value and its comma is not.
TEST(ProjectMetadataRules, JsonStringField) {
  struct Case {
    const char* content;
    Text want;
  };
  const Case cases[] = {
      {"{\n  \"name\": \"demo\",\n  \"version\": \"1\"\n}", "demo"},
      {"{\"name\": \"one line\"}", std::nullopt},  // the line starts with "{"
      {"\"name\": \"a:b\",,", "a:b"},
      {"\"name\": \"x\" ,", std::nullopt},
      {"\"name\": \"null\",\n\"name\": \"later\"", "later"},
      {"\"name\": \"\",\n\"name\": 3,\n\"name\"\n\"name\": \"kept\"", "kept"},
      {"\"names\": \"no\"", std::nullopt},
      {"  \"name\"  :  \"spaced\"  \r\n", "spaced"},
      {"\"name\": \"esc\\\"aped\"", "esc\\\"aped"},
  };
  for (const Case& c : cases) EXPECT_EQ(gen::json_string_field(c.content, "name"), c.want) << c.content;
}

// Follows the section state through the file. Only keys under [package] count, and a second
// [package] section can overwrite the first, so "b" replaces "a" while the name under [lib] is
// ignored.
TEST(ProjectMetadataRules, Cargo) {
  // For triple quotes, the lines up to the closing marker are trimmed and joined with one space,
  // and blank ones are dropped: "First line", an empty line and "second line" give "First line
  // second line". While collecting, a line like "[other]" is text and not a header. Without a
  // closing marker the collected text is discarded.
  const Case<Meta> cases[] = {
      {"name and description", "[package]\nname = \"demo\"\ndescription = \"A demo.\"\n", ProjectMetadata{"demo", "A demo."}},
      {"only a name", "[package]\nname = \"demo\"\n", ProjectMetadata{"demo", ""}},
      {"neither", "[package]\nversion = \"1\"\n", std::nullopt},
      {"outside the package section", "name = \"top\"\n[dependencies]\nname = \"dep\"\n", std::nullopt},
      {"workspace package header", "[workspace.package]\ndescription = \"no\"\n[package]\nname = \"p\"\n",
       ProjectMetadata{"p", ""}},
      {"a second package section", "[package]\nname = \"a\"\n[lib]\nname = \"lib\"\n[package]\nname = \"b\"\n",
       ProjectMetadata{"b", ""}},
      {"triple quotes over lines",
       "[package]\ndescription = \"\"\"\n  First line\n\n  second line\n\"\"\" trailing\nname = \"n\"\n",
       ProjectMetadata{"n", "First line second line"}},
      {"text after the opening quotes is dropped", "[package]\ndescription = \"\"\"lost\nkept\n\"\"\"\n",
       ProjectMetadata{"", "kept"}},
      {"headers are not seen while collecting", "[package]\ndescription = \"\"\"\n[other]\n\"\"\"\nname = \"n\"\n",
       ProjectMetadata{"n", "[other]"}},
      {"never closed", "[package]\nname = \"n\"\ndescription = \"\"\"\nlost\n", ProjectMetadata{"n", ""}},
      {"opened and closed on one line", "[package]\ndescription = \"\"\"One line.\"\"\"\nname = \"n\"\n",
       ProjectMetadata{"n", "One line."}},
      {"later values replace earlier ones", "[package]\ndescription = \"a\"\ndescription = \"b\"\n",
       ProjectMetadata{"", "b"}},
      {"carriage returns", "[package]\r\nname = \"crlf\"\r\n", ProjectMetadata{"crlf", ""}},
  };
  expect_each(gen::parse_cargo_metadata, cases);
}

// The call may spread over lines, so its text is gathered until the parentheses balance or the
// file ends. Comments are cut from each line first, even within quotes, which turns "a # b" into
// "a ".
TEST(ProjectMetadataRules, CMake) {
  // The unclosed quote shows the joining: the value runs to the end of the gathered text and keeps
  // the space that stands for the line break. In the nested case, "(y)" must not end the call
  // early, and the quoted "B" of the next command must not be picked up. VERSION in the first
  // place is a keyword, so the name stays empty.
  const Case<Meta> cases[] = {
      {"one line",
       "cmake_minimum_required(VERSION 3.20)\nproject(MyLib VERSION 1.2 DESCRIPTION \"A small library\" LANGUAGES "
       "CXX)\n",
       ProjectMetadata{"MyLib", "A small library"}},
      {"capital P", "Project(MyLib DESCRIPTION \"Text\")\n", ProjectMetadata{"MyLib", "Text"}},
      {"any letter case", "PROJECT(Up)\n", ProjectMetadata{"Up", ""}},
      {"a space before the parenthesis", "project (MyLib DESCRIPTION \"Text\")\n", std::nullopt},
      {"over several lines",
       "project(\n  MyLib # the name\n  VERSION 1.2\n  DESCRIPTION \"A small library\"\n  LANGUAGES CXX\n)\n",
       ProjectMetadata{"MyLib", "A small library"}},
      {"the version keyword first", "project(VERSION 1.0 DESCRIPTION \"d\")\n", ProjectMetadata{"", "d"}},
      {"a name closing the call", "project(Solo)\n", ProjectMetadata{"Solo", ""}},
      {"quotes stay", "project(\"Quoted\")\n", ProjectMetadata{"\"Quoted\"", ""}},
      {"no closing quote", "project(X DESCRIPTION \"open to the end)\n", ProjectMetadata{"X", "open to the end) "}},
      {"description not quoted", "project(X DESCRIPTION plain)\n", ProjectMetadata{"X", ""}},
      {"a comment cuts even inside quotes", "project(X DESCRIPTION \"a # b\")\n", ProjectMetadata{"X", "a "}},
      {"only the first call", "project(First)\nproject(Second DESCRIPTION \"no\")\n", ProjectMetadata{"First", ""}},
      {"nested parentheses", "project(N DESCRIPTION \"x (y)\" LANGUAGES C)\nset(A \"B\")\n",
       ProjectMetadata{"N", "x (y)"}},
      {"still open at the end", "project(Open\n  DESCRIPTION \"d\"\n", ProjectMetadata{"Open", "d"}},
      {"commented out", "# project(Nope)\n", std::nullopt},
      {"nothing in the call", "project()\n", std::nullopt},
  };
  expect_each(gen::parse_cmake_metadata, cases);
}

// Only the exact [project] table counts. [project.urls] is a table of its own and ends it, so the
// description there is not taken, and a name given before [project] is ignored.
TEST(ProjectMetadataRules, Pyproject) {
  const Case<Meta> cases[] = {
      {"project table", "[project]\nname = \"pkg\"\ndescription = \"A package.\"\n", ProjectMetadata{"pkg", "A package."}},
      {"only a tool table", "[tool.poetry]\nname = \"poetry-name\"\ndescription = \"no\"\n", std::nullopt},
      {"a table after the project table", "[project]\nname = \"pkg\"\n[project.urls]\ndescription = \"no\"\n",
       ProjectMetadata{"pkg", ""}},
      {"a table before it", "[build-system]\nname = \"no\"\n[project]\ndescription = \"yes\"\n",
       ProjectMetadata{"", "yes"}},
  };
  expect_each(gen::parse_pyproject_metadata, cases);
}

// Values here are unquoted and taken as the rest of the line. As with the other formats, the next
// section header ends the collecting.
TEST(ProjectMetadataRules, SetupCfg) {
  const Case<Meta> cases[] = {
      {"metadata section", "[metadata]\nname = acme-cli\ndescription = The command line.\n",
       ProjectMetadata{"acme-cli", "The command line."}},
      {"another section", "[options]\nname = no\n", std::nullopt},
      {"a section after it", "[metadata]\nname = a\n[options]\ndescription = no\n", ProjectMetadata{"a", ""}},
  };
  expect_each(gen::parse_setup_cfg_metadata, cases);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The section comes back as a flat list in file order. An indented line with an equals sign
  // becomes a pair of its own after the key it belongs to, whose value is empty. The comment line
  // is dropped, and the key under [other] stays out.
  EXPECT_EQ(gen::ini_section("[options.entry_points]\nconsole_scripts =\n    tool = tool.main:cli\n"
                             "    other = tool.other:run\n# note\n[other]\nx = 1\n",
                             "options.entry_points"),
            (Pairs{{"console_scripts", ""}, {"tool", "tool.main:cli"}, {"other", "tool.other:run"}}));
  // Indented lines without an equals sign keep their text as the value under an empty key, so list
  // entries are not lost.
  EXPECT_EQ(gen::ini_section("[options]\npackages =\n    acme\n    acme.cli\n", "options"),
            (Pairs{{"packages", ""}, {"", "acme"}, {"", "acme.cli"}}));
}

TEST(ProjectMetadataRules, PackageJson) {
  EXPECT_EQ(gen::parse_package_json_metadata("{\n  \"name\": \"web\",\n  \"description\": \"The web app.\"\n}\n"),
            (ProjectMetadata{"web", "The web app."}));
  EXPECT_EQ(gen::parse_package_json_metadata("{\n  \"name\": \"web\"\n}\n"), (ProjectMetadata{"web", ""}));
  // null is not a string, so the description counts as not found. With no name either, the result
  // is no value rather than two empty strings.
  EXPECT_EQ(gen::parse_package_json_metadata("{\n  \"description\": null\n}\n"), std::nullopt);
  EXPECT_EQ(gen::parse_package_json_metadata("{\"name\": \"web\"}"), std::nullopt);
}

// Takes the first line that reads like prose and has at least 20 bytes after trimming. Heading
// marks are removed before measuring: "# Demo" leaves 4 bytes and is passed over, while the longer
// heading leaves 24 and is taken. Rules, markup, images, link lines, badge addresses and
// quotations are skipped whatever their length. In the badge case the last line, "Prose.", is too
// short, so nothing remains.
TEST(ProjectMetadataRules, Readme) {
  const Case<Text> cases[] = {
      {"short title and badge", "# Demo\n\n[![build](https://x/badge.svg)](https://x)\nA tool that maps code for agents.\n",
       "A tool that maps code for agents."},
      {"a long title is taken", "## A title of twenty bytes!\nLater prose that is long enough.\n",
       "A title of twenty bytes!"},
      {"rules, markup and images", "====\n---\n***\n<p align=\"center\">\n![logo](logo.png)\nThe first real line here.\n",
       "The first real line here."},
      {"links and link lists", "[Docs](docs.md) and more text\n- [one](a)\n* [two](b)\nPlain prose line of text.\n",
       "Plain prose line of text."},
      {"badge host and quotation", "Build status: https://img.shields.io/x/y\n> A quotation of some length\nProse.\n",
       std::nullopt},
      {"exactly 20 bytes", "12345678901234567890\n", "12345678901234567890"},
      {"19 bytes", "1234567890123456789\n", std::nullopt},
      {"padded", "   \t  Padded prose line of text.   \r\n", "Padded prose line of text."},
  };
  expect_each(gen::parse_readme_description, cases);
}

// Moves from the parsers to the files themselves: a missing file, one below the root, and ones
// that cannot be read as text all have to give no value.
TEST(ProjectMetadataFiles, ReadFromTheRootOnly) {
  TempRepo repo;
  EXPECT_EQ(gen::read_cargo_metadata(repo.root), std::nullopt);
  EXPECT_EQ(gen::read_readme_description(repo.root), std::nullopt);

  // The one Cargo.toml so far lies in a subfolder, so the root must still count as having none.
  repo.write("sub/Cargo.toml", "[package]\nname = \"deep\"\n");
  repo.write("CMakeLists.txt", "project(Tool DESCRIPTION \"Builds it\")\n");
  repo.write("pyproject.toml", "[project]\nname = \"py\"\n");
  repo.write("package.json", "{\n  \"description\": \"Web.\"\n}\n");
  EXPECT_EQ(gen::read_cargo_metadata(repo.root), std::nullopt);
  EXPECT_EQ(gen::read_cmake_metadata(repo.root), (ProjectMetadata{"Tool", "Builds it"}));
  EXPECT_EQ(gen::read_pyproject_metadata(repo.root), (ProjectMetadata{"py", ""}));
  EXPECT_EQ(gen::read_package_json_metadata(repo.root), (ProjectMetadata{"", "Web."}));

  // Not UTF-8, or not a regular file: nothing, and no read that never ends.
  repo.write("Cargo.toml", "[package]\nname = \"\xff\"\n");
  EXPECT_EQ(gen::read_cargo_metadata(repo.root), std::nullopt);
  std::filesystem::remove(repo.root / "pyproject.toml");
  // With no writer on the FIFO, a plain open for reading would hang the test here.
  ASSERT_EQ(::mkfifo((repo.root / "pyproject.toml").c_str(), 0600), 0);
  EXPECT_EQ(gen::read_pyproject_metadata(repo.root), std::nullopt);
  std::filesystem::remove(repo.root / "package.json");
  std::filesystem::create_symlink("/dev/zero", repo.root / "package.json");
  EXPECT_EQ(gen::read_package_json_metadata(repo.root), std::nullopt);
}

// Adds the files from the lowest precedence upward, so that each new one takes over from the last:
// README, then README.txt, then README.rst.
TEST(ProjectMetadataFiles, FirstReadableReadmeOnly) {
  TempRepo repo;
  repo.write("README", "The plain README has prose.\n");
  EXPECT_EQ(gen::read_readme_description(repo.root), "The plain README has prose.");
  repo.write("README.txt", "The text README has prose.\n");
  EXPECT_EQ(gen::read_readme_description(repo.root), "The text README has prose.");
  // The first readable one is the only one consulted, even when it yields nothing.
  repo.write("README.rst", "Short\n");
  EXPECT_EQ(gen::read_readme_description(repo.root), std::nullopt);
  // One that cannot be read is passed over.
  repo.mkdir("README.md");
  EXPECT_EQ(gen::read_readme_description(repo.root), std::nullopt);
  std::filesystem::remove(repo.root / "README.rst");
  EXPECT_EQ(gen::read_readme_description(repo.root), "The text README has prose.");
  // Invalid UTF-8 counts as unreadable, so unlike the short README.rst this file is passed over
  // and the plain README gets its turn.
  repo.write("README.txt", "\xfe not UTF-8 text at all\n");
  EXPECT_EQ(gen::read_readme_description(repo.root), "The plain README has prose.");
}
