// The map generator over real fixture repositories: which files are collected, the
// warning for an unreadable file, the facts cache, the project name, the legend and the
// layered document, with one worker and with several.

#include "morvex/src/generator.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/config/detect.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/tag_vocab.hpp"
#include "tests/base/src/child_test.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/morvex/src/parse_counter.hpp"

namespace fs = std::filesystem;
namespace gen = morvex::generator;
namespace collect = morvex::generator::collect;
using morvex::config::GeneratorConfig;
using Paths = std::vector<std::string>;

namespace {

// Sets only the extensions; every other setting keeps the default of GeneratorConfig, including
// the excluded folder names. The counts expected in tests that call this without arguments rest on
// the default list.
GeneratorConfig settings(std::vector<std::string> exts = {"rs", "go", "md", "cpp", "hpp", "h", "py", "ts"}) {
  GeneratorConfig s;
  s.include_exts = std::move(exts);
  return s;
}

// Keeps the order of its input, so a comparison with a literal list checks the order of the
// collection as well as its contents.
Paths relative(const std::vector<fs::path>& paths, const fs::path& root) {
  Paths out;
  for (const fs::path& p : paths) out.push_back(collect::relative_path(p, root));
  return out;
}

// Walks the document layer by layer, so the result is not in path order overall. Sort it before
// comparing it with a fixed list.
Paths entry_paths(const morvex::types::MorvexFile& doc) {
  Paths out;
  for (const auto& layer : doc.layers) {
    for (const auto& e : layer.entries) out.push_back(e.path);
  }
  return out;
}

// Prints what `collect_files` finds below OLVET_COLLECT_ROOT with the default settings,
// where directory permissions hold: as an unprivileged user when the tests run as root.
TEST(CollectFilesChild, CollectsAsAnUnprivilegedUser) {
  // The body gives up root for good and needs the parameter its parent sets, so in an ordinary run
  // of the tests it must not go on.
  if (!base_test::started_as_child()) GTEST_SKIP() << "only as the child of UnreadableDirectoriesAreSkippedSilently";
  if (::geteuid() == 0) {
    // The group has to change first: once the user is no longer root, the process may not change
    // its group. A failure ends the test here, because root reads a directory whatever its
    // permission bits say and the result would prove nothing.
    ASSERT_EQ(::setgid(65534), 0);
    ASSERT_EQ(::setuid(65534), 0);
  }
  const fs::path root = base_test::child_parameter("OLVET_COLLECT_ROOT");
  // The prefix lets the parent tell these lines from what the test framework prints to the same
  // stream.
  for (const std::string& p : relative(collect::collect_files(root, settings()), root)) std::printf("collected: %s\n", p.c_str());
  std::fflush(stdout);
}

// Works in a child process because the change of user cannot be undone in this one. The paths come
// back through the child's standard output. A child that fails after it has started is reported
// here, and whatever paths it printed are still returned.
Paths collect_unprivileged(const fs::path& root) {
  auto child = base_test::child_test("CollectFilesChild.CollectsAsAnUnprivilegedUser");
  child.set_env("OLVET_COLLECT_ROOT", root.string());
  const auto outcome = base::process::run(child);
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  // A one-element list with a message cannot equal any expected list of paths, so the caller's
  // comparison fails and shows the reason.
  if (finished == nullptr) return {"the child did not run"};
  EXPECT_TRUE(base_test::passed(*finished)) << finished->out << finished->err;
  Paths out;
  constexpr std::string_view kMark = "collected: ";
  // The condition sets nl before the body reads it, and text after the last newline is ignored.
  // With the output "collected: src/a.rs\n", nl is 19, the line is the first 19 characters, and
  // cutting the 11 of the mark leaves "src/a.rs"; start becomes 20, where no newline is found and
  // the loop ends.
  for (std::size_t start = 0, nl; (nl = finished->out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string_view line = std::string_view(finished->out).substr(start, nl - start);
    if (line.starts_with(kMark)) out.emplace_back(line.substr(kMark.size()));
  }
  return out;
}

}  // namespace

TEST(CollectFiles, FilterNamesAndOrder) {
  morvex_test::TempRepo repo;
  const fs::path root = repo.root / ".hidden-root";  // the root itself is never excluded
  auto write = [&](const std::string& rel, std::string_view text = "fn a() {}\n") { repo.write(".hidden-root/" + rel, text); };
  // Nearly each name stands for one rule: upper-case extensions, the map's own MORVEX.md,
  // generated Go files, excluded and hidden folders, hidden files, and names with no extension,
  // only an extension or an empty one. "skip.rs" occurs both as a file and as a folder, since an
  // excluded name drops either.
  for (const char* rel : {"src/a-b.rs", "src/a/b.rs", "src/main.rs", "MAIN.RS", "README.md", "MORVEX.md",
                          "pkg/api.pb.go", "pkg/zz_generated.deepcopy.go", "pkg/ok.go", "node_modules/x/y.rs",
                          "target/debug/z.rs", ".github/x.rs", "src/.secret.rs", "src/skip.rs", "deep/skip.rs/inner.rs",
                          "noext", "src/.rs", "src/trailing.", "src/x.RS"}) {
    write(rel);
  }
  // Links are left out whatever they point to: an endless device, a regular file that is itself
  // collected, or a folder whose files would otherwise appear a second time under "mirror".
  fs::create_symlink("/dev/zero", root / "src/zero.rs");
  fs::create_symlink("main.rs", root / "src/link.rs");
  fs::create_directory_symlink(root / "src", root / "mirror");
  // Opening a FIFO for reading waits for a writer, and none ever comes here, so a collected pipe
  // would hang whoever reads it.
  ASSERT_EQ(::mkfifo((root / "src/pipe.rs").c_str(), 0600), 0);
  // A file name on Linux may hold bytes that are not UTF-8. In the stem such a byte does no harm
  // and shows as U+FFFD in the relative path; in the extension, as in the next file, it keeps the
  // name from matching "rs".
  repo.write(".hidden-root/src/bad\xff.rs", "fn a() {}\n");
  repo.write(".hidden-root/src/ext.r\xff", "fn a() {}\n");
  GeneratorConfig s = settings();
  s.exclude_dirs = {"node_modules", "target", "skip.rs"};
  // Component by component: the directory "a" comes before the file "a-b.rs".
  EXPECT_EQ(relative(collect::collect_files(root, s), root),
            (Paths{"README.md", "pkg/ok.go", "src/a/b.rs", "src/a-b.rs", "src/bad\xEF\xBF\xBD.rs", "src/main.rs"}));
}

TEST(CollectFiles, UnreadableDirectoriesAreSkippedSilently) {
  morvex_test::TempRepo repo;
  repo.write("src/a.rs", "fn a() {}\n");
  repo.write("locked/b.rs", "fn b() {}\n");
  // Takes the rights from the owner too, so the folder is closed to the child even when the tests
  // run as an ordinary user and the child keeps that user.
  fs::permissions(repo.root / "locked", fs::perms::none);
  EXPECT_EQ(collect_unprivileged(repo.root), (Paths{"src/a.rs"}));
  // Without these rights an ordinary user could not delete the file inside, and the folder could
  // not be cleared away.
  fs::permissions(repo.root / "locked", fs::perms::owner_all);
}

// The excluded names that are also package names (build, site, docs, docs_src,
// examples) apply at the top, directly in a package's root, or where git ignores the
// folder; the other names apply at any depth. The collection, the staleness check and
// the marker detection agree, and the tracked files left out are counted in one line.
TEST(CollectFiles, PackageLikeExcludedNamesApplyAtTheTopAPackageRootOrWhereGitIgnoresThem) {
  morvex_test::GitRepo g;
  const auto py = [&](const std::string& rel) { g.write(rel, "def f():\n    pass\n"); };
  g.write("pyproject.toml", "[project]\nname = \"ex\"\n");
  // "pkg", "tpl" and "app" hold no manifest, so the package-like names directly below them are
  // ordinary folders and stay. "libs/core" gets a pyproject.toml below, which turns its "docs"
  // into an excluded one. "vendor" and "node_modules" go at any depth.
  for (const char* rel : {"pkg/operations/build/step.py", "tpl/site/site.py", "pkg/docs/topic.py", "pkg/examples/run.py",
                          "app/docs_src/page.py", "build/gen.py", "docs/conf.py", "examples/demo.py",
                          "libs/core/docs/x.py", "src/app/build/out.py", "pkg/vendor/dep.py", "pkg/node_modules/m.py"}) {
    py(rel);
  }
  g.write("libs/core/pyproject.toml", "[project]\nname = \"core\"\n");
  // Output git ignores below an ordinary folder; a marker there selects nothing.
  g.write(".gitignore", "src/app/build/\n");
  // The only JSON file here, and it lies in ignored output: the extensions detected further down
  // must not gain JavaScript or TypeScript from it.
  g.write("src/app/build/package.json", "{}\n");
  // The note on skipped files counts what git tracks, so the files have to be in the index before
  // it is asked for.
  g.commit("import");
  GeneratorConfig s = settings({"py"});
  std::vector<std::string> skipped;
  const Paths collected = relative(collect::collect_files(g.root(), s, &skipped), g.root());
  EXPECT_EQ(collected, (Paths{"app/docs_src/page.py", "pkg/docs/topic.py", "pkg/examples/run.py",
                              "pkg/operations/build/step.py", "tpl/site/site.py"}));
  // Makes the comparison independent of the order of the walk, and the note below names the
  // folders in this order. Of the seven folders, "src/app/build" has no tracked file and drops
  // out; the other six hold one each, so the total is 6, five are named and "pkg/vendor" becomes
  // the "1 more folders".
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (Paths{"build", "docs", "examples", "libs/core/docs", "pkg/node_modules", "pkg/vendor",
                            "src/app/build"}));
  // The staleness check lists the same files (and the detected extensions).
  g.write(".morvex.toml", "include_exts = [\"py\"]\n");
  Paths listed;
  for (const std::string& rel : morvex::index::freshness::current_indexable_files(g.root())) {
    if (rel.ends_with(".py")) listed.push_back(rel);
  }
  EXPECT_EQ(listed, collected);
  // "md" and "yaml" are in the result although the repository holds no such file, so their
  // presence here says nothing about the detection of markers.
  EXPECT_EQ(morvex::config::detect::auto_detect_extensions(g.root(), s.exclude_dirs),
            (std::vector<std::string>{"json", "md", "py", "toml", "yaml"}));
  // Only what git tracks and the map would collect is counted; the ignored output is
  // untracked.
  EXPECT_EQ(collect::tracked_but_skipped_note(g.root(), skipped, s.include_exts),
            "! Skipped 6 tracked source files under build/ (1), docs/ (1), examples/ (1), libs/core/docs/ (1), "
            "pkg/node_modules/ (1) and 1 more folders; `exclude_dirs` in .morvex.toml lists the folders the map "
            "leaves out\n");
  // A folder with nothing tracked in it gives no note at all, not one that counts zero; the same
  // holds for an empty list of folders.
  EXPECT_EQ(collect::tracked_but_skipped_note(g.root(), {"src/app/build"}, s.include_exts), "");
  EXPECT_EQ(collect::tracked_but_skipped_note(g.root(), {}, s.include_exts), "");
  // Without git, a deeper package-like folder is entered.
  morvex_test::TempRepo plain;
  plain.write("src/app/build/out.py", "x = 1\n");
  // At the top the name applies without git too, so this file stays out while the deeper one is
  // collected.
  plain.write("build/gen.py", "x = 1\n");
  EXPECT_EQ(relative(collect::collect_files(plain.root, s), plain.root), (Paths{"src/app/build/out.py"}));
}

