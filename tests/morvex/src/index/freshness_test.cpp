/*
 * Tests how the index decides whether it still matches the files on disk. A Tree builds a small
 * repository and generate() records a fingerprint for each listed file in .morvex/project.json; a
 * test then changes the disk and expects staleness_mode to say Fresh, Full or Incremental with a
 * list of paths. Other tests take the parts on their own: the listing, fingerprints, key checks,
 * the single-file check and the warning line. The long tests wait until files are old enough for
 * their fingerprints to be kept, then check reuse within one process and from the file that a
 * check leaves for the next.
 */
#include "morvex/src/index/freshness.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "base/src/atomic_file.hpp"
#include "base/src/binary_form.hpp"
#include "base/src/build_identity.hpp"
#include "base/src/file_stamp.hpp"
#include "base/src/kept_file.hpp"
#include "tests/base/src/files_read.hpp"
#include "morvex/src/temp_repo.hpp"

namespace idx = morvex::index;
namespace fresh = morvex::index::freshness;
namespace fs = std::filesystem;
using fresh::FileFreshness;
using fresh::StalenessMode;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

namespace {

constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A small tree: twelve Rust sources and a settings dotfile naming the extensions.
struct Tree {
  // Has to stay the first member: members are initialised in declaration order, and the guards
  // below use repo.root.
  TempRepo repo;
  EnvGuard home{"HOME", repo.root.c_str()};
  // This folder is never created, so the settings of whoever runs the tests stay out of the
  // listing.
  EnvGuard xdg{"XDG_CONFIG_HOME", (repo.root / "no-config").c_str()};

  Tree() {
    repo.write(".morvex.toml", "include_exts = [\"rs\", \"go\", \"toml\"]\n");
    for (int i = 0; i < 12; ++i) repo.write("src/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rs", "fn f() {}\n");
  }

