#include "morvex/src/commands/region_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/src/json/codec.hpp"
#include "morvex/src/index/freshness.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/morvex/src/commands/query_index.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace fs = std::filesystem;
namespace idx = morvex::index;
using morvex::commands::region_cmd::subsystem_name_for;

namespace {

// An index under `root`/.morvex: project.json, then the two lists as the morvex writers write them.
void write_index(const morvex_test::TempRepo& repo, const std::vector<std::string>& paths,
                 const std::vector<std::pair<std::string, std::vector<std::string>>>& subsystems,
                 const std::string& dir = "") {
  const std::string base = dir.empty() ? ".morvex/" : dir + "/.morvex/";
  repo.write(base + "project.json", base::json::codec::to_json(idx::ProjectIndex{}));
  std::vector<idx::FileEntry> files;
  for (const auto& p : paths) {
    idx::FileEntry e;
    e.path = p;
    files.push_back(e);
  }
  repo.write(base + "files.json", base::json::codec::to_json(files));
  std::vector<idx::SubsystemIndex> subs;
  for (const auto& [name, members] : subsystems) subs.push_back(idx::SubsystemIndex{name, "", members, {}, {}, 0.0, 0});
  repo.write(base + "subsystems.json", base::json::codec::to_json(subs));
}

}  // namespace

