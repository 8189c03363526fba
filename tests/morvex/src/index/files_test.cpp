/*
 * Puts index files into a temporary repository's .morvex folder, by hand or through the JSON
 * codec, and checks what the readers make of them. A read gives a variant holding either the
 * decoded records or a ReadFailure with a kind, a path and a cause. The first two tests cover the
 * kinds of failure and which file each reader opens. The last two use lists longer than two reader
 * pieces and compare partial reads with a decode of the whole text or with records picked out in
 * memory.
 */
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

// Points into the read itself, so the result must not outlive it; null means that the read holds
// records.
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
    // No value means that the read has to succeed; the cause is then not compared.
    std::optional<FailureKind> kind;
    const char* cause;
  };
  const fs::path symbols = dir / "symbols.json";
  // Links are followed: a dangling one counts as missing, one to a device as unreadable. The FIFO
  // and /dev/zero have to be refused, since a plain read would wait for a writer on the first and
  // never reach an end on the second.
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
         // 4294967296 is 2^32, one more than a u32 holds. Its first digit is the 27th character of
         // the line, the column that the cause names.
         repo.write(".morvex/symbols.json",
                    R"([["id","n","Function","f",4294967296,1,"Public",0,[],[],null,null,[],false,0,false]])");
       },
       FailureKind::Undecodable, "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
      {"records", [&] { repo.write(".morvex/symbols.json", "[]"); }, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // The setups need the name free: mkfifo and create_symlink fail on an existing path. For a
    // link this removes the link and leaves its target alone.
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
  // Each file gets a record that differs from a default one, so a reader that opened the wrong
  // file could not give the expected records.
  repo.write(".morvex/project.json", base::json::codec::to_json(project));
  repo.write(".morvex/subsystems.json", base::json::codec::to_json(std::vector{core}));
  repo.write(".morvex/files.json", base::json::codec::to_json(std::vector{entry}));
  repo.write(".morvex/symbols.json", base::json::codec::to_json(std::vector{symbol}));
  // Written by hand, so the key names and the spelling of the kind are checked against literal
  // text and not against the codec's own output. There is no fourth key; that member is expected
  // as nullopt.
  repo.write(".morvex/edges.json", R"([{"from": "a.rs", "to": "b.rs", "kind": "call"}])");

  EXPECT_EQ(std::get<idx::ProjectIndex>(files::read_project(dir)), project);
  EXPECT_EQ(std::get<std::vector<idx::SubsystemIndex>>(files::read_subsystems(dir)), std::vector{core});
  EXPECT_EQ(std::get<std::vector<idx::FileEntry>>(files::read_file_entries(dir)), std::vector{entry});
  EXPECT_EQ(std::get<std::vector<idx::SymbolEntry>>(files::read_symbols(dir)), std::vector{symbol});
  EXPECT_EQ(std::get<std::vector<idx::EdgeRecord>>(files::read_edges(dir)),
            (std::vector<idx::EdgeRecord>{{"a.rs", "b.rs", idx::EdgeKind::Call, std::nullopt}}));

  // Each names its own file.
  repo.write(".morvex/files.json", "{}");
  // An object now stands where a list is expected. The other four files are still good, so the
  // path shows which one was opened.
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
  // Guards the point of the test: the reader must have piece boundaries to cross.
  ASSERT_GT(text.size(), 2 * base::json::reader::kPieceBytes);
  // Searched from the end, so the fault comes after thousands of good records. The match is 17
  // characters long, the count skipped when the replacement is spliced in.
  const std::size_t last = text.rfind("\"role\": \"utility\"");
  ASSERT_NE(last, std::string::npos);
  // The record loses its path by a cut from the last "path" key to the last "layer" key. The
  // trailing comma replaces the last two characters of the text with a comma, a newline and the
  // bracket.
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
    // The whole decode sets the verdict, so no case states whether it must fail. Both reads then
    // owe the same message; as messages carry a line and column, positions have to count from the
    // start of the file and not of a piece.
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
      // Starts from defaults, so a field that is filled in although it is not kept shows up as a
      // difference.
      idx::FileEntry expected;
      expected.path = (*whole)[i].path;
      expected.hotspot = (*whole)[i].hotspot;
      ASSERT_EQ(kept_entries[i], expected) << c.name << ", record " << i;
    }
  }
}