  // The index a generation would write now: the fingerprint of every indexable file
  // (the configuration file's without the zero-byte test).
  idx::ProjectIndex generate() const {
    idx::ProjectIndex p;
    p.name = "tree";
    for (const auto& rel : fresh::current_indexable_files(repo.root)) {
      // Has to choose the rule as the check does; otherwise a configuration file with an early
      // zero byte would be recorded as "binary" and look changed on every call.
      const auto fp = fresh::fingerprint_file(repo.root / rel, rel == "morvex.toml" ? fresh::ZeroByteTest::Skip
                                                                                     : fresh::ZeroByteTest::Apply);
      // No value means that the listed path leads to nothing, which happens when the listing
      // altered the name. It is recorded like a file that cannot be read.
      p.file_hashes[rel] = fp.value_or("unreadable");
    }
    save(p);
    return p;
  }
  // A test that changes the index returned by generate() must save it again, because
  // staleness_mode gets only the root and works from the file.
  void save(const idx::ProjectIndex& p) const { repo.write(".morvex/project.json", base::json::codec::to_json(p)); }
};

// The order of the paths counts in the comparison, so callers pass them sorted.
StalenessMode incremental(std::vector<std::string> paths) { return {StalenessMode::Incremental{std::move(paths)}}; }
const StalenessMode kFresh{StalenessMode::Fresh{}};
const StalenessMode kFull{StalenessMode::Full{}};

std::string describe(const StalenessMode& m) {
  if (std::holds_alternative<StalenessMode::Fresh>(m.value)) return "Fresh";
  if (std::holds_alternative<StalenessMode::Full>(m.value)) return "Full";
  std::string out = "Incremental(";
  for (const auto& p : std::get<StalenessMode::Incremental>(m.value).paths) out += p + " ";
  return out + ")";
}

// Until the file was last changed well before now, so that a fingerprint of it is kept.
void wait_until_settled(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The change time is used because utimensat cannot set it back as it can the modification
    // time. Whole seconds are compared: a file changed in second 100 passes from second 104 on, so
    // more than three seconds have gone by.
    if (now.tv_sec > st.st_ctim.tv_sec + 3) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Half open: sources(3, 4) is just src/f03.rs.
std::vector<std::string> sources(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("src/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rs");
  return out;
}

}  // namespace

TEST(Staleness, DecisionsOverARealTree) {
  struct Case {
    const char* name;
    std::function<void(Tree&)> change;  // after generation
    StalenessMode expected;
  } cases[] = {
      {"untouched", [](Tree&) {}, kFresh},
      {"no project.json", [](Tree& t) { fs::remove(t.repo.root / ".morvex/project.json"); }, kFresh},
      {"project.json a directory", [](Tree& t) {
         // An index that is no regular file counts like none at all and gives Fresh, while one
         // that can be read but not decoded gives Full in the cases below.
         fs::remove(t.repo.root / ".morvex/project.json");
         fs::create_directory(t.repo.root / ".morvex/project.json");
       }, kFresh},
      {"project.json a FIFO", [](Tree& t) {
         fs::remove(t.repo.root / ".morvex/project.json");
         ASSERT_EQ(::mkfifo((t.repo.root / ".morvex/project.json").c_str(), 0600), 0);
       }, kFresh},
      {"invalid JSON", [](Tree& t) { t.repo.write(".morvex/project.json", "{\"name\":"); }, kFull},
      {"a required key missing", [](Tree& t) { t.repo.write(".morvex/project.json", "{\"name\":\"x\"}"); }, kFull},
      {"a new source file", [](Tree& t) { t.repo.write("src/new.rs", ""); }, incremental({"src/new.rs"})},
      {"a new manifest below the root", [](Tree& t) { t.repo.write("src/sub/Cargo.toml", "[package]\n"); }, kFull},
      {"files that are not indexed", [](Tree& t) {
         // The names fall to different parts of the filter: extensions that are not included,
         // hidden files and folders, excluded folders, generated Go names. UPPER.RS shows that the
         // case of an extension counts.
         t.repo.write("notes.txt", "x");
         t.repo.write(".hidden.rs", "x");
         t.repo.write("src/.cache/a.rs", "x");
         t.repo.write("target/debug/b.rs", "x");
         t.repo.write("node_modules/x/c.rs", "x");
         t.repo.write("api/zz_generated.deepcopy.go", "x");
         t.repo.write("api/api.pb.go", "x");
         t.repo.write("MORVEX.md", "x");
         t.repo.write("UPPER.RS", "x");
         fs::create_symlink("f00.rs", t.repo.root / "src/link.rs");
         // Leads back to the root; a walk that followed it would list the tree again under
         // src/loop.
         fs::create_directory_symlink("..", t.repo.root / "src/loop");
         ASSERT_EQ(::mkfifo((t.repo.root / "src/pipe.rs").c_str(), 0600), 0);
       }, kFresh},
      {"a deleted file", [](Tree& t) { fs::remove(t.repo.root / "src/f03.rs"); }, incremental(sources(3, 4))},
      {"an added, a deleted and an edited file", [](Tree& t) {
         // Added, deleted and edited paths come back in one sorted list that does not say which is
         // which.
         t.repo.write("src/a.rs", "fn a() {}\n");
         fs::remove(t.repo.root / "src/f07.rs");
         t.repo.write("src/f10.rs", "changed");
       }, incremental({"src/a.rs", "src/f07.rs", "src/f10.rs"})},
      {"six new and five edited files", [](Tree& t) {
         // Neither group passes ten by itself; together they make eleven, so new and edited files
         // are counted as one sum.
         for (int i = 0; i < 6; ++i) t.repo.write("src/n" + std::to_string(i) + ".rs", "");
         for (const auto& p : sources(0, 5)) t.repo.write(p, "changed");
       }, kFull},
      {"morvex.toml created after generation", [](Tree& t) { t.repo.write("morvex.toml", "x = 1\n"); }, kFull},
      {"one edited file", [](Tree& t) { t.repo.write("src/f05.rs", "changed"); }, incremental(sources(5, 6))},
      {"ten edited files", [](Tree& t) {
         // Ten changes still give a list; the next case has eleven and gives Full.
         for (const auto& p : sources(0, 10)) t.repo.write(p, "changed");
       }, incremental(sources(0, 10))},
      {"eleven edited files", [](Tree& t) {
         for (const auto& p : sources(0, 11)) t.repo.write(p, "changed");
       }, kFull},
      {"a file that gains a zero byte", [](Tree& t) { t.repo.write("src/f01.rs", std::string("fn f() {}\0", 10)); },
       incremental(sources(1, 2))},
      {"a file turned into a directory", [](Tree& t) {
         fs::remove(t.repo.root / "src/f02.rs");
         fs::create_directory(t.repo.root / "src/f02.rs");
       }, incremental(sources(2, 3))},
  };
  for (const auto& c : cases) {
    // The changes are destructive, so each case gets its own tree.
    Tree t;
    t.generate();
    c.change(t);
    const StalenessMode got = fresh::staleness_mode(t.repo.root);
    EXPECT_EQ(got, c.expected) << c.name << ": " << describe(got);
  }
}

// Checks repeated in one process reuse what they hashed; an edit that keeps the size and
// puts the modification time back, or a same-sized replacement, must still show.
TEST(StalenessLongTest, RepeatedChecksStillSeeEditsThatKeepSizeAndTime) {
  Tree t;
  t.generate();
  // Until every file is old enough for its fingerprint to be reused.
  const fs::path edited = t.repo.root / "src/f03.rs";
  ASSERT_NO_FATAL_FAILURE(wait_until_settled(edited));
  // The first check hashes the settled files and the second can answer from what the first kept;
  // reuse must not change the result.
  ASSERT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(kFresh));
  ASSERT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(kFresh));

  struct stat old {};
  ASSERT_EQ(::stat(edited.c_str(), &old), 0);
  const auto restore_time = [&](const fs::path& p) {
    // Only the access and modification times can be set; the system moves the change time to now,
    // which is what still gives the edit away.
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  };
  t.repo.write("src/f03.rs", "fn g() {}\n");  // the same size
  restore_time(edited);
  EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(incremental({"src/f03.rs"})));
  // The content is back but the times are new, so Fresh here shows that the digest decides and not
  // the stamp.
  t.repo.write("src/f03.rs", "fn f() {}\n");
  EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(kFresh));

  // Another file renamed over it: a new inode, the same size and times.
  t.repo.write("src/f03.rs.new", "fn h() {}\n");
  restore_time(t.repo.root / "src/f03.rs.new");
  fs::rename(t.repo.root / "src/f03.rs.new", edited);
  EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(incremental({"src/f03.rs"})));
}

