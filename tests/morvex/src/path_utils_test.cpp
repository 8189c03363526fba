/*
 * Checks how manifest files mark subprojects, how a path is matched to one of them, how paths are
 * escaped for the map, and how a named path is confined to the root. The list that the finder
 * returns goes straight into the matcher, so its order matters: longer directories come first,
 * which lets the innermost subproject win. The first three groups work on path strings alone,
 * while the last needs real files and symbolic links in a temporary repository.
 */
#include "morvex/src/path_utils.hpp"

#include <gtest/gtest.h>

#include "tests/morvex/src/temp_repo.hpp"

namespace pu = morvex::path_utils;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Reduces the list to its directories for short comparisons, and on the way checks that each
// prefix is the directory plus a slash.
Strings dirs(const std::vector<pu::Subproject>& list) {
  Strings out;
  for (const auto& s : list) {
    EXPECT_EQ(s.prefix, s.dir + "/");
    out.push_back(s.dir);
  }
  return out;
}

// Places the relative names under the root before the search, so the results show that the root is
// stripped again.
std::vector<pu::Subproject> find(const Strings& rel, const fs::path& root = "/repo") {
  std::vector<fs::path> paths;
  for (const auto& r : rel) paths.push_back(root / r);
  return pu::find_subprojects(paths, root);
}

}  // namespace

// `Cargo.toml` directly in the root gives no entry, since the root is not its own subproject.
TEST(FindSubprojects, InnermostFirstAndRootManifestIgnored) {
  EXPECT_EQ(dirs(find({"Cargo.toml", "crates/core/Cargo.toml", "crates/core/sub/Cargo.toml", "web/package.json"})),
            (Strings{"crates/core/sub", "crates/core", "web"}));
}

TEST(FindSubprojects, WhatMarksASubproject) {
  // A directory with two manifests is listed once for each, so callers must expect duplicates.
  // Manifest names are compared whole and with case: `cargo.toml` and `Cargo.toml.bak` do not
  // count.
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
  // A trailing slash on the root makes no difference to the result.
  EXPECT_EQ(dirs(pu::find_subprojects({"/repo/web/package.json"}, "/repo/")), Strings{"web"});
  // An empty root: every path lies under it and is taken whole.
  EXPECT_EQ(dirs(pu::find_subprojects({"/x/go.mod", "web/package.json", "./go.mod"}, "")),
            (Strings{"web", "/x"}));
}

TEST(MatchSubproject, InnermostWholeComponentMatch) {
  // `crates/core/sub/src/lib.rs` lies under both `crates/core` and `crates/core/sub`, and the
  // longer one must be chosen. `crates/corex/a.rs` shares only letters with `crates/core`, not a
  // whole component, so it stays unmatched and is returned unchanged. The directory `web` itself
  // matches with an empty inner path.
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
  // With no subprojects the whole path comes back as the inner part.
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
  // Each case runs both ways. The backslash has to be escaped too, or a name holding a real
  // backslash followed by `n` would be read back as a line break. UTF-8 bytes, as in `café`, are
  // written as they are.
  for (const Case& c : cases) {
    EXPECT_EQ(pu::map_path_text(c.path), c.written) << c.path;
    EXPECT_EQ(pu::map_path_from_text(c.written), c.path) << c.written;
  }
  // A backslash that starts no escape stays, also at the end.
  for (const char* kept : {"a\\q.rs", "a\\x4.rs", "a\\xzz.rs", "end\\"}) EXPECT_EQ(pu::map_path_from_text(kept), kept);
}

// Where a named path leads once links are followed: inside the root or refused with the
// root named; a written path also refuses a link anywhere below the root.
TEST(ResolveInside, LinksAreFollowedAndWritesRefuseThem) {
  const morvex_test::RepoWithAWayOut fixture;
  const morvex_test::TempRepo& repo = fixture.repo;
  repo.write("src/a.rs", "a");
  fs::create_symlink("src/a.rs", repo.root / "in");
  fs::create_symlink("src", repo.root / "indir");
  // The temporary root may itself be reached through a link, so expected results are built from
  // its resolved form.
  const fs::path root = fs::weakly_canonical(repo.root);
  const std::string refusal = fixture.refusal();
  // `inside` is the answer for reading and `writable` the one for writing. They differ for `in`
  // and `indir/a.rs`, whose targets are inside the root but are reached through a link. A file
  // that does not exist yet, such as `src/new/file.md`, is accepted by both, and the root itself
  // by neither.
  const struct {
    fs::path path;
    bool inside;
    bool writable;
  } cases[] = {
      {"src/a.rs", true, true},
      {repo.root / "src/a.rs", true, true},
      {"src/new/file.md", true, true},
      {"src/../src/a.rs", true, true},
      {"in", true, false},
      {"indir/a.rs", true, false},
      {".", false, false},
      {"", false, false},
      {"..", false, false},
      {"src/../../x", false, false},
      {"/etc/passwd", false, false},
      {"out", false, false},
      {"outdir/secret", false, false},
      {fixture.upward(), false, false},
      {"outdir/new", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = pu::resolve_inside(repo.root, c.path);
    EXPECT_EQ(read.ok(), c.inside) << (read.ok() ? read->string() : read.message());
    // Only the read refusal has one fixed text here; a write may be refused with the link message
    // instead.
    if (!read.ok()) {
      EXPECT_EQ(read.message(), refusal);
    }
    const auto written = pu::resolve_write_inside(repo.root, c.path);
    EXPECT_EQ(written.ok(), c.writable) << (written.ok() ? written->string() : written.message());
  }
  // The result names the link's target, not the link.
  EXPECT_EQ(*pu::resolve_inside(repo.root, "in"), root / "src/a.rs");
  // The message names the component that is a link, `indir`, and not the file asked for below it.
  EXPECT_EQ(pu::resolve_write_inside(repo.root, "indir/a.rs").message(),
            (root / "indir").string() +
                " is a symbolic link; a tool does not write through links, so name the file itself or remove the link");
}
