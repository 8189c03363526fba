/*
 * Checks how generator settings are built up from defaults, a per-user file, a repository dotfile
 * and a section in a project manifest, each layer replacing just the keys it sets. Detection from
 * marker files such as Cargo.toml runs last and replaces the extension list only if it still
 * equals the default one. The fixture points the per-user directory at an empty temporary one, so
 * each test controls all the sources it reads.
 */
#include "morvex/src/config.hpp"

#include <gtest/gtest.h>

#include "morvex/src/temp_repo.hpp"

namespace config = morvex::config;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using Strings = std::vector<std::string>;

namespace {

// Every test gets its own empty per-user configuration directory, so the
// developer's own global settings file never leaks in.
class GeneratorConfigTest : public ::testing::Test {
 protected:
  TempRepo home;
  TempRepo repo;
  // Must be declared after home, since members are initialised in declaration order and this one
  // uses home's path. Teardown runs in reverse, so the guard goes before the directory does.
  EnvGuard xdg{"XDG_CONFIG_HOME", home.root.c_str()};

  void global(std::string_view text) { home.write("morvex/config.toml", text); }
  config::GeneratorConfig build() { return config::GeneratorConfig::from_root(repo.root); }
};

// What detection gives for a lone Cargo.toml. It is sorted and contains "md", which the default
// list lacks, so it cannot be mistaken for the defaults.
const Strings kRustExts = {"css", "html", "json", "md", "rs", "toml", "yaml"};

}  // namespace

// Order is part of the check, because detection compares the configured list with this one element
// by element.
TEST(GeneratorConfigDefaults, ListsAreTheDocumentedOnesInOrder) {
  const config::GeneratorConfig d;
  EXPECT_EQ(d.include_exts, (Strings{"rs", "ts", "tsx", "js", "jsx", "py", "go", "swift", "java", "c", "cc", "cpp",
                                     "cxx", "h", "hh", "hpp", "hxx", "toml", "yaml", "json", "mod", "sum", "cfg",
                                     "html", "css"}));
  EXPECT_EQ(d.exclude_dirs,
            (Strings{".git", "target", "node_modules", "dist", "build", "__pycache__", "examples", "docs",
                     "docs_src", "site", "_site", "vendor", "testdata", "fixtures", "third_party", "thirdparty",
                     "gmock", "gtest", "googletest"}));
  EXPECT_TRUE(d.project_name.empty());
  EXPECT_TRUE(d.purpose.empty());
}

TEST(GeneratorConfigApply, PresentFieldsReplaceAbsentOnesKeep) {
  config::GeneratorConfig c;
  // The fields are include_exts, exclude_dirs, project_name and purpose. An empty list counts as
  // present and clears the extensions, while nullopt keeps the old value.
  c.apply({Strings{}, std::nullopt, std::string("p"), std::nullopt});
  EXPECT_TRUE(c.include_exts.empty());
  EXPECT_EQ(c.exclude_dirs, config::default_exclude_dirs());
  EXPECT_EQ(c.project_name, "p");
  EXPECT_EQ(c.purpose, "");
}

TEST_F(GeneratorConfigTest, NoSourcesNoMarkersGivesDefaults) {
  EXPECT_EQ(build(), config::GeneratorConfig{});
}

// Cargo.toml is also a marker for detection, yet the result stays at "py" because the manifest has
// already moved the list away from the default.
TEST_F(GeneratorConfigTest, ManifestWinsOverDotfileAndDetectionStaysOut) {
  repo.write(".morvex.toml", "include_exts = [\"rs\"]\n");
  repo.write("Cargo.toml", "[package]\nname = \"x\"\n[package.metadata.morvex]\ninclude_exts = [\"py\"]\n");
  EXPECT_EQ(build().include_exts, Strings{"py"});
}

TEST_F(GeneratorConfigTest, GlobalThenDotfileKeyByKey) {
  global("project_name = \"from-global\"\npurpose = \"global purpose\"\n");
  repo.write(".morvex.toml", "purpose = \"dotfile purpose\"\n");
  const auto c = build();
  EXPECT_EQ(c.project_name, "from-global");
  EXPECT_EQ(c.purpose, "dotfile purpose");
}

// Replacing the exclusions exposes examples/web/package.json, so the script extensions join the
// Rust ones in a single sorted list. This works only if detection runs after the dotfile has been
// applied.
TEST_F(GeneratorConfigTest, DetectionUsesTheExcludedDirsAfterTheChain) {
  repo.write("Cargo.toml", "[package]\nname = \"x\"\n");
  repo.write("examples/web/package.json", "{}");
  // Default exclusions hide the examples directory.
  EXPECT_EQ(build().include_exts, kRustExts);
  repo.write(".morvex.toml", "exclude_dirs = [\"target\"]\n");
  const auto c = build();
  EXPECT_EQ(c.exclude_dirs, Strings{"target"});
  EXPECT_EQ(c.include_exts,
            (Strings{"css", "html", "js", "json", "jsx", "md", "rs", "toml", "ts", "tsx", "yaml"}));
}

// One value of the wrong type discards the whole dotfile, so "lost" never appears, and the file
// under .config is read in its place.
TEST_F(GeneratorConfigTest, BadDotfileIsIgnoredWholeAndConfigDirTried) {
  repo.write(".morvex.toml", "include_exts = \"rs\"\nproject_name = \"lost\"\n");
  repo.write(".config/morvex.toml", "project_name = \"fallback\"\n");
  const auto c = build();
  EXPECT_EQ(c.project_name, "fallback");
  EXPECT_EQ(c.include_exts, config::default_include_exts());
}