TEST(Staleness, TheConfigurationFileAndBinaryFiles) {
  {
    Tree t;
    t.repo.write("morvex.toml", "x = 1\n");
    t.generate();
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
    // The same size and a single file, yet Full: a change to the root configuration is not
    // answered with a list, and neither is its removal.
    t.repo.write("morvex.toml", "x = 2\n");
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFull);
    fs::remove(t.repo.root / "morvex.toml");
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFull);
  }
  {
    // Generation digests morvex.toml even with a NUL near its start; so does freshness,
    // else every call would regenerate.
    Tree t;
    // The length is given because a string built from the bare literal would end at the zero byte.
    // It counts "#", a space, the zero, a space and "odd" with its newline, eight in all.
    t.repo.write("morvex.toml", std::string("# \0 odd\n", 8));
    const auto p = t.generate();
    EXPECT_EQ(p.file_hashes.at("morvex.toml").size(), 64U);
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
  }
  {
    // A file that was binary stays fresh while its zero byte stays in the first 512.
    Tree t;
    t.repo.write("src/f00.rs", std::string("\0head", 5));
    const auto p = t.generate();
    EXPECT_EQ(p.file_hashes.at("src/f00.rs"), "binary");
    t.repo.write("src/f00.rs", std::string("\0other tail", 11));
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
    // The zero byte is now at offset 512, the first one beyond the 512 tested, so the file gets a
    // digest that differs from the recorded "binary".
    t.repo.write("src/f00.rs", std::string(512, 'x') + std::string("\0", 1));
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), incremental({"src/f00.rs"}));
  }
}

