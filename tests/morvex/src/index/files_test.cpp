#include "morvex/src/index/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/temp_repo.hpp"

namespace files = morvex::index::files;
namespace idx = morvex::index;
namespace fs = std::filesystem;
using files::FailureKind;
using morvex_test::TempRepo;

namespace {

template <class T>
const files::ReadFailure* failure_of(const files::Read<T>& read) {
  return std::get_if<files::ReadFailure>(&read);
}

}  // namespace

TEST(IndexFiles, MissingUnreadableAndUndecodableApart) {
  TempRepo repo;
  const fs::path dir = repo.root / ".morvex";
  repo.mkdir(".morvex");
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::optional<FailureKind> kind;
    const char* cause;
  };
  const fs::path symbols = dir / "symbols.json";
  const Case cases[] = {
      {"missing", [] {}, FailureKind::Missing, "No such file or directory"},
      {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", symbols); }, FailureKind::Missing,
       "No such file or directory"},
      {"a directory", [&] { fs::create_directory(symbols); }, FailureKind::Unreadable, "Is a directory"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(symbols.c_str(), 0600), 0); }, FailureKind::Unreadable,
       "not a regular file"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", symbols); }, FailureKind::Unreadable,
       "not a regular file"},
      {"not JSON", [&] { repo.write(".morvex/symbols.json", "[{"); }, FailureKind::Undecodable,
       "EOF while parsing an object at line 1 column 3"},
      {"a line past 32 bits",
       [&] {
         repo.write(".morvex/symbols.json",
                    R"([["id","n","Function","f",4294967296,1,"Public",0,[],[],null,null,[],false,0,false]])");
       },
       FailureKind::Undecodable, "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {"records", [&] { repo.write(".morvex/symbols.json", "[]"); }, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(symbols);
    c.setup();
    const auto read = files::read_symbols(dir);
    const files::ReadFailure* failure = failure_of(read);
    if (!c.kind) {
      EXPECT_EQ(failure, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(failure, nullptr) << c.name;
    EXPECT_EQ(failure->kind, *c.kind) << c.name;
    EXPECT_EQ(failure->path, symbols) << c.name;
    EXPECT_EQ(failure->cause, c.cause) << c.name;
  }
}

TEST(IndexFiles, EachFileItsOwnRecords) {
  TempRepo repo;
  const fs::path dir = repo.root / ".morvex";
  idx::ProjectIndex project;
  project.name = "demo";
  project.file_hashes = {{"a.rs", "00"}};
  idx::SubsystemIndex core;
  core.name = "core";
  idx::FileEntry entry;
  entry.path = "a.rs";
  idx::SymbolEntry symbol;
  symbol.name = "run";
  repo.write(".morvex/project.json", base::json::codec::to_json(project));
  repo.write(".morvex/subsystems.json", base::json::codec::to_json(std::vector{core}));
  repo.write(".morvex/files.json", base::json::codec::to_json(std::vector{entry}));
  repo.write(".morvex/symbols.json", base::json::codec::to_json(std::vector{symbol}));
  repo.write(".morvex/edges.json", R"([{"from": "a.rs", "to": "b.rs", "kind": "call"}])");

  EXPECT_EQ(std::get<idx::ProjectIndex>(files::read_project(dir)), project);
  EXPECT_EQ(std::get<std::vector<idx::SubsystemIndex>>(files::read_subsystems(dir)), std::vector{core});
  EXPECT_EQ(std::get<std::vector<idx::FileEntry>>(files::read_file_entries(dir)), std::vector{entry});
  EXPECT_EQ(std::get<std::vector<idx::SymbolEntry>>(files::read_symbols(dir)), std::vector{symbol});
  EXPECT_EQ(std::get<std::vector<idx::EdgeRecord>>(files::read_edges(dir)),
            (std::vector<idx::EdgeRecord>{{"a.rs", "b.rs", idx::EdgeKind::Call, std::nullopt}}));

  // Each names its own file.
  repo.write(".morvex/files.json", "{}");
  const auto read = files::read_file_entries(dir);
  const auto* failure = failure_of(read);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->path, dir / "files.json");
  EXPECT_EQ(failure->cause, "invalid type: map, expected a sequence at line 1 column 1");
}
