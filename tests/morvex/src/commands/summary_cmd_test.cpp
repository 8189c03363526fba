#include "morvex/src/commands/summary_cmd.hpp"

#include <gtest/gtest.h>

#include "morvex/src/temp_repo.hpp"

namespace sc = morvex::commands::summary_cmd;
using morvex_test::TempRepo;

TEST(DeclaredSubsystemNames, KeysOfTheSubsystemTableOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> toml;  // none: no file
    sc::SubsystemNames expected;
  } cases[] = {
      {"no file", std::nullopt, {}},
      {"not TOML", "[subsystem\n", {}},
      {"not UTF-8", "[subsystem.a]\nfiles = [\"\xff\"]\n", {}},
      {"no subsystem table", "[architecture]\nallowed_dependency = []\n", {}},
      {"subsystem is not a table", "subsystem = \"core\"\n", {}},
      // The dotted key stands inside the api table, so it names no subsystem.
      {"tables in name order", "[subsystem.zeta]\nfiles = [\"z/**\"]\n[subsystem.api]\nsubsystem.core.files = []\n",
       {"api", "zeta"}},
      {"valid", "subsystem.core.files = [\"src/**\"]\n[subsystem.api]\n[subsystem.\"ui kit\"]\n",
       {"api", "core", "ui kit"}},
      {"an empty table", "[subsystem]\n", {}},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    if (c.toml) repo.write("morvex.toml", *c.toml);
    EXPECT_EQ(sc::declared_subsystem_names(repo.root), c.expected) << c.name;
  }
}

TEST(DeclaredSubsystemNames, OnlyARegularFileIsRead) {
  TempRepo repo;
  std::filesystem::create_symlink("/dev/zero", repo.root / "morvex.toml");
  EXPECT_TRUE(sc::declared_subsystem_names(repo.root).empty());
}