TEST(Staleness, EmptyHashes) {
  Tree t;
  // No hashes at all: with twelve files on disk this gives Full, and with nothing indexable, as in
  // the second repository, Fresh.
  idx::ProjectIndex p;
  t.save(p);
  EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFull);
  TempRepo bare;
  EnvGuard xdg{"XDG_CONFIG_HOME", (bare.root / "no-config").c_str()};
  bare.write(".morvex.toml", "include_exts = [\"rs\"]\n");
  bare.write("README.md", "x");
  bare.write(".morvex/project.json", base::json::codec::to_json(p));
  EXPECT_EQ(fresh::staleness_mode(bare.root), kFresh);
}

TEST(Staleness, KeysThatNameNothingInsideTheRoot) {
  // Keys from a committed project.json that point outside, at a device or at nothing.
  for (const char* key : {"", "/dev/zero", "../outside.rs", "src/../../x.rs", "a\0b"}) {
    Tree t;
    auto p = t.generate();
    // As a C string "a\0b" ends after the a, so the loop sees the key "a"; the three bytes are put
    // back here.
    const std::string k = std::string(key) == "a" ? std::string("a\0b", 3) : key;
    // A well-formed digest, so it is the key that has to be turned down; Full follows although
    // nothing else in the tree has changed.
    p.file_hashes[k] = kEmptyDigest;
    t.save(p);
    EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFull) << key;
    EXPECT_EQ(fresh::check_file_freshness(t.repo.root, k, p), (FileFreshness{FileFreshness::Stale{k}})) << key;
  }
}

TEST(Staleness, ANameThatIsNotUtf8DoesNotRegenerateOnEveryCall) {
  Tree t;
  // A lone 0xFF byte is not valid UTF-8. The listing puts U+FFFD in its place, the bytes EF BF BD,
  // and so gives a name that no file on disk has.
  t.repo.write("src/b\xff.rs", "fn b() {}\n");
  const auto files = fresh::current_indexable_files(t.repo.root);
  ASSERT_TRUE(std::find(files.begin(), files.end(), "src/b\xEF\xBF\xBD.rs") != files.end());
  // Generation records the lossy name, whose read fails: "unreadable".
  const auto p = t.generate();
  EXPECT_EQ(p.file_hashes.at("src/b\xEF\xBF\xBD.rs"), "unreadable");
  // The check has to meet the failed read with the same "unreadable" that was recorded; a
  // different answer would make the index stale on every call.
  EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
  fs::remove(t.repo.root / "src/b\xff.rs");
  // The listed name could not be read before the removal either, so it is its absence from the
  // listing that shows the change.
  EXPECT_EQ(fresh::staleness_mode(t.repo.root), incremental({"src/b\xEF\xBF\xBD.rs"}));

  // A backslash in a name is listed as a slash: the same holds.
  t.repo.write("src/win\\name.rs", "fn w() {}\n");
  // The listed src/win/name.rs points into a folder that does not exist. generate() also saves a
  // new index, without the file removed above, so Fresh can be expected next.
  EXPECT_EQ(t.generate().file_hashes.at("src/win/name.rs"), "unreadable");
  EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
}