TEST(RegionSubsystemName, LooksTheFileUpThroughItsStoredEntry) {
  morvex_test::TempRepo repo;
  // Without project.json the code map counts as absent, whatever the lists say.
  repo.write(".morvex/files.json", R"([{"path":"src/a.rs"}])");
  EXPECT_EQ(subsystem_name_for(repo.root, "src/a.rs"), std::nullopt);

  write_index(repo, {"Src/Core/A.rs", "src/b.rs", "src/c.rs", "src/d.rs"},
              {{"core", {"src/core/a.rs", "Src/Core/A.rs", "src/b.rs"}},
               {"late", {"src/b.rs"}},
               {"  ", {"src/c.rs"}},
               {" padded ", {"src/d.rs"}}});
  struct Case {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      // Found in another case and with backslashes; the member must be the stored path.
      {"src\\core\\a.rs", "core"},
      {"SRC/CORE/A.RS", "core"},
      // Two subsystems list it: the first wins.
      {"src/b.rs", "core"},
      // A blank name ends the search with nothing; a padded one is trimmed.
      {"src/c.rs", std::nullopt},
      {"src/d.rs", "padded"},
      {"src/unknown.rs", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(subsystem_name_for(repo.root, c.path), c.name) << c.path;

  // Read afresh on each call; a list that does not parse whole counts as empty.
  repo.write(".morvex/subsystems.json", R"([{"name":"core","files":["src/b.rs"]}, 7])");
  EXPECT_EQ(subsystem_name_for(repo.root, "src/b.rs"), std::nullopt);
  // A list that is a link to a device is refused, not read without end.
  fs::remove(repo.root / ".morvex/subsystems.json");
  fs::create_symlink("/dev/zero", repo.root / ".morvex/subsystems.json");
  EXPECT_EQ(subsystem_name_for(repo.root, "src/b.rs"), std::nullopt);
}

// ----- the region report ------------------------------------------------------------


namespace {

using morvex::commands::region_cmd::region_cmd;
using tarnwick::file_context::FileContextKind;

idx::FileEntry exporting(std::string path, std::vector<std::string> exports,
                         FileContextKind kind = FileContextKind::Production) {
  idx::FileEntry f = morvex_test::file_entry(std::move(path), kind);
  f.exports = std::move(exports);
  return f;
}

// Files on disk, each recorded with its current fingerprint, so that no banner precedes
// the report unless a case changes a file.
struct RegionIndex : morvex_test::TempRepo {
  RegionIndex() {
    const std::vector<idx::FileEntry> files = {
        exporting("net/hot.rs", {"run"}),   exporting("net/one.rs", {}),       exporting("net/two.rs", {}),
        exporting("net/three.rs", {}),      exporting("net/four.rs", {"run"}), exporting("net/five.rs", {"start"}),
        exporting("net/six.rs", {"other"}), exporting("solo/lone.rs", {"run"}), exporting("solo/g.rs", {"run"}),
        exporting("tests/t.rs", {}, FileContextKind::Test)};
    idx::ProjectIndex project;
    for (const auto& f : files) {
      write(f.path, "// " + f.path + "\n");
      project.file_hashes[f.path] = *morvex::index::freshness::hash_current_file(root / f.path);
    }
    write(".morvex/project.json", base::json::codec::to_json(project));
    write(".morvex/files.json", base::json::codec::to_json(files));
    const std::vector<idx::SubsystemIndex> subsystems = {
        {"net", "Talks to peers", {"net/one.rs", "net/two.rs", "net/three.rs", "net/four.rs", "net/five.rs",
                                   "net/six.rs", "net/hot.rs"},
         {"Server::run", "server.start", "Peer"}, {"net/hot.rs"}, 0.5, 0},
        // A file listed twice: the first subsystem holds it.
        {"dup", "Second home", {"net/one.rs"}, {}, {}, 0.0, 0},
        {"solo", "", {"solo/lone.rs", "solo/g.rs"}, {"runner"}, {}, 0.0, 0},
        {"alone", "Just one", {"solo/g.rs"}, {}, {}, 0.0, 0},
    };
    write(".morvex/subsystems.json", base::json::codec::to_json(subsystems));
  }
};

TEST(RegionCmd, RolesByHotspotExportAndPositionWithInterfaceAndSiblings) {
  RegionIndex idx;
  const std::string net_tail =
      "Subsystem: net [proposed] \u2014 Talks to peers\n"
      "[computed] Interface: Server::run, server.start, Peer\n";
  const std::string net_siblings = "[computed] Siblings: ";
  struct Case {
    const char* file;
    std::string out;
  } cases[] = {
      // A hotspot that also exports an interface symbol is a hotspot.
      {"net/hot.rs", "hot.rs [HOTSPOT] [computed]\n" + net_tail + net_siblings +
                         "one.rs, two.rs, three.rs, four.rs, five.rs, six.rs\n"},
      // The first k files (k = 3 interface symbols) are interface files without any export.
      {"NET/three.rs", "three.rs [INTERFACE] [computed]\n" + net_tail + net_siblings +
                           "one.rs, two.rs, four.rs, five.rs, six.rs, hot.rs\n"},
      // "run" names "Server::run"; "start" names "server.start".
      {"four.rs", "four.rs [INTERFACE] [computed]\n" + net_tail + net_siblings +
                      "one.rs, two.rs, three.rs, five.rs, six.rs, hot.rs\n"},
      {"five.rs", "five.rs [INTERFACE] [computed]\n" + net_tail + net_siblings +
                      "one.rs, two.rs, three.rs, four.rs, six.rs, hot.rs\n"},
      {"six.rs", "six.rs [MEMBER] [computed]\n" + net_tail + net_siblings +
                     "one.rs, two.rs, three.rs, four.rs, five.rs, hot.rs\n"},
      {"net/one.rs", "one.rs [INTERFACE] [computed]\n" + net_tail + net_siblings +
                         "two.rs, three.rs, four.rs, five.rs, six.rs, hot.rs\n"},
      // "runner" is not "run"; an empty purpose still ends with the dash and a space; no
      // interface line for a subsystem without interface symbols, no siblings line alone.
      {"solo/g.rs", "g.rs [MEMBER] [computed]\nSubsystem: solo [proposed] \u2014 \n"
                    "[computed] Interface: runner\n[computed] Siblings: lone.rs\n"},
      {"tests/t.rs", "[computed] not in any subsystem (test)\n"},
  };
  for (const auto& c : cases) {
    const auto p = morvex_test::printed([&] { return region_cmd(idx.root, c.file); });
    EXPECT_EQ(p.error, "") << c.file;
    EXPECT_EQ(p.out, c.out) << c.file;
  }
}

TEST(RegionCmd, AuthorshipFromMorvexTomlAndTheFreshnessBanner) {
  RegionIndex idx;
  struct Case {
    const char* toml;  // nullptr: no file
    const char* line;
  } cases[] = {
      {nullptr, "Subsystem: net [proposed] \u2014 Talks to peers\n"},
      {"[subsystem.net]\nfiles = []\n", "Subsystem: net [authored] \u2014 Talks to peers\n"},
      {"[subsystem.NET]\n", "Subsystem: net [proposed] \u2014 Talks to peers\n"},
      {"subsystem = \"net\"\n", "Subsystem: net [proposed] \u2014 Talks to peers\n"},
      {"[subsystem.net\n", "Subsystem: net [proposed] \u2014 Talks to peers\n"},
  };
  for (const auto& c : cases) {
    fs::remove(idx.root / "morvex.toml");
    if (c.toml != nullptr) idx.write("morvex.toml", c.toml);
    const auto p = morvex_test::printed([&] { return region_cmd(idx.root, "net/six.rs"); });
    EXPECT_NE(p.out.find(c.line), std::string::npos) << p.out;
  }
  idx.write("net/six.rs", "// changed\n");
  const auto p = morvex_test::printed([&] { return region_cmd(idx.root, "net/six.rs"); });
  EXPECT_TRUE(p.out.starts_with("[STALE: net/six.rs modified since last index \u2014 run morvex generate]\n"
                                "six.rs [MEMBER] [computed]\n"))
      << p.out;
}

TEST(RegionCmd, FailuresComeBeforeAnyOutput) {
  RegionIndex idx;
  struct Case {
    std::function<void(const RegionIndex&)> damage;
    const char* file;
    std::string error;
  } cases[] = {
      {[](const RegionIndex&) {}, "mod.rs", "'mod.rs' not found in index \u2014 run morvex generate first"},
      // A suffix of two paths is as unknown as one of none.
      {[](const RegionIndex& r) {
         r.write(".morvex/files.json", base::json::codec::to_json(std::vector{exporting("a/x.rs", {}),
                                                                              exporting("b/x.rs", {})}));
       },
       "x.rs", "'x.rs' not found in index \u2014 run morvex generate first"},
      {[](const RegionIndex& r) { r.write(".morvex/project.json", "[]"); }, "six.rs",
       "failed to parse project.json: "},
      {[](const RegionIndex& r) { fs::remove(r.root / ".morvex/project.json"); }, "six.rs",
       "No index found \u2014 run morvex generate first"},
  };
  for (const auto& c : cases) {
    RegionIndex fresh;
    c.damage(fresh);
    const auto p = morvex_test::printed([&] { return region_cmd(fresh.root, c.file); });
    EXPECT_TRUE(p.error.starts_with(c.error)) << p.error;
    EXPECT_EQ(p.out, "");
  }
  // A broken subsystems.json is no failure: the file is in no subsystem then.
  idx.write(".morvex/subsystems.json", "{");
  const auto p = morvex_test::printed([&] { return region_cmd(idx.root, "six.rs"); });
  EXPECT_EQ(p.out, "[computed] not in any subsystem (production)\n");
}

}  // namespace