TEST(CollectFiles, ExcludedEntries) {
  auto excluded = [](const char* path, std::size_t depth, const std::vector<std::string>& names) {
    return collect::is_excluded(morvex::walk::WalkEntry{path, depth, false, true}, names);
  };
  // Depth 0 is the root of the walk. A hidden name is accepted there and refused from depth 1 on,
  // which lets a repository live in a hidden folder.
  EXPECT_FALSE(excluded("/r/.git", 0, {}));
  EXPECT_TRUE(excluded("/r/.git", 1, {}));
  EXPECT_TRUE(excluded("/r/a/.env", 2, {}));
  EXPECT_TRUE(excluded("/r/vendor", 1, {"vendor"}));
  // Excluded names are compared whole and by case: neither another case nor a longer name with the
  // same beginning matches.
  EXPECT_FALSE(excluded("/r/Vendor", 1, {"vendor"}));
  EXPECT_FALSE(excluded("/r/vendored", 1, {"vendor"}));
  EXPECT_TRUE(collect::is_collected_name("a.rs", {"rs"}));
  EXPECT_FALSE(collect::is_collected_name("a.RS", {"rs"}));
  EXPECT_FALSE(collect::is_collected_name("MORVEX.md", {"md"}));
  EXPECT_TRUE(collect::is_collected_name("morvex.md", {"md"}));
  EXPECT_FALSE(collect::is_collected_name("x.pb.go", {"go"}));
  EXPECT_FALSE(collect::is_collected_name("zz_generated.x.go", {"go"}));
  // A name that is nothing but a dot and "rs" has no extension, and neither has a bare "rs".
  EXPECT_FALSE(collect::is_collected_name(".rs", {"rs"}));
  EXPECT_FALSE(collect::is_collected_name("rs", {"rs"}));
}

