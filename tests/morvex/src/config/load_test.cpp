/*
 * Checks how settings are read from TOML files, from sections of project manifests and from the
 * user's or project's own location. The parsing and reading functions return a PartialConfig or a
 * message that names the source, while load_toml_config reduces a failure to no value. Fields
 * absent from the source stay unset, so they can be told from values given as empty. The last two
 * tests check which path or file wins.
 */
#include "morvex/src/config/load.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "morvex/src/temp_repo.hpp"

namespace load = morvex::config::load;
using morvex::config::PartialConfig;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;

TEST(SettingsReader, ReadsEveryKeyAndIgnoresOthers) {
  auto p = load::parse_toml_config(
      "include_exts = [\"rs\", \"go\"]\nexclude_dirs = []\nproject_name = \"n\"\npurpose = \"p\"\nextra = 1\n",
      "s.toml");
  ASSERT_TRUE(p) << p.message();
  // exclude_dirs = [] is kept as an empty list, which differs from the unset field an empty file
  // gives.
  EXPECT_EQ(*p, (PartialConfig{Strings{"rs", "go"}, Strings{}, std::string("n"), std::string("p")}));
  auto empty = load::parse_toml_config("", "s.toml");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, PartialConfig{});
}

// A bad value names the file and the key, so the user knows what to fix.
TEST(SettingsReader, ErrorsNameFileAndKey) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"include_exts = \"rs\"\n", "s.toml: `include_exts` must be an array of strings, not a string"},
      {"exclude_dirs = [\"a\", 2]\n", "s.toml: `exclude_dirs[1]` must be a string, not an integer"},
      {"include_exts = [[\"a\"]]\n", "s.toml: `include_exts[0]` must be a string, not an array"},
      {"project_name = 3\n", "s.toml: `project_name` must be a string, not an integer"},
      {"purpose = { a = 1 }\n", "s.toml: `purpose` must be a string, not a table"},
      {"[include_exts]\n", "s.toml: `include_exts` must be an array of strings, not a table"},
      {"purpose = 1979-05-27\n", "s.toml: `purpose` must be a string, not a date"},
      {"purpose = \"a\"\npurpose = \"b\"\n", "s.toml:2:"},
      {"purpose = \n", "s.toml:1:"},
      {"x = 99999999999999999999\n", "s.toml:1:"},
      {"purpose = \"\xff\"\n", "s.toml is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    auto p = load::parse_toml_config(c.text, "s.toml");
    ASSERT_FALSE(p) << c.text;
    EXPECT_THAT(p.message(), HasSubstr(c.message)) << c.text;
  }
}

TEST(SettingsFiles, UnreadableFilesAreErrorsAndNeverBlock) {
  TempRepo repo;
  EXPECT_THAT(load::read_toml_config(repo.root / "missing.toml").message(), HasSubstr("missing.toml"));
  repo.mkdir("dir.toml");
  EXPECT_THAT(load::read_toml_config(repo.root / "dir.toml").message(), HasSubstr("is not a regular file"));
  // A FIFO would block a plain read forever.
  ASSERT_EQ(::mkfifo((repo.root / "fifo.toml").c_str(), 0600), 0);
  EXPECT_THAT(load::read_toml_config(repo.root / "fifo.toml").message(), HasSubstr("is not a regular file"));
  // c3 opens a two-byte sequence and 28 is not a continuation byte, so the text is not UTF-8.
  repo.write("bad.toml", "purpose = \"\xc3\x28\"\n");
  EXPECT_THAT(load::read_toml_config(repo.root / "bad.toml").message(), HasSubstr("not valid UTF-8"));
  // The same file gives no value and no message here; a caller that needs the reason uses
  // read_toml_config.
  EXPECT_FALSE(load::load_toml_config(repo.root / "bad.toml").has_value());
}

