#pragma once
// Word tokens of free text for the ranked code queries, and the scores of documentation
// against a weighted query. Pure functions; they read no files.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace morvex::retrieval {

// Distinct tokens; nobody may rely on the iteration order.
using TokenSet = std::unordered_set<std::string>;

// One query token and its weight; callers keep these in sorted token order.
using WeightedTokens = std::vector<std::pair<std::string, float>>;

struct DocEvidence {
  std::string sentence;               // ends in "."
  std::optional<std::string> source;  // the documented symbol's name; none for a file description
  TokenSet tokens;                    // never empty
};

struct DocMatch {
  std::string sentence;
  std::optional<std::string> source;
  float score = 0.0f;
};

// Unicode alphabetic or numeric: what a token is made of.
bool is_letter_or_digit(char32_t c);

// The suffix-stripping stemmer ("services" and "service" give "servic").
std::string stem(std::string_view word);

// The text cut at every character that is not alphabetic or numeric, split at case
// changes, lower-cased and stemmed; in order, duplicates kept.
std::vector<std::string> norm_tokens(std::string_view text);

// `norm_tokens` of the text added to `set`.
void add_norm_tokens(TokenSet& set, std::string_view text);

// The distinct tokens of at least 2 bytes that are not stop words.
TokenSet task_tokens(std::string_view text);

// `task_tokens` with the three concept groups added; empty when the text has no token.
TokenSet query_tokens(std::string_view text);

// The tokens of a set in byte order, the order in which query weights are summed.
std::vector<std::string> sorted_tokens(const TokenSet& set);

// ln((units + 1) / (df + 0.5)) in single precision: the weight of a token that `df` of
// `units` ranked units hold.
float token_weight(std::size_t units, std::size_t df);

// The first sentence of a documentation text, with its "."; none when there is none.
std::optional<std::string> first_doc_sentence(std::string_view doc);

// The first sentence with its task tokens; none when either is empty.
std::optional<DocEvidence> doc_evidence(std::optional<std::string_view> source, std::string_view doc);

// The sum of the weights of the tokens `set` holds, over `total`; 0 without a set or
// when `total` is not above 0.
float weighted_match(const TokenSet* set, const WeightedTokens& weights, float total);

// The evidence with the highest positive score (greater sentence, then later evidence,
// on ties); none when nothing scores.
std::optional<DocMatch> best_doc_match(const std::vector<DocEvidence>& evidence, const WeightedTokens& weights,
                                       float total);

}  // namespace morvex::retrieval