TEST_F(GeneratorConfigTest, BadGlobalFileContributesNothing) {
  global("project_name = [1]\npurpose = \"lost\"\n");
  const auto c = build();
  EXPECT_EQ(c, config::GeneratorConfig{});
}

TEST_F(GeneratorConfigTest, UnknownKeysAreIgnored) {
  repo.write(".morvex.toml", "colour = \"blue\"\nproject_name = \"kept\"\n[other]\nx = 1\n");
  EXPECT_EQ(build().project_name, "kept");
}

// An explicit copy of the default list cannot be told from an unset one and is replaced, whereas
// swapping its first two entries is enough to keep it.
TEST_F(GeneratorConfigTest, WhenDetectionReplacesTheExtensionList) {
  struct Case {
    const char* name;
    const char* dotfile;
    Strings expected;
  } cases[] = {
      {"empty list is kept", "include_exts = []\n", {}},
      {"reordered defaults are kept",
       "include_exts = [\"ts\", \"rs\", \"tsx\", \"js\", \"jsx\", \"py\", \"go\", \"swift\", \"java\", \"c\", "
       "\"cc\", \"cpp\", \"cxx\", \"h\", \"hh\", \"hpp\", \"hxx\", \"toml\", \"yaml\", \"json\", \"mod\", \"sum\", "
       "\"cfg\", \"html\", \"css\"]\n",
       {"ts", "rs", "tsx", "js", "jsx", "py", "go", "swift", "java", "c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx",
        "toml", "yaml", "json", "mod", "sum", "cfg", "html", "css"}},
      {"the default list written out is replaced",
       "include_exts = [\"rs\", \"ts\", \"tsx\", \"js\", \"jsx\", \"py\", \"go\", \"swift\", \"java\", \"c\", "
       "\"cc\", \"cpp\", \"cxx\", \"h\", \"hh\", \"hpp\", \"hxx\", \"toml\", \"yaml\", \"json\", \"mod\", \"sum\", "
       "\"cfg\", \"html\", \"css\"]\n",
       kRustExts},
      {"no dotfile", "", kRustExts},
  };
  // Written once and left in place, so the dotfile rewritten in each round is the one thing that
  // differs between cases.
  repo.write("Cargo.toml", "[package]\nname = \"x\"\n");
  for (const auto& c : cases) {
    repo.write(".morvex.toml", c.dotfile);
    EXPECT_EQ(build().include_exts, c.expected) << c.name;
  }
}

// Manifests are tried in the order Cargo.toml, package.json, pyproject.toml until one yields a
// usable section. A bad workspace section ends the search within Cargo.toml, hiding the package
// section, but not the search through the other files. In the npm array form the third position is
// project_name, and nulls before it set nothing.
TEST_F(GeneratorConfigTest, ManifestFallThrough) {
  struct Case {
    const char* name;
    const char* cargo;         // null: no file
    const char* package_json;  // null: no file
    const char* pyproject;     // null: no file
    const char* expected_name;
  } cases[] = {
      {"workspace section wins over package",
       "[workspace.metadata.morvex]\nproject_name = \"ws\"\n[package.metadata.morvex]\nproject_name = \"pkg\"\n",
       nullptr, nullptr, "ws"},
      {"bad workspace section hides the package one",
       "[workspace.metadata.morvex]\nproject_name = 1\n[package.metadata.morvex]\nproject_name = \"pkg\"\n",
       R"({"morvex": {"project_name": "npm"}})", nullptr, "npm"},
      {"workspace without metadata falls to package", "[workspace]\nmembers = []\n[package.metadata.morvex]\n"
       "project_name = \"pkg\"\n", nullptr, nullptr, "pkg"},
      {"section that is not a table", "[package.metadata]\nmorvex = [\"a\"]\n", nullptr,
       "[tool.morvex]\nproject_name = \"py\"\n", "py"},
      {"npm null goes on to pyproject", nullptr, R"({"morvex": null})", "[tool.morvex]\nproject_name = \"py\"\n",
       "py"},
      {"npm string goes on to pyproject", nullptr, R"({"morvex": "x"})", "[tool.morvex]\nproject_name = \"py\"\n",
       "py"},
      {"npm array form", nullptr, R"({"morvex": [null, null, "arr"]})", nullptr, "arr"},
      {"broken Cargo.toml is skipped", "[package\n", R"({"morvex": {"project_name": "npm"}})", nullptr, "npm"},
      {"nothing anywhere", "[package]\nname = \"x\"\n", R"({"name": "x"})", "[tool.other]\n", ""},
  };
  for (const auto& c : cases) {
    // Each case needs its own directory, or a manifest from an earlier row would answer where this
    // one expects none.
    TempRepo r;
    if (c.cargo) r.write("Cargo.toml", c.cargo);
    if (c.package_json) r.write("package.json", c.package_json);
    if (c.pyproject) r.write("pyproject.toml", c.pyproject);
    EXPECT_EQ(config::GeneratorConfig::from_root(r.root).project_name, c.expected_name) << c.name;
  }
}

// A one-element array fills include_exts and leaves the other keys at their defaults. The
// package.json marker adds no script extensions, since the list is no longer the default.
TEST_F(GeneratorConfigTest, NpmArrayFormSetsOnlyTheGivenKeys) {
  repo.write("package.json", R"({"name": "x", "morvex": [["go"]]})");
  const auto c = build();
  EXPECT_EQ(c.include_exts, Strings{"go"});
  EXPECT_EQ(c.exclude_dirs, config::default_exclude_dirs());
}
