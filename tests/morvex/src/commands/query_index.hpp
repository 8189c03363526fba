/*
 * Builds small indexes for the query tests without running generate: the helpers make single
 * records, and put encodes a list of them as JSON under .morvex in a temporary repository.
 * Constructing a QueryIndex already writes a default project.json, so a test adds just the lists
 * its query reads.
 */
#pragma once
// Index files written record by record, for the tests of the code queries.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/index.hpp"
#include "tests/morvex/src/commands/index_records.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace morvex_test {

struct QueryIndex : TempRepo {
  QueryIndex() { write(".morvex/project.json", base::json::codec::to_json(morvex::index::ProjectIndex{})); }

  template <class T>
  void put(std::string_view name, const T& records) const {
    write(".morvex/" + std::string(name), base::json::codec::to_json(records));
  }
};

inline morvex::index::SymbolEntry symbol(std::string name, std::string file, std::uint32_t line,
                                         morvex::index::SymbolKind kind = morvex::index::SymbolKind::Function) {
  morvex::index::SymbolEntry s;
  s.stable_id = file + "::" + name + "#" + std::to_string(line);
  s.name = std::move(name);
  s.file = std::move(file);
  s.kind = kind;
  s.start_line = line;
  // Each symbol spans five lines: one that starts at 10 ends at 14.
  s.end_line = line + 4;
  return s;
}

inline constexpr std::string_view kNoStrongMatch = "No strong match - concept not found in this codebase.\n";

inline morvex::index::FileEntry described(
    std::string path, std::string description,
    tarnwick::file_context::FileContextKind kind = tarnwick::file_context::FileContextKind::Production) {
  morvex::index::FileEntry f = file_entry(std::move(path), kind);
  f.description = std::move(description);
  return f;
}

inline morvex::index::QualityEntry quality(std::string file, float score) {
  morvex::index::QualityEntry q;
  q.file = std::move(file);
  q.quality_score = score;
  return q;
}

using base_test::printed;

}  // namespace morvex_test