// Runs the whole generation over one small tree that mixes ordinary sources with an undecodable
// file and a header that is a FIFO. One worker is enough here; other tests compare worker counts.
TEST(MapGenerator, DocumentOfAFixtureRepository) {
  morvex_test::TempRepo repo;
  repo.write("src/a-b.rs", "//! Splits words on hyphens.\npub fn split() {}\n");
  repo.write("src/a/b.rs", "pub fn b() {}\n");
  repo.write("src/main.rs", "fn main() {}\n");
  // The lone byte 0xE9 is a Latin-1 letter but not valid UTF-8. The file passes the collection,
  // which goes by name, and drops out only when it is read, with a warning.
  repo.write("src/latin1.rs", "fn caf\xe9() {}\n");
  repo.write("tests/flow.rs", "use store::Record;\n#[test]\nfn t() {}\n");
  repo.write("README.md", "# Fixture\n");
  repo.write("src/widget.cpp", "#include \"widget.hpp\"\nvoid Widget::draw() {}\n");
  // The pipe has the name a header of widget.cpp would have, so a search for the paired header
  // meets it even though the collection leaves it out.
  ASSERT_EQ(::mkfifo((repo.root / "src/widget.hpp").c_str(), 0600), 0);
  repo.write("crates/app/Cargo.toml", "[package]\nname = \"app\"\n");
  repo.write("crates/app/src/lib.rs", "pub mod x;\n");
  GeneratorConfig s = settings({"rs", "md", "cpp", "hpp", "toml"});
  s.project_name = "fixture";
  s.purpose = "Maps fixtures.";
  testing::internal::CaptureStderr();
  // Named, not a structured binding: the lookup lambda below captures the document.
  auto generated = gen::generate_with_facts(repo.root, s, gen::PassWorkers{1});
  const morvex::types::MorvexFile& doc = generated.first;
  const gen::FactsCache& cache = generated.second;
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, "warning: skipping src/latin1.rs: Failed to read " + (repo.root / "src/latin1.rs").string() +
                          ": not valid UTF-8 text\n");
  EXPECT_EQ(doc.project_name, "fixture");
  EXPECT_EQ(doc.purpose, "Maps fixtures.");
  // The count is the 7 fixed tags plus 31 parameterised ones; a new tag in the vocabulary changes
  // it here and in the legend test.
  EXPECT_EQ(doc.legend.size(), 38u);
  std::vector<std::uint8_t> numbers;
  for (const auto& layer : doc.layers) {
    numbers.push_back(layer.number);
    EXPECT_EQ(layer.name, morvex::types::kLayerNames[layer.number]);
    EXPECT_TRUE(std::is_sorted(layer.entries.begin(), layer.entries.end(),
                               [](const auto& a, const auto& b) { return a.path < b.path; }));
  }
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // Sorted and without equal neighbours means strictly rising, so no layer number occurs twice.
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  Paths paths = entry_paths(doc);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Paths{"README.md", "crates/app/Cargo.toml", "crates/app/src/lib.rs", "src/a-b.rs", "src/a/b.rs",
                          "src/main.rs", "src/widget.cpp", "tests/flow.rs"}));
  // Within a layer, byte order of the paths: "-" before "/".
  for (const auto& layer : doc.layers) {
    Paths in_layer;
    for (const auto& e : layer.entries) in_layer.push_back(e.path);
    const auto ab = std::find(in_layer.begin(), in_layer.end(), "src/a-b.rs");
    const auto a_b = std::find(in_layer.begin(), in_layer.end(), "src/a/b.rs");
    // Which layer either file falls into is not fixed here, so their order is checked only where
    // they share one.
    if (ab != in_layer.end() && a_b != in_layer.end()) {
      // The byte of "-" is 0x2D and that of "/" is 0x2F, so "src/a-b.rs" comes first. The
      // collection orders by path component and puts "src/a/b.rs" first, so the layers need a sort
      // of their own.
      EXPECT_LT(ab, a_b);
    }
  }
  // The pointer leads into the document and is null for an absent path, which is why a required
  // entry is asserted before its fields are read.
  auto find = [&](const std::string& path) -> const morvex::types::FileEntry* {
    for (const auto& layer : doc.layers) {
      for (const auto& e : layer.entries) {
        if (e.path == path) return &e;
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(find("src/a-b.rs"));
  EXPECT_EQ(find("src/a-b.rs")->description, "Splits words on hyphens.");
  EXPECT_TRUE(find("src/a-b.rs")->has_file_doc);
  EXPECT_TRUE(find("src/a-b.rs")->description_authored);
  ASSERT_TRUE(find("tests/flow.rs"));
  // The file has no documentation, so the text is derived: "store" is the crate named in its use
  // line.
  EXPECT_EQ(find("tests/flow.rs")->description, "Tests for store.");
  ASSERT_TRUE(find("crates/app/Cargo.toml"));
  EXPECT_EQ(find("crates/app/Cargo.toml")->description, "Workspace configuration.");
  // A subproject is named by the folder that holds the manifest, and files below that folder carry
  // the same name. The root has no manifest here, so src/main.rs has none.
  EXPECT_EQ(find("crates/app/Cargo.toml")->subproject, "crates/app");
  EXPECT_EQ(find("crates/app/src/lib.rs")->subproject, "crates/app");
  EXPECT_EQ(find("src/main.rs")->subproject, std::nullopt);
  // The FIFO header gave no paired symbol and did not block.
  EXPECT_EQ(find("src/widget.cpp")->description, "Supports Widget helpers.");
  // The cache holds every mapped file by its collected path, and nothing else.
  EXPECT_EQ(cache.records.size(), 8u);
  for (const std::string& p : paths) EXPECT_TRUE(cache.find(repo.root / p)) << p;
  EXPECT_FALSE(cache.find(repo.root / "src/latin1.rs"));
}

TEST(MapGenerator, EmptyRepositoryHasTheLegendOnly) {
  morvex_test::TempRepo repo;
  repo.mkdir("named-by-dir");
  // With no configured name and no manifest, the name of the folder is used. Layers without
  // entries are left out of the document altogether.
  auto [doc, cache] = gen::generate_with_facts(repo.root / "named-by-dir", settings());
  EXPECT_EQ(doc.project_name, "named-by-dir");
  EXPECT_EQ(doc.purpose, "");
  EXPECT_EQ(doc.legend, gen::map_legend());
  EXPECT_TRUE(doc.layers.empty());
  EXPECT_TRUE(cache.records.empty());
}

TEST(MapGenerator, LegendIsTheSevenFixedTagsThenTheParameterisedOnes) {
  const std::vector<morvex::types::LegendEntry> fixed = {
      {"ENTRY", "Application entry point"},
      {"CORE", "Core business logic"},
      {"TYPE", "Data structures and types"},
      {"UTIL", "Utility functions"},
      {"HOTSPOT", "High fan-in file imported by 4+ others - request this file early in any task"},
      {"GLOBAL-UTIL", "High fan-in utility imported from 3+ distinct domains"},
      {"DOMAIN-CONTRACT", "Shared contract imported mostly by one subsystem"},
  };
  const auto legend = gen::map_legend();
  // Stops the test on a wrong size, because the ranges and fixed indices below would otherwise
  // reach past the end.
  ASSERT_EQ(legend.size(), 38u);
  EXPECT_EQ(std::vector(legend.begin(), legend.begin() + 7), fixed);
  EXPECT_EQ(std::vector(legend.begin() + 7, legend.end()), morvex::tag_vocab::parameterized_legend_entries());
  EXPECT_EQ(legend[35].definition, "Concentrated error handling \u2014 many panic, swallow, or propagation sites.");
  EXPECT_EQ(legend[37].definition, "Parse errors detected \u2014 semantic analysis may be incomplete.");
}

TEST(FactsCache, ReusedWhileTheDigestHoldsAndReplacedOnChange) {
  morvex_test::TempRepo repo;
  repo.write("src/a.rs", "pub fn a() {}\n");
  const fs::path path = repo.root / "src/a.rs";
  gen::FactsCache cache;
  // This thread's memos may still hold the same text from an earlier test.
  tarnwick::facts::tree_memo().reset();
  tarnwick::facts::facts_memo().reset();
  // The counter runs on across tests, so only differences from this value mean anything.
  const std::uint64_t before = morvex_test::parse_count();
  auto first = cache.load(path);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(morvex_test::parse_count(), before + 1);
  auto second = cache.load(path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(morvex_test::parse_count(), before + 1);  // read and hashed, not analysed again
  // The new text is as long as the old one, so the size of the file cannot reveal the change; the
  // digest of its contents does.
  repo.write("src/a.rs", "pub fn b() {}\n");
  auto third = cache.load(path);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ((*third)->source, "pub fn b() {}\n");
  EXPECT_EQ((*third)->facts.functions.at(0).name, "b");
  // The new facts replace the old ones under the same path instead of adding a second record.
  EXPECT_EQ(cache.records.size(), 1u);
  // A file that cannot be read leaves the cache as it was.
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto fifo = cache.load(path);
  ASSERT_FALSE(fifo.ok());
  EXPECT_NE(fifo.message().find("not a regular file"), std::string::npos) << fifo.message();
  EXPECT_EQ(cache.records.size(), 1u);
  // After a failed load the lookup still gives the facts of the last good read, so a caller has to
  // heed the result of the load and not rely on the lookup alone.
  EXPECT_EQ(cache.find(path)->source, "pub fn b() {}\n");
}

TEST(MapGenerator, EachFileIsParsedOnce) {
  morvex_test::TempRepo repo;
  repo.write("src/lib.rs", "//! The crate.\npub mod a;\n/// Runs.\npub fn run() -> u8 { 1 }\n");
  repo.write("src/store.rs", "/// The store.\npub struct Store { a: u8 }\nimpl Store { pub fn get(&self) -> u8 { self.a } }\n");
  repo.write("pkg/x.go", "// Package x does things for tests.\npackage x\n\ntype Api interface{}\nfunc Run() {}\n");
  repo.write("web/app.ts", "export function start() { return 1; }\n");
  repo.write("tool/run.py", "\"\"\"Runs the tool.\"\"\"\ndef main():\n    pass\n");
  repo.write("src/engine.cpp", "class Engine { public: void run(); };\n");
  repo.write("README.md", "# Title\n");
  for (std::size_t workers : {1u, 3u}) {
    // The calling thread works too, and its memo may still hold the last file of the run before.
    tarnwick::facts::tree_memo().reset();
    const std::uint64_t before = morvex_test::parse_count();
    // Each call returns a cache of its own, so the second round starts without facts and has to
    // parse all six sources again.
    auto [doc, cache] = gen::generate_with_facts(repo.root, settings(), gen::PassWorkers{workers});
    EXPECT_EQ(morvex_test::parse_count() - before, 6u) << workers;  // README.md has no grammar
    EXPECT_EQ(entry_paths(doc).size(), 7u);
  }
}

TEST(MapGenerator, OneWorkerAndManyGiveTheSameDocument) {
  morvex_test::TempRepo repo;
  // Forty rounds give eighty files, enough for eight workers to finish them in varying order.
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    repo.write("src/m" + n + ".rs", "/// Item " + n + ".\npub fn f" + n + "() -> Option<u8> { None.unwrap() }\n");
    repo.write("pkg/p" + n + "/p.go", "package p" + n + "\n\nfunc Go" + n + "() { go func() {}() }\n");
  }
  // Neither 0xFF nor 0xFE can occur in UTF-8, so both files are refused. Two are needed to show
  // that the warnings keep a fixed order.
  repo.write("src/bad.rs", "\xff");
  repo.write("src/bad2.rs", "\xfe");
  testing::internal::CaptureStderr();
  auto [one, one_cache] = gen::generate_with_facts(repo.root, settings(), gen::PassWorkers{1});
  const std::string one_warnings = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  auto [many, many_cache] = gen::generate_with_facts(repo.root, settings(), gen::PassWorkers{8});
  const std::string many_warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(base::json::codec::to_json(one), base::json::codec::to_json(many));
  EXPECT_EQ(one, many);
  EXPECT_EQ(one_warnings, many_warnings);
  EXPECT_NE(one_warnings.find("src/bad.rs"), std::string::npos);
  // Warnings follow the order of the paths: "." (0x2E) sorts before "2" (0x32), whichever worker
  // meets its file first.
  EXPECT_LT(one_warnings.find("src/bad.rs"), one_warnings.find("src/bad2.rs"));
  EXPECT_EQ(one_cache.records, many_cache.records);
}

TEST(MapGenerator, AFileSwappedForAFifoAfterTheWalkIsSkipped) {
  morvex_test::TempRepo repo;
  repo.write("src/a.rs", "pub fn a() {}\n");
  repo.write("src/b.rs", "pub fn b() {}\n");
  // The list is taken while both are regular files. The swap below then shows that the type is
  // checked again at reading time and the earlier walk is not relied on.
  const std::vector<fs::path> paths = collect::collect_files(repo.root, settings());
  fs::remove(repo.root / "src/a.rs");
  ASSERT_EQ(::mkfifo((repo.root / "src/a.rs").c_str(), 0600), 0);
  fs::remove(repo.root / "src/b.rs");
  // Reading through this link would never reach an end, so the file has to be refused before its
  // contents are read.
  fs::create_symlink("/dev/zero", repo.root / "src/b.rs");
  gen::FactsCache cache;
  testing::internal::CaptureStderr();
  const auto layers = collect::classify_by_layer(paths, repo.root, cache);
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(layers.empty());
  EXPECT_TRUE(cache.records.empty());
  EXPECT_EQ(warnings, "warning: skipping src/a.rs: Failed to read " + (repo.root / "src/a.rs").string() +
                          ": not a regular file\nwarning: skipping src/b.rs: Failed to read " +
                          (repo.root / "src/b.rs").string() + ": not a regular file\n");
}

TEST(ProjectName, PriorityChain) {
  morvex_test::TempRepo repo;
  const fs::path root = repo.root / "chain-root";
  repo.mkdir("chain-root");
  // Resolves the name from disk anew on each call, so every manifest written below takes effect at
  // once. They are added from the lowest priority to the highest, and each must take over from the
  // one before.
  auto name = [&](std::string configured = "") {
    GeneratorConfig s;
    s.project_name = std::move(configured);
    return gen::resolve_project_name(root, s);
  };
  EXPECT_EQ(name(), "chain-root");
  repo.write("chain-root/CMakeLists.txt", "project(CMakeName VERSION 1.0)\n");
  EXPECT_EQ(name(), "CMakeName");
  // The name is the last element of the module path once the major version is dropped:
  // "example.com/org/gomod/v2" gives "gomod", not "v2".
  repo.write("chain-root/go.mod", "module example.com/org/gomod/v2\n\ngo 1.22\n");
  EXPECT_EQ(name(), "gomod");
  // The string "null" counts as no name, so the search goes on to go.mod.
  repo.write("chain-root/package.json", "{\n  \"name\": \"null\"\n}\n");
  EXPECT_EQ(name(), "gomod");
  repo.write("chain-root/package.json", "{\n  \"name\": \"npm-name\"\n}\n");
  EXPECT_EQ(name(), "npm-name");
  repo.write("chain-root/Cargo.toml", "[package]\nname = \"crate-name\"\n");
  EXPECT_EQ(name(), "crate-name");
  repo.write("chain-root/pyproject.toml", "[project]\nname = \"py-name\"\n");
  EXPECT_EQ(name(), "py-name");
  EXPECT_EQ(name("configured"), "configured");
  // An empty name in a manifest passes to the next one.
  repo.write("chain-root/pyproject.toml", "[project]\ndescription = \"only a description\"\n");
  EXPECT_EQ(name(), "crate-name");
  // A manifest that is a FIFO or a link to /dev/zero gives nothing and does not block.
  fs::remove(root / "Cargo.toml");
  ASSERT_EQ(::mkfifo((root / "Cargo.toml").c_str(), 0600), 0);
  fs::remove(root / "package.json");
  fs::create_symlink("/dev/zero", root / "package.json");
  // The pyproject.toml still has no name, and Cargo.toml and package.json are no longer regular
  // files, so go.mod is the first to answer.
  EXPECT_EQ(name(), "gomod");
}

TEST(ProjectName, RootDirectoryFallbacks) {
  morvex_test::TempRepo repo;
  repo.write("only-package/package.json", "{\n  \"description\": \"no name\"\n}\n");
  EXPECT_EQ(gen::resolve_project_name(repo.root / "only-package", GeneratorConfig{}), "only-package");
  repo.mkdir("real");
  fs::create_directory_symlink(repo.root / "real", repo.root / "alias");
  EXPECT_EQ(gen::resolve_project_name(repo.root / "alias", GeneratorConfig{}), "real");  // canonicalised
  // A path that does not exist cannot be resolved on disk; its last component still serves as the
  // name.
  EXPECT_EQ(gen::resolve_project_name(repo.root / "missing-root", GeneratorConfig{}), "missing-root");
  // The file system root has no last component, which leaves the fixed word "project".
  EXPECT_EQ(gen::resolve_project_name("/", GeneratorConfig{}), "project");
}

// A C++ source without documentation of its own says what its header says of it, beside
// it or under `include/`; a generation that keeps earlier entries sees the header change.
TEST(MapGenerator, ASourceIsDescribedByItsHeader) {
  morvex_test::TempRepo repo;
  repo.write("include/shop/cart.h", "// Copyright 2024 The Shop Authors. All rights reserved.\n\n"
                                    "/// Holds the items a customer is about to buy.\nclass Cart {\n  int n;\n};\n");
  // Declares a type of its own without documentation, to show that the header's Cart and not
  // LocalHelper decides the description.
  repo.write("src/cart.cpp", "#include \"shop/cart.h\"\n\nstruct LocalHelper {};\n\nint Cart::size() { return n; }\n");
  // The plain comment at the top counts as documentation of the file and wins over the header
  // beside it.
  repo.write("src/own.cpp", "// Prices the orders of a day.\n\nint price() { return 1; }\n");
  repo.write("src/own.h", "/// Not this.\nclass Own {};\n");
  const auto description = [&](const morvex::types::MorvexFile& doc, std::string_view path) -> std::pair<std::string, bool> {
    for (const auto& layer : doc.layers) {
      for (const auto& e : layer.entries) {
        if (e.path == path) return {e.description, e.description_authored};
      }
    }
    return {"(missing)", false};
  };
  // Both the cache and the memo live through all three generations, so later ones may reuse
  // earlier entries.
  gen::FactsCache cache;
  collect::EntryMemo memo;
  auto doc = gen::generate_with_cache(repo.root, settings(), cache, {}, &memo);
  EXPECT_EQ(description(doc, "src/cart.cpp"), std::make_pair(std::string("Holds the items a customer is about to buy."), true));
  EXPECT_EQ(description(doc, "src/own.cpp"), std::make_pair(std::string("Prices the orders of a day."), true));
  repo.write("include/shop/cart.h", "/// Lists what a customer buys.\nclass Cart {\n  int n;\n};\n");
  // Another size and time, so that the memo cannot take the header for the one it read.
  ::utimensat(AT_FDCWD, (repo.root / "include/shop/cart.h").c_str(), nullptr, 0);
  // The source itself has not changed. An entry reused on the strength of the source alone would
  // still carry the old sentence, so the state of the header has to count as well.
  doc = gen::generate_with_cache(repo.root, settings(), cache, {}, &memo);
  EXPECT_EQ(description(doc, "src/cart.cpp"), std::make_pair(std::string("Lists what a customer buys."), true));
  // Without documentation in the header the class the header declares names the source.
  repo.write("include/shop/cart.h", "class Cart {\n  int n;\n};\n");
  doc = gen::generate_with_cache(repo.root, settings(), cache, {}, &memo);
  EXPECT_EQ(description(doc, "src/cart.cpp").first, "Supports Cart helpers.");
}