TEST(FileFreshnessCheck, KeysAreComparedByteForByte) {
  Tree t;
  const auto p = t.generate();
  struct Case {
    // Spellings that differ by a backslash, by case or by a leading "./" are not normalised: they
    // are NotIndexed although src/f00.rs is recorded.
    std::string path;
    FileFreshness expected;
  } cases[] = {
      {"src/f00.rs", {FileFreshness::Fresh{}}},
      {"src\\f00.rs", {FileFreshness::NotIndexed{}}},
      {"SRC/f00.rs", {FileFreshness::NotIndexed{}}},
      {"./src/f00.rs", {FileFreshness::NotIndexed{}}},
      {"src/none.rs", {FileFreshness::NotIndexed{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fresh::check_file_freshness(t.repo.root, c.path, p), c.expected) << c.path;
  t.repo.write("src/f00.rs", "edited");
  EXPECT_EQ(fresh::check_file_freshness(t.repo.root, "src/f00.rs", p), (FileFreshness{FileFreshness::Stale{"src/f00.rs"}}));
  fs::remove(t.repo.root / "src/f01.rs");
  // Stale and not NotIndexed, since the key is still recorded although the file is gone.
  EXPECT_EQ(fresh::check_file_freshness(t.repo.root, "src/f01.rs", p), (FileFreshness{FileFreshness::Stale{"src/f01.rs"}}));
  // The file exists and was edited, but without a recorded key there is nothing for it to be stale
  // against.
  EXPECT_EQ(fresh::check_file_freshness(t.repo.root, "src/f00.rs", idx::ProjectIndex{}),
            (FileFreshness{FileFreshness::NotIndexed{}}));
}

TEST(Fingerprints, OfFilesAndOfThingsThatAreNoFiles) {
  TempRepo repo;
  repo.write("empty", "");
  repo.write("text", "abc");
  // These two sit on either side of the limit: a zero byte at offset 512 is the first that is not
  // tested, one at 511 the last that is.
  repo.write("zero-late", std::string(512, 'a') + std::string("\0", 1));
  repo.write("zero-early", std::string(511, 'a') + std::string("\0", 1));
  repo.mkdir("dir");
  ASSERT_EQ(::mkfifo((repo.root / "fifo").c_str(), 0600), 0);
  fs::create_symlink("text", repo.root / "link");
  fs::create_symlink("nowhere", repo.root / "dangling");
  struct Case {
    fs::path path;
    // No value is for a path that leads to nothing, links followed. "unreadable" is for what
    // exists but is no regular file, and also for a path that runs through a regular file, as
    // text/below does.
    std::optional<std::string> expected;
  } cases[] = {
      {repo.root / "empty", kEmptyDigest},
      {repo.root / "text", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {repo.root / "link", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {repo.root / "zero-early", "binary"},
      {repo.root / "zero-late", fresh::fingerprint_file(repo.root / "zero-late", fresh::ZeroByteTest::Skip)},
      {repo.root / "missing", std::nullopt},
      {repo.root / "dangling", std::nullopt},
      {repo.root / "dir", "unreadable"},
      {repo.root / "fifo", "unreadable"},
      {"/dev/zero", "unreadable"},
      {repo.root / "text/below", "unreadable"},
  };
  for (const auto& c : cases) EXPECT_EQ(fresh::hash_current_file(c.path), c.expected) << c.path;
  EXPECT_EQ(fresh::fingerprint_file(repo.root / "zero-early", fresh::ZeroByteTest::Skip)->size(), 64U);

  // Bytes already read fingerprint as their file does, by both rules.
  for (const char* name : {"empty", "text", "zero-late", "zero-early"}) {
    const std::string bytes = *base::atomic_file::read_regular_file(repo.root / name);
    for (const auto rule : {fresh::ZeroByteTest::Apply, fresh::ZeroByteTest::Skip}) {
      EXPECT_EQ(fresh::fingerprint_bytes(bytes, rule), *fresh::fingerprint_file(repo.root / name, rule)) << name;
    }
  }
}

TEST(Fingerprints, KeysThatNameAFileInsideTheRoot) {
  // A whole ".." component is turned down, not dots within a longer name: "..a/b" passes, while
  // "a/../b" does not, even though it would stay inside the root. The last key needs an explicit
  // length to carry its zero byte.
  const std::pair<std::string_view, bool> cases[] = {
      {"src/a.rs", true},   {"a", true},         {"..a/b", true},        {"a/..b", true},
      {"", false},          {"/etc/passwd", false}, {"../a", false},     {"a/../b", false},
      {"a/..", false},      {"..", false},       {std::string_view("a\0b", 3), false},
  };
  for (const auto& [key, inside] : cases) EXPECT_EQ(fresh::names_a_file_inside(key), inside) << key;
}

TEST(IndexableFiles, TheWalkAndItsFilter) {
  Tree t;
  t.repo.write("morvex.toml", "");
  t.repo.write("a.go", "");
  t.repo.write("b.GO", "");
  t.repo.write("docs/c.rs", "");  // "docs" is an excluded name
  t.repo.write("sub/docs", "");   // a file named like an excluded directory
  t.repo.write("sub/zz_generated.go", "");
  t.repo.write("sub/.pb.go", "");
  t.repo.write("x.pb.go", "");
  t.repo.write("noext", "");
  t.repo.write("win\\name.rs", "");
  const auto files = fresh::current_indexable_files(t.repo.root);
  std::vector<std::string> expected = {"a.go", "morvex.toml"};
  for (const auto& s : sources(0, 12)) expected.push_back(s);
  expected.push_back("win/name.rs");
  // Compared whole, so the order of the listing is checked too; the binary searches below rely on
  // it.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  // A link to the configuration file counts; the root's own name does not matter.
  fs::remove(t.repo.root / "morvex.toml");
  t.repo.write("real.toml", "");
  // Other linked files are left out of the listing; the root configuration is the exception.
  fs::create_symlink("real.toml", t.repo.root / "morvex.toml");
  const auto again = fresh::current_indexable_files(t.repo.root.string() + "/");
  EXPECT_TRUE(std::binary_search(again.begin(), again.end(), "morvex.toml"));
  EXPECT_TRUE(std::binary_search(again.begin(), again.end(), "real.toml"));
  EXPECT_TRUE(std::binary_search(again.begin(), again.end(), "a.go"));
}

TEST(FreshnessWarning, ExactLines) {
  struct Case {
    FileFreshness freshness;
    const char* line;
  } cases[] = {
      {{FileFreshness::Fresh{}}, ""},
      {{FileFreshness::Stale{"src/a.rs"}}, "[STALE: src/a.rs modified since last index \u2014 run morvex generate]\n"},
      {{FileFreshness::NotIndexed{}}, "[NEW FILE: not yet indexed]\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    fresh::print_freshness_warning(c.freshness);
    // Pushes out what C stdio still buffers before the capture is read back.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
}

TEST(IndexableFiles, LinksFifosAndLoopsAreNoFilesAndDoNotHang) {
  Tree t;
  const auto before = fresh::current_indexable_files(t.repo.root);
  fs::create_directories(t.repo.root / "loop");
  fs::create_directory_symlink("..", t.repo.root / "loop/up");         // a link loop
  fs::create_directory_symlink(t.repo.root / "src", t.repo.root / "mirror");  // a linked directory
  fs::create_symlink("f00.rs", t.repo.root / "src/link.rs");           // a linked file
  ASSERT_EQ(::mkfifo((t.repo.root / "src/pipe.rs").c_str(), 0600), 0);  // read, it would block
  EXPECT_EQ(fresh::current_indexable_files(t.repo.root), before);
  // Generated with the links and the FIFO in place, so neither the index nor the check may trip
  // over them.
  t.generate();
  EXPECT_EQ(fresh::staleness_mode(t.repo.root), kFresh);
}

namespace {

// A fingerprint as a check leaves it for the next process, in the same form.
struct Kept {
  std::string key;
  char rule = 0;
  base::file_stamp::FileStamp stamp;
  std::string fingerprint;
};
// The argument is not read; only its type matters. The members and their order have to match what
// the check itself reads, or the first case below, whose entry must be taken, would fail.
constexpr auto binary_fields(const Kept*) { return std::tuple{&Kept::key, &Kept::rule, &Kept::stamp, &Kept::fingerprint}; }

}  // namespace

// A new process's first check reads no file an earlier one hashed while its stamp is the
// same; an edit that keeps the size and the modification time is still seen, and the
// fingerprints left in the index folder count only while they are this build's and whole.
TEST(StalenessLongTest, ANewProcessTrustsOnlyWhatAnEarlierOneHashedOfFilesThatKeptTheirStamps) {
  Tree t;
  const idx::ProjectIndex index = t.generate();
  // Fingerprints of recently changed files are not kept, so each file has to be old enough or the
  // later check would read it again.
  for (const std::string& rel : fresh::current_indexable_files(t.repo.root)) {
    ASSERT_NO_FATAL_FAILURE(wait_until_settled(t.repo.root / rel));
  }
  const fs::path file = t.repo.root / ".morvex/kept_fingerprints.bin";
  // Drops what this process remembers, which makes the next check start like one in a new process.
  fresh::forget_taken_fingerprints();
  ASSERT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(kFresh));
  ASSERT_TRUE(fs::is_regular_file(file));
  const auto outside_the_index = [](const std::string& dir) { return dir == ".morvex"; };
  {
    fresh::forget_taken_fingerprints();
    base_test::FilesRead reads(t.repo.root, outside_the_index);
    EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(kFresh));
    // The settings are read to list the files; no source is.
    EXPECT_EQ(reads.take(), std::vector<std::string>{".morvex.toml"});
  }
  // The same size and modification time: the change time tells.
  const fs::path edited = t.repo.root / "src/f03.rs";
  struct stat old {};
  ASSERT_EQ(::stat(edited.c_str(), &old), 0);
  t.repo.write("src/f03.rs", "fn g() {}\n");
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, edited.c_str(), times, 0), 0);
  fresh::forget_taken_fingerprints();
  EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)), describe(incremental({"src/f03.rs"})));

  // A kept file that claims the edited file still has its indexed fingerprint.
  const std::string build = base::build_identity::this_program();
  ASSERT_FALSE(build.empty());
  // Taken after the edit, so the entry below matches the file as it is now and only its
  // fingerprint is out of date.
  const auto stamp = base::file_stamp::stamp_of(edited);
  ASSERT_TRUE(stamp.has_value());
  base::binary_form::Writer w;
  base::binary_form::write(w, std::vector<Kept>{{"src/f03.rs", '\1', *stamp, index.file_hashes.at("src/f03.rs")}});
  // Has to agree with the check's own format; otherwise the first case would be turned down with
  // the rest.
  const base::kept_file::Format format{"MVXFPRT1", std::size_t{1} << 28, 1};
  // The build and the root's path as text. The same folder spelled with src/.. therefore gives
  // another key, and the kept file is not used.
  const std::string own_key = build + "\n" + t.repo.root.native();
  struct Case {
    const char* what;
    std::string key;
    std::function<void(std::string&)> damage;
    // When the kept file is used, its old fingerprint hides the edit and the check says Fresh.
    // When it is turned down, the source is hashed and the edit shows.
    bool trusted = false;
  } cases[] = {
      {"this build's, whole (trusted: the lie shows)", own_key, nullptr, true},
      {"another build's", "build-id:0123\n" + t.repo.root.native(), nullptr},
      {"for the root named another way", build + "\n" + (t.repo.root / "src" / "..").native(), nullptr},
      {"cut short", own_key, [](std::string& b) { b.resize(b.size() - 3); }},
      {"a byte changed", own_key, [](std::string& b) { b[b.size() - 6] ^= 0x21; }},
      {"empty", own_key, [](std::string& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(base::kept_file::write(file, format, c.key, w.bytes()));
    if (c.damage) {
      std::string bytes = base::atomic_file::read_file(file).value_or("");
      c.damage(bytes);
      // The temporary stream closes at the end of this statement, so the bytes are in the file
      // before the check reads it.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Without this, fingerprints still in memory from the case before could answer in place of the
    // kept file.
    fresh::forget_taken_fingerprints();
    EXPECT_EQ(describe(fresh::staleness_mode(t.repo.root)),
              describe(c.trusted ? kFresh : incremental({"src/f03.rs"})));
  }
}
