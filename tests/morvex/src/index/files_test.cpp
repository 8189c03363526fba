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

TEST(IndexFiles, ReadsKeepingSomeFieldsGiveTheFullReadsRecordsAndFailures) {
  TempRepo repo;
  const fs::path dir = repo.root / ".morvex";
  repo.mkdir(".morvex");
  namespace codec = base::json::codec;
  const auto keep = codec::field_set<idx::FileEntry, &idx::FileEntry::path, &idx::FileEntry::hotspot>();
  // Enough records for several pieces, every field set in some of them.
  std::vector<idx::FileEntry> entries(7000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    idx::FileEntry& e = entries[i];
    e.path = "src/f" + std::to_string(i) + ".rs";
    e.hotspot = i % 3 == 0;
    e.description = "a file \"quoted\" \u00e9";
    e.exports = {"run", "stop"};
    e.role = morvex::types::FileRole::Utility;
    e.weighted_fan_in = static_cast<std::uint32_t>(i);
    e.risk_score = 0.25f;
    if (i % 2 == 0) e.semantic_summary = "sum";
  }
  const std::string text = codec::to_json(entries);
  ASSERT_GT(text.size(), 2 * base::json::reader::kPieceBytes);
  const std::size_t last = text.rfind("\"role\": \"utility\"");
  ASSERT_NE(last, std::string::npos);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"records as written", text},
      {"an unknown role in the last record, a field not kept",
       text.substr(0, last) + "\"role\": \"nobody\"" + text.substr(last + 17)},
      {"a record without its path", text.substr(0, text.rfind("\"path\"")) + text.substr(text.rfind("\"layer\""))},
      {"cut short", text.substr(0, text.size() / 2)},
      {"a trailing comma", text.substr(0, text.size() - 2) + ",\n]"},
  };
  for (const Case& c : cases) {
    repo.write(".morvex/files.json", c.text);
    // The whole text through the record layer, as the reader read it before pieces.
    const auto whole = codec::from_json<std::vector<idx::FileEntry>>(std::string_view(c.text));
    const auto full = files::read_file_entries(dir);
    const auto kept = files::read_file_entries(dir, keep);
    if (!whole.ok()) {
      for (const auto* read : {&full, &kept}) {
        const files::ReadFailure* failure = failure_of(*read);
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_EQ(failure->kind, FailureKind::Undecodable) << c.name;
        EXPECT_EQ(failure->cause, whole.message()) << c.name;
      }
      continue;
    }
    ASSERT_EQ(failure_of(full), nullptr) << c.name;
    ASSERT_EQ(failure_of(kept), nullptr) << c.name;
    EXPECT_EQ(std::get<std::vector<idx::FileEntry>>(full), *whole) << c.name;
    const auto& kept_entries = std::get<std::vector<idx::FileEntry>>(kept);
    ASSERT_EQ(kept_entries.size(), whole->size()) << c.name;
    for (std::size_t i = 0; i < kept_entries.size(); ++i) {
      idx::FileEntry expected;
      expected.path = (*whole)[i].path;
      expected.hotspot = (*whole)[i].hotspot;
      ASSERT_EQ(kept_entries[i], expected) << c.name << ", record " << i;
    }
  }
}
