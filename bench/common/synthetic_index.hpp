/*
 * Fills two lists by plain arithmetic on each record's index, with no randomness, so every run
 * sees the same data. Symbols point to files through the same path function that names the file
 * records, so the two lists agree. Each list is built whole on its first call and then handed out
 * by reference, so a first call inside a timed loop would count the building too.
 */
#pragma once
// The code map's index files at realistic size, for the benchmarks that read them:
// 10,000 file records with full analysis summaries and 200,000 symbols with signatures,
// doc comments, members and callers and callees.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace synthetic_index {

namespace idx = morvex::index;
namespace types = morvex::types;

inline constexpr int kFiles = 10000;
inline constexpr int kSymbols = 200000;

// Spreads the files over 200 folders of 50: index 1234 gives src/module_034/file_01234.rs.
inline std::string file_path(int i) { return fmt::format("src/module_{:03}/file_{:05}.rs", i % 200, i); }

inline types::FileAnalysis analysis(int i) {
  types::FileAnalysis a;
  a.functions = types::FunctionSummary{12u + i % 7, 5, 23, 6};
  a.types = types::TypeSummary{4, 2};
  // The parts must stay in step when changed: 61 and 19 add up to 80, and the last value is 61 /
  // 80 = 0.7625.
  a.calls = types::CallSummary{80, 61, 19, 61.0f / 80.0f};
  a.control_flow = types::ControlFlowSummary{4, 57};
  a.error_handling = types::ErrorSummary{9, 2, 1, 5};
  a.concurrency = types::ConcurrencySummary{3, true, i % 2 == 0, false};
  a.docs = types::DocSummary{8, 3};
  a.syntax = types::SyntaxSummary{0, 1};
  a.activation = types::ActivationSummary{2, {"lifecycle-hook", "registration-site"}};
  a.guards = types::GuardSummary{6};
  return a;
}

inline const std::vector<idx::FileEntry>& file_entries() {
  static const std::vector<idx::FileEntry> all = [] {
    std::vector<idx::FileEntry> v;
    v.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      idx::FileEntry e;
      e.path = file_path(i);
      e.layer = static_cast<std::uint8_t>(1 + i % 3);
      e.description = fmt::format("Parses and validates the settings of module {} before the workers start.", i);
      e.exports = {"Settings", "parse_settings", fmt::format("Module{}", i)};
      e.role = types::FileRole::Config;
      e.surface_tags = {types::SurfaceTag::Filesystem};
      e.quality_tags = {types::QualityTag::ComplexFlow, types::QualityTag::ErrorBoundary};
      e.hotspot = i % 10 == 0;
      e.description_authored = i % 3 == 0;
      // The two counts cycle separately, so neither bounds the other: file 30 gets 30 and 5, file
      // 40 gets 0 and 15.
      e.weighted_fan_in = static_cast<std::uint32_t>(i % 40);
      e.fan_in = static_cast<std::uint32_t>(i % 25);
      // Steps of an eighth from 0 to 0.875, which a float holds exactly.
      e.risk_score = 0.125f * static_cast<float>(i % 8);
      e.evidence_lines = {"panic `unwrap` (L42)", "lock in `Registry::insert` (L88-L97)",
                          "filesystem surface in `load` (L12)"};
      e.semantic_summary = "Holds state, propagates errors, touches the filesystem.";
      e.analysis = analysis(i);
      v.push_back(std::move(e));
    }
    return v;
  }();
  return all;
}

inline const std::vector<idx::SymbolEntry>& symbols() {
  static const std::vector<idx::SymbolEntry> all = [] {
    std::vector<idx::SymbolEntry> v;
    v.reserve(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
      idx::SymbolEntry s;
      // Every fifth symbol is a type: 40,000 types and 160,000 functions.
      const bool is_type = i % 5 == 0;
      s.name = is_type ? fmt::format("Registry{}", i) : fmt::format("handle_request_{}", i);
      s.kind = is_type ? idx::SymbolKind::Type : idx::SymbolKind::Function;
      s.start_line = static_cast<std::uint32_t>(10 + i % 900);
      s.end_line = s.start_line + 24;
      // Start lines repeat every 900 symbols, but the index in the name keeps the id unique:
      // symbol 1000 becomes type::Registry1000@110.
      s.stable_id = fmt::format("{}{}@{}", is_type ? "type::" : "fn::", s.name, s.start_line);
      // Gives each file 20 symbols, 10,000 indexes apart. As 10,000 divides by 2 and 5, the
      // symbols of one file share their kind and visibility.
      s.file = file_path(i % kFiles);
      s.visibility = i % 2 == 0 ? idx::SymbolVisibility::Public : idx::SymbolVisibility::Private;
      s.cognitive_complexity = static_cast<std::uint32_t>(i % 17);
      // Even symbols get two callers and three callees, odd ones three and two, so each has five
      // links. The remainder wraps the last symbols round to the first: 199,999 has symbol 0 as
      // its first caller.
      for (int k = 1; k <= 2 + i % 2; ++k)
        s.callers.push_back(fmt::format("fn::handle_request_{}@{}", (i + k) % kSymbols, 10 + k));
      for (int k = 1; k <= 2 + (i + 1) % 2; ++k)
        s.callees.push_back(fmt::format("fn::handle_request_{}@{}", (i + 7 * k) % kSymbols, 20 + k));
      s.doc_comment = "Handles one request: checks the token, loads the record and answers with its JSON form.";
      if (is_type) {
        s.members = {{"id", idx::MemberKind::Field, "u64", std::nullopt},
                     {"entries", idx::MemberKind::Field, "Vec<Entry>", std::nullopt},
                     {"lock", idx::MemberKind::Field, "Mutex<()>", std::nullopt}};
      } else {
        s.signature = fmt::format("fn {}(req: &Request, store: &Store) -> Result<Response, Error>", s.name);
      }
      s.has_guard_coverage = true;
      s.panic_sites = static_cast<std::uint32_t>(i % 3);
      v.push_back(std::move(s));
    }
    return v;
  }();
  return all;
}

}  // namespace synthetic_index
