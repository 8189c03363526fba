#pragma once
// One source file's record in the code map: its description, ranked exports, stereotype,
// behaviour, surface and quality tags, touch note, evidence lines, semantic summary and
// analysis summary, from the file's facts, layer and sub-project.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvex/src/generator.hpp"
#include "morvex/src/generator_cpp.hpp"
#include "morvex/src/types.hpp"
#include "tarnwick/src/error_handling/model.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

namespace morvex::generator::entry {

// First and last line of test-only code, both included.
using LineSpan = std::pair<std::uint64_t, std::uint64_t>;

struct EntryInput {
  std::string_view relative_path;          // root-relative, "/" separators: the entry's path
  std::string_view local_path;             // sub-project-relative
  const std::filesystem::path& file_path;  // as collected
  std::string_view source;
  const tarnwick::facts::Facts& facts;
  std::uint64_t documented_symbols = 0;
  std::uint64_t undocumented_public = 0;
  bool has_file_doc = false;
  std::uint8_t layer = 0;
  std::optional<std::string> subproject;
  const tarnwick::taxonomy::rules::Taxonomy& taxonomy;
  // A C or C++ source's header, when the caller has looked it up; else looked up here.
  const std::optional<generator_cpp::Pairing>* pairing = nullptr;
};

// The finished map entry of one file. Never fails: what the facts lack stays absent.
types::FileEntry create_entry(EntryInput input);

// The same from a file's facts record: its text, facts and documentation counts.
types::FileEntry create_entry_for_record(std::string_view relative_path, std::string_view local_path,
                                         const std::filesystem::path& file_path, const CachedFileFacts& record,
                                         std::uint8_t layer, std::optional<std::string> subproject,
                                         const tarnwick::taxonomy::rules::Taxonomy& taxonomy,
                                         const std::optional<generator_cpp::Pairing>* pairing = nullptr);

// Drops the per-function badges of test code, then the file-level error-behaviour badges
// that no remaining function carries.
void production_semantic_badges(tarnwick::taxonomy::SemanticBadges& badges, const std::vector<LineSpan>& test_spans);

// The error-handling sites outside test code, in facts order.
std::vector<tarnwick::error_handling::model::ErrorHandlingSite> summarize_error_handling(
    const std::vector<tarnwick::error_handling::model::ErrorHandlingSite>& sites,
    const std::vector<LineSpan>& test_spans);

// The wording of a surface tag in a summary; none for the C++ surfaces.
std::optional<std::string_view> surface_phrase(types::SurfaceTag tag);

// "{text} that {phrase}" for the first error behaviour among the tags, else the text.
std::string append_error_behavior(std::string_view text, const std::vector<types::BehaviorTag>& tags);

// The one-line summary of an entry's final behaviour and surface tags; none when both
// lists are empty or nothing reads from them.
std::optional<std::string> semantic_summary(const std::vector<types::BehaviorTag>& behaviors,
                                            const std::vector<types::SurfaceTag>& surfaces);

// The analysis summaries of a file: each present only when the facts hold something of
// its kind.
types::FileAnalysis analysis_summary(const tarnwick::facts::Facts& facts, std::uint64_t documented_symbols,
                                     std::uint64_t undocumented_public);

// The quality tags an analysis earns, in tag order.
std::vector<types::QualityTag> quality_tags(const types::FileAnalysis& analysis);

// At most 8 detector facts in byte order (statics, then the functions' behaviour and
// surface badges), and a count line for the rest.
std::vector<std::string> evidence_lines(const tarnwick::facts::Facts& facts,
                                        const tarnwick::taxonomy::SemanticBadges& badges);

}  // namespace morvex::generator::entry
