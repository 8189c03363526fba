#include "morvex/src/commands/region_cmd.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/src/json/codec.hpp"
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