// The reads of a few files' records (a search's hit files) over lists of several pieces:
// the same records as the full read for those files; a fault in what they never read
// goes unseen, one in what they read, or a list that holds no records, still fails.
TEST(IndexFiles, ReadsOfAFewFilesGiveTheirRecordsAndPassOverTheRest) {
  TempRepo repo;
  const fs::path dir = repo.root / ".morvex";
  repo.mkdir(".morvex");
  namespace codec = base::json::codec;
  std::vector<idx::FileEntry> entries(12000);
  std::vector<idx::SymbolEntry> symbols;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    idx::FileEntry& e = entries[i];
    // The quote is stored escaped in the JSON, so comparing raw text with the wanted name would
    // miss this record.
    e.path = i == 4321 ? "src/q\"uote.rs" : "src/f" + std::to_string(i) + ".rs";
    e.file_kind = i % 4 == 0 ? tarnwick::file_context::FileContextKind::Test : tarnwick::file_context::FileContextKind::Production;
    e.description = "a file";
    e.exports = {"run", "stop"};
    e.risk_score = static_cast<float>(i % 90);
    for (std::uint32_t line : {3u, 9u}) {
      idx::SymbolEntry s;
      s.stable_id = "fn::run@" + std::to_string(line) + "@" + e.path;
      s.name = "run";
      s.file = e.path;
      s.start_line = line + static_cast<std::uint32_t>(i % 7);
      s.callers = {"fn::a@1@x", "fn::b@2@y"};
      symbols.push_back(std::move(s));
    }
  }
  const std::string files_text = codec::to_json(entries);
  const std::string symbols_text = codec::to_json(symbols);
  ASSERT_GT(files_text.size(), 2 * base::json::reader::kPieceBytes);
  ASSERT_GT(symbols_text.size(), 2 * base::json::reader::kPieceBytes);
  // The first record, the one with the escaped quote, the last one and a name that no record has;
  // hence three expected entries.
  const files::NameSet only = {"src/f0.rs", "src/q\"uote.rs", "src/f11999.rs", "src/none.rs"};
  const auto keep = codec::passing_over_others(
      codec::field_set<idx::FileEntry, &idx::FileEntry::path, &idx::FileEntry::file_kind, &idx::FileEntry::risk_score>());
  const auto expected_entries = [&] {
    std::vector<idx::FileEntry> out;
    for (const idx::FileEntry& e : entries) {
      if (!only.contains(e.path)) continue;
      idx::FileEntry kept;
      kept.path = e.path;
      kept.file_kind = e.file_kind;
      kept.risk_score = e.risk_score;
      out.push_back(kept);
    }
    return out;
  }();
  files::DefinitionLines expected_lines;
  for (const idx::SymbolEntry& s : symbols) {
    // A key is made only for a file with a definition, so src/none.rs must not appear in the
    // result either.
    if (only.contains(s.file)) expected_lines[s.file].insert(s.start_line);
  }
  ASSERT_EQ(expected_entries.size(), 3u);

  // A fault in a field nobody reads, in a record of another file: the full read fails.
  const std::size_t other = files_text.find("\"description\": \"a file\"", files_text.find("src/f6000.rs"));
  // 23 is the length of the replaced key and value. A number is not accepted for this field, but
  // the record is not one of those asked for.
  const std::string files_fault = files_text.substr(0, other) + "\"description\": 12" + files_text.substr(other + 23);
  const std::size_t callers = symbols_text.find("\"callers\": [", symbols_text.find("src/f6000.rs"));
  // Only the key and the opening bracket, 12 characters, are replaced. The old elements and the
  // closing bracket stay behind, so the record is not even well-formed JSON, and the read must
  // still pass over it.
  const std::string symbols_fault = symbols_text.substr(0, callers) + "\"callers\": 7," + symbols_text.substr(callers + 12);
  // The faulty texts come last, which leaves the faulty files.json in place for the full read
  // after the loop.
  for (const auto& [files_json, symbols_json] : {std::pair{files_text, symbols_text}, std::pair{files_fault, symbols_fault}}) {
    repo.write(".morvex/files.json", files_json);
    repo.write(".morvex/symbols.json", symbols_json);
    const auto some = files::read_file_entries_of(dir, keep, only);
    ASSERT_EQ(failure_of(some), nullptr);
    EXPECT_EQ(std::get<std::vector<idx::FileEntry>>(some), expected_entries);
    const auto lines = files::read_definition_lines(dir, &only);
    ASSERT_EQ(failure_of(lines), nullptr);
    EXPECT_EQ(std::get<files::DefinitionLines>(lines), expected_lines);
  }
  EXPECT_NE(failure_of(files::read_file_entries(dir)), nullptr);

  // Faults the reads do see.
  const std::size_t hit_line = symbols_text.find("\"start_line\"", symbols_text.find("src/f11999.rs"));
  // The cut ends before the comma, which is kept, so only the type of the value is wrong.
  const std::size_t hit_line_end = symbols_text.find(',', hit_line);
  for (const std::string& bad : {symbols_text.substr(0, hit_line) + "\"start_line\": \"x\"" + symbols_text.substr(hit_line_end),
                                 std::string("[1]"), std::string("{broken")}) {
    repo.write(".morvex/symbols.json", bad);
    const auto read = files::read_definition_lines(dir, &only);
    const files::ReadFailure* failure = failure_of(read);
    ASSERT_NE(failure, nullptr) << bad.substr(0, 20);
    EXPECT_EQ(failure->kind, FailureKind::Undecodable);
  }
}