TEST(ManifestSections, ErrorsNameFileAndKey) {
  // In package.json the section may be an object or an array read by position, where position 1
  // must be a list of strings. Five values are refused, as there are four settings. In TOML the
  // key in the message carries its full table path.
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"Cargo.toml", "[workspace.metadata.morvex]\ninclude_exts = \"rs\"\n",
       "Cargo.toml: `workspace.metadata.morvex.include_exts` must be an array of strings, not a string"},
      {"Cargo.toml", "[package.metadata]\nmorvex = 1\n",
       "Cargo.toml: `package.metadata.morvex` must be a table, not an integer"},
      {"Cargo.toml", "[package]\nname = \"x\"\n", "has no [workspace.metadata.morvex] or [package.metadata.morvex]"},
      {"pyproject.toml", "[tool.morvex]\npurpose = false\n",
       "pyproject.toml: `tool.morvex.purpose` must be a string, not a boolean"},
      {"pyproject.toml", "[project]\n", "has no [tool.morvex] section"},
      {"package.json", R"({"morvex": {"exclude_dirs": [1]}})",
       "package.json: `morvex.exclude_dirs[0]` must be a string, not a number"},
      {"package.json", R"({"morvex": [["a"], "b"]})",
       "package.json: `morvex[1]` must be an array of strings, not a string"},
      {"package.json", R"({"morvex": [null, null, null, null, null]})", "`morvex` holds 5 values"},
      {"package.json", R"({"morvex": null})", "`morvex` must be an object or an array, not null"},
      {"package.json", R"({"morvex": )", "package.json: invalid JSON"},
      {"package.json", R"([1, 2])", "has no top-level key \"morvex\""},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    repo.write(c.file, c.text);
    const auto path = repo.root / c.file;
    const std::string name = c.file;
    // Any name but the first two goes to the pyproject reader, so a new kind of manifest in the
    // table needs its own branch here.
    auto p = name == "Cargo.toml"       ? load::read_cargo_section(path)
             : name == "package.json" ? load::read_package_json_section(path)
                                      : load::read_pyproject_section(path);
    ASSERT_FALSE(p) << c.text;
    EXPECT_THAT(p.message(), HasSubstr(c.message)) << c.text;
    EXPECT_THAT(p.message(), HasSubstr(repo.root.string())) << c.text;
  }
}

TEST(ManifestSections, JsonFormsAndDuplicates) {
  TempRepo repo;
  // The last occurrence of a key counts; null is absent.
  repo.write("package.json", R"({"morvex": {"purpose": "a", "purpose": "b", "project_name": null}})");
  auto p = load::read_package_json_section(repo.root / "package.json");
  ASSERT_TRUE(p) << p.message();
  EXPECT_EQ(p->purpose, std::optional<std::string>("b"));
  EXPECT_FALSE(p->project_name.has_value());
  // An empty array is accepted and leaves the settings unset.
  repo.write("package.json", R"({"morvex": []})");
  p = load::read_package_json_section(repo.root / "package.json");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, PartialConfig{});
}

TEST(UserConfigDir, FollowsXdgThenHome) {
  // An absolute XDG_CONFIG_HOME wins. A relative, empty or unset one falls back to .config under
  // HOME, and HOME must be absolute too, or there is no path.
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  } cases[] = {
      {"/x/cfg", "/h", "/x/cfg/morvex/config.toml"},
      {"relative/cfg", "/h", "/h/.config/morvex/config.toml"},
      {"", "/h", "/h/.config/morvex/config.toml"},
      {nullptr, "/h", "/h/.config/morvex/config.toml"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "relative-home", std::nullopt},
  };
  for (const auto& c : cases) {
    // Both variables are fixed for each case, so the environment of the test run cannot choose the
    // path.
    EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
    EnvGuard home("HOME", c.home);
    auto path = load::global_config_path();
    if (!c.expected) {
      EXPECT_FALSE(path.has_value()) << (c.home ? c.home : "(no HOME)");
    } else {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(path->string(), *c.expected);
    }
  }
}

TEST(ProjectDotfile, ConfigDirOnlyWhenTheDotfileGivesNothing) {
  TempRepo repo;
  repo.write(".config/morvex.toml", "purpose = \"config dir\"\n");
  EXPECT_EQ(load::load_project_dotfile(repo.root)->purpose, std::optional<std::string>("config dir"));
  // The two files are not merged: once .morvex.toml gives a setting, the purpose in
  // .config/morvex.toml is no longer seen.
  repo.write(".morvex.toml", "project_name = \"dot\"\n");
  auto p = load::load_project_dotfile(repo.root);
  EXPECT_EQ(p->project_name, std::optional<std::string>("dot"));
  EXPECT_FALSE(p->purpose.has_value());
  // The unclosed array makes the dotfile unparsable, which counts as giving nothing, so the config
  // directory is used again.
  repo.write(".morvex.toml", "project_name = [\n");
  EXPECT_EQ(load::load_project_dotfile(repo.root)->purpose, std::optional<std::string>("config dir"));
}
