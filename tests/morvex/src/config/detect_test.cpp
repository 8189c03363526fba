/*
 * Checks how file extensions are chosen from project marker files found in a tree.
 * auto_detect_extensions walks from the root, skips excluded directories, joins the sets of the
 * markers it meets and returns them sorted, or no value when it meets none. The tests lay out
 * empty files in temporary repositories, as names and places are enough to decide; the last one
 * calls the exclusion rule directly.
 */
#include "morvex/src/config/detect.hpp"

#include <gtest/gtest.h>

#include "morvex/src/config.hpp"
#include "morvex/src/temp_repo.hpp"

namespace detect = morvex::config::detect;
using morvex_test::TempRepo;
using Strings = std::vector<std::string>;

namespace {

// Has to stay in sorted order, since results are compared element by element.
const Strings kNative = {"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "hxx", "json", "md", "txt", "yaml"};

}  // namespace

TEST(AutoDetect, MarkersSelectTheirSets) {
  // Package.swift counts with a Sources directory or a Swift source beside it; alone, or with
  // sources just deeper down, it gives nothing. Whole marker names keep their case, so makefile
  // does not count, while the .sln and .vcxproj suffixes match in any case.
  struct Case {
    const char* name;
    Strings files;  // a trailing "/" makes a directory
    std::optional<Strings> expected;
  } cases[] = {
      {"nothing", {"src/main.rs", "README.md"}, std::nullopt},
      {"cargo at the root", {"Cargo.toml"}, Strings{"css", "html", "json", "md", "rs", "toml", "yaml"}},
      {"union of nested markers, sorted once",
       {"Cargo.toml", "web/package.json"},
       Strings{"css", "html", "js", "json", "jsx", "md", "rs", "toml", "ts", "tsx", "yaml"}},
      {"go", {"svc/go.mod"}, Strings{"go", "html", "json", "md", "mod", "sum", "yaml"}},
      {"python by requirements", {"requirements.txt"}, Strings{"json", "md", "py", "toml", "yaml"}},
      {"marker under an excluded name", {"node_modules/x/package.json"}, std::nullopt},
      {"marker under a hidden directory", {".cache/package.json", ".git/Cargo.toml"}, std::nullopt},
      {"marker under examples", {"examples/Cargo.toml"}, std::nullopt},
      {"swift with Sources", {"Package.swift", "Sources/"}, Strings{"json", "md", "swift", "yaml"}},
      {"swift alone", {"pkg/Package.swift"}, std::nullopt},
      {"swift beside a source", {"pkg/Package.swift", "pkg/App.SWIFT"}, Strings{"json", "md", "swift", "yaml"}},
      {"swift source only deeper", {"Package.swift", "lib/App.swift"}, std::nullopt},
      {"lower-case makefile", {"makefile", "cargo.toml"}, std::nullopt},
      {"Makefile", {"Makefile"}, kNative},
      {"CMakeLists", {"a/CMakeLists.txt"}, kNative},
      {"solution suffix in any case", {"Tool.SLN"}, kNative},
      {"project suffix in any case", {"app.VcxProj"}, kNative},
      {"a directory named like a marker", {"Cargo.toml/"}, std::nullopt},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    for (const auto& f : c.files) {
      if (f.back() == '/') {
        repo.mkdir(f);
      } else {
        repo.write(f, "");
      }
    }
    EXPECT_EQ(detect::auto_detect_extensions(repo.root, morvex::config::default_exclude_dirs()), c.expected)
        << c.name;
  }
}

TEST(AutoDetect, ExcludedNamesComeFromTheCaller) {
  TempRepo repo;
  repo.write("examples/Cargo.toml", "");
  // One tree gives both answers, so the exclusion must come from the passed list and not from a
  // built-in one.
  EXPECT_FALSE(detect::auto_detect_extensions(repo.root, {"examples"}).has_value());
  EXPECT_TRUE(detect::auto_detect_extensions(repo.root, {}).has_value());
}

TEST(AutoDetect, LinksBelowTheRootAreNotFollowedButTheRootIs) {
  TempRepo repo;
  TempRepo elsewhere;
  elsewhere.write("Cargo.toml", "");
  // Two kinds of link are tried, one to a directory holding a marker and one to a marker itself;
  // following either would yield a value.
  std::filesystem::create_directory_symlink(elsewhere.root, repo.root / "linked");
  std::filesystem::create_symlink(elsewhere.root / "Cargo.toml", repo.root / "Cargo.toml");
  EXPECT_FALSE(detect::auto_detect_extensions(repo.root, {}).has_value());
  // A root that is itself a link is walked.
  EXPECT_TRUE(detect::auto_detect_extensions(repo.root / "linked", {}).has_value());
}

TEST(AutoDetect, HiddenRootIsStillWalkedAndMissingRootGivesNothing) {
  TempRepo repo;
  repo.write(".hidden-root/go.mod", "");
  // A leading dot hides directories below the root, but not the root the caller asked for.
  EXPECT_TRUE(detect::auto_detect_extensions(repo.root / ".hidden-root", {}).has_value());
  EXPECT_FALSE(detect::auto_detect_extensions(repo.root / "missing", {}).has_value());
}

TEST(AutoDetect, DeepTreesDoNotExhaustTheStack) {
  TempRepo repo;
  std::string rel;
  // Nests 200 directories, 400 characters of relative path, with the marker at the very bottom.
  for (int i = 0; i < 200; ++i) rel += "d/";
  repo.write(rel + "go.mod", "");
  EXPECT_TRUE(detect::auto_detect_extensions(repo.root, {}).has_value());
}

TEST(IsExcluded, RootNeverFilesNeverDirectoriesByName) {
  // Depth 0 is the root, which is kept even when its name is listed. Below it a directory is
  // skipped for a leading dot or an exact name: target matches, targets and build do not. Files
  // are kept even under a hidden or listed name.
  const Strings excluded = {"target", "Build"};
  struct Case {
    const char* path;
    std::size_t depth;
    bool dir;
    bool expected;
  } cases[] = {
      {".repo", 0, true, false},   {"target", 0, true, false}, {"target", 1, true, true},
      {"x/.morvex", 2, true, true}, {"build", 1, true, false},  {"Build", 1, true, true},
      {".env", 1, false, false},   {"target", 1, false, false}, {"targets", 1, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect::is_excluded({c.path, c.depth, c.dir}, excluded), c.expected) << c.path << " " << c.depth;
  }
}
