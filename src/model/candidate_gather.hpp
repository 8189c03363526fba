#pragma once
// Choosing the next work from a short lens of priority concepts: the live issues the
// issue search finds closest to the lens, with every live issue labelled "safety" or
// "breaking", minus those blocked by an unfinished dependency, ranked by the search
// score and how well each issue's fields cover the lens words.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::candidate_gather {

struct Candidate {
  std::string id;
  std::string title;
  std::vector<std::string> labels;
  std::optional<float> concept_score;
  float rank_score = 0.0f;
  bool by_concept = false;
  bool by_anchor = false;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct RankedCandidate {
  Candidate candidate;
  std::map<std::string, float> terms;  // token to the largest weight of a field holding it
};

struct CandidateSet {
  std::string lens;
  std::vector<Candidate> candidates;  // best first
  std::uint64_t total_live = 0;
  std::uint64_t concept_hits = 0;
  bool concept_search_ran = false;
  std::vector<std::string> dropped_blocked;
  std::optional<std::string> note;
};

// Fails only when the project cannot be loaded.
base::Result<CandidateSet> gather_candidates(const std::filesystem::path& root, std::string_view lens,
                                             std::size_t top);

// Lower-cased runs of ASCII letters and digits, single characters kept.
std::set<std::string> tokenize(std::string_view text);
// The lens tokens of three or more characters that are no stop word.
std::set<std::string> significant_terms(std::string_view lens);
// Adds the tokens of `text` with `weight`, keeping the larger weight of a repeated token.
void add_weighted_terms(std::map<std::string, float>& terms, std::string_view text, float weight);
// The weighted tokens of the issue's id, title, description, labels, files, decision
// references and source file.
std::map<std::string, float> issue_terms(const model_types::Issue& issue);
// Sets each rank score and sorts best first.
void rerank_candidates(std::vector<RankedCandidate>& candidates, std::string_view lens);

}  // namespace olvet::model::candidate_gather
