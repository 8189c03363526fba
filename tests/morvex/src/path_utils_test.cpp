#include "morvex/src/path_utils.hpp"

#include <gtest/gtest.h>

namespace pu = morvex::path_utils;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

Strings dirs(const std::vector<pu::Subproject>& list) {
  Strings out;
  for (const auto& s : list) {
    EXPECT_EQ(s.prefix, s.dir + "/");
    out.push_back(s.dir);
  }
  return out;
}

std::vector<pu::Subproject> find(const Strings& rel, const fs::path& root = "/repo") {
  std::vector<fs::path> paths;
  for (const auto& r : rel) paths.push_back(root / r);
  return pu::find_subprojects(paths, root);
}

}  // namespace

TEST(FindSubprojects, InnermostFirstAndRootManifestIgnored) {
  EXPECT_EQ(dirs(find({"Cargo.toml", "crates/core/Cargo.toml", "crates/core/sub/Cargo.toml", "web/package.json"})),
            (Strings{"crates/core/sub", "crates/core", "web"}));
}

TEST(FindSubprojects, WhatMarksASubproject) {
  struct Case {
    const char* name;
    Strings paths;
    Strings expected;
  } cases[] = {
      {"equal lengths keep input order", {"web/package.json", "api/go.mod"}, {"web", "api"}},
      {"two manifests, listed twice", {"app/Cargo.toml", "app/package.json"}, {"app", "app"}},
      {"not manifests", {"a/requirements.txt", "b/CMakeLists.txt", "c/cargo.toml", "d/Cargo.toml.bak"}, {}},
      {"every manifest name",
       {"g/go.mod", "s/Package.swift", "p/pyproject.toml"},
       {"g", "s", "p"}},
      {"dot segments", {"./x/go.mod", "./go.mod"}, {"x"}},
      {"backslashes in a name become slashes", {"win\\dir/go.mod"}, {"win/dir"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dirs(find(c.paths)), c.expected) << c.name;
}

TEST(FindSubprojects, RelativeAndOutsidePaths) {
  // Paths already relative to a relative root, and a path outside the root.
  EXPECT_EQ(dirs(pu::find_subprojects({"repo/web/package.json", "/elsewhere/x/go.mod", "Cargo.toml"}, "repo")),
            (Strings{"/elsewhere/x", "web"}));
  EXPECT_EQ(dirs(pu::find_subprojects({"/repo/web/package.json"}, "/repo/")), Strings{"web"});
  // An empty root: every path lies under it and is taken whole.
  EXPECT_EQ(dirs(pu::find_subprojects({"/x/go.mod", "web/package.json", "./go.mod"}, "")),
            (Strings{"web", "/x"}));
}

TEST(MatchSubproject, InnermostWholeComponentMatch) {
  const auto list = find({"Cargo.toml", "crates/core/Cargo.toml", "crates/core/sub/Cargo.toml", "web/package.json"});
  struct Case {
    const char* path;
    std::optional<std::string> dir;
    const char* inner;
  } cases[] = {
      {"crates/core/sub/src/lib.rs", "crates/core/sub", "src/lib.rs"},
      {"crates/core/src/lib.rs", "crates/core", "src/lib.rs"},
      {"crates/corex/a.rs", std::nullopt, "crates/corex/a.rs"},
      {"web", "web", ""},
      {"website/index.ts", std::nullopt, "website/index.ts"},
      {"README.md", std::nullopt, "README.md"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pu::match_subproject(c.path, list), (pu::SubprojectMatch{c.dir, c.inner})) << c.path;
  }
  EXPECT_EQ(pu::match_subproject("a/b.rs", {}), (pu::SubprojectMatch{std::nullopt, "a/b.rs"}));
}

TEST(MapPathText, EscapesKeepAPathOnItsLineAndComeBackWhole) {
  struct Case {
    std::string path;
    std::string written;
  } cases[] = {
      {"src/main.rs", "src/main.rs"},
      {"we\nird.rs", "we\\nird.rs"},
      {"a\tb\rc.rs", "a\\tb\\rc.rs"},
      {"tick`ed.rs", "tick\\`ed.rs"},
      {"back\\slash.rs", "back\\\\slash.rs"},
      {std::string("bell\x07\x1f\x7f.rs"), "bell\\x07\\x1f\\x7f.rs"},
      {"caf\xC3\xA9.rs", "caf\xC3\xA9.rs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pu::map_path_text(c.path), c.written) << c.path;
    EXPECT_EQ(pu::map_path_from_text(c.written), c.path) << c.written;
  }
  // A backslash that starts no escape stays, also at the end.
  for (const char* kept : {"a\\q.rs", "a\\x4.rs", "a\\xzz.rs", "end\\"}) EXPECT_EQ(pu::map_path_from_text(kept), kept);
}
