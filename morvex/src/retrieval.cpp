/*
 * Turns free text into stemmed tokens and scores documentation sentences against a weighted query.
 * norm_tokens cuts, splits and stems the text, task_tokens drops stop words and short tokens, and
 * query_tokens adds related concepts. Documentation takes the same path in doc_evidence, so query
 * and document tokens match by plain equality of stems. The scoring functions then divide the
 * weight of the tokens found by the caller's total. The only shared state is the stop-word set,
 * built once on first use.
 */
#include "morvex/src/retrieval.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/src/total_order.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::retrieval {

namespace {

constexpr std::array<std::string_view, 45> kStopWords = {
    "a",        "an",       "and",     "are",       "as",          "at",         "be",    "by",    "do",
    "does",     "for",      "from",    "how",       "in",          "into",       "is",    "it",    "its",
    "of",       "on",       "or",      "that",      "the",         "this",       "to",    "what",  "when",
    "where",    "which",    "with",    "you",       "your",        "code",       "defined", "define", "function",
    "handle",   "handled",  "handles", "implement", "implemented", "implements", "located", "logic", "uses"};

// Stop words are stemmed like the tokens they are compared with: "defined" and "define" both
// become "defin", and a raw "define" would match no token.
const TokenSet& stop_set() {
  static const TokenSet set = [] {
    TokenSet s;
    for (std::string_view w : kStopWords) s.insert(stem(w));
    return s;
  }();
  return set;
}

bool holds(const TokenSet& set, std::string_view token) { return set.contains(std::string(token)); }

template <std::size_t N>
bool holds_any(const TokenSet& set, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (holds(set, w)) return true;
  }
  return false;
}

template <std::size_t N>
void add_stems(TokenSet& set, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) set.insert(stem(w));
}

// Walks the weights, not the set: float addition depends on order and the set's order is
// unspecified, so equal inputs could otherwise give slightly different sums.
float weight_sum(const TokenSet& set, const WeightedTokens& weights) {
  float sum = 0.0f;
  for (const auto& [token, weight] : weights) {
    if (set.contains(token)) sum += weight;
  }
  return sum;
}

}  // namespace

namespace {

// The stemmer on a word it may change in place.
void stem_in_place(std::string& out) {
  const std::size_t n = out.size();
  if (n < 4) return;
  const std::string_view word = out;
  // Must come before the plain "s" case: "queries" becomes "query" here but would end as "queri"
  // there.
  if (n >= 5 && word.ends_with("ies")) {
    out.resize(n - 3);
    out.push_back('y');
    return;
  }
  if (n >= 6 && word.ends_with("ing")) {
    out.resize(n - 3);
  } else if (n >= 5 && word.ends_with("ed")) {
    out.resize(n - 2);
  } else if (word.ends_with("s") && !word.ends_with("ss") && !word.ends_with("us")) {
    out.resize(n - 1);
  }
  // Applies after a cut suffix too, so "caching", "caches" and "cache" all end as "cach"; the
  // length test keeps "code" whole.
  if (out.size() > 4 && out.back() == 'e') out.pop_back();
}

}  // namespace

bool is_letter_or_digit(char32_t c) {
  // Most text is ASCII: answer it without the property tables.
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c);
}

std::string stem(std::string_view word) {
  std::string out(word);
  stem_in_place(out);
  return out;
}

std::vector<std::string> norm_tokens(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start) {
      for (std::string& word : tarnwick::swum::splitter::split_identifier(text.substr(start, end - start))) {
        stem_in_place(word);
        out.push_back(std::move(word));
      }
    }
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = base::unicode::decode_utf8(text, pos);
    if (!is_letter_or_digit(c)) {
      // The separator starts at `at` and ends before `pos`, so it falls in neither run:
      // "parse-url" gives bytes 0 to 5 and 6 to 9. Two separators in a row give an empty run,
      // which flush ignores.
      flush(at);
      start = pos;
    }
  }
  flush(text.size());
  return out;
}

void add_norm_tokens(TokenSet& set, std::string_view text) {
  for (std::string& t : norm_tokens(text)) set.insert(std::move(t));
}

TokenSet task_tokens(std::string_view text) {
  const TokenSet& stops = stop_set();
  TokenSet out;
  for (std::string& token : norm_tokens(text)) {
    if (token.size() >= 2 && !stops.contains(token)) out.insert(std::move(token));
  }
  return out;
}

TokenSet query_tokens(std::string_view text) {
  TokenSet set = task_tokens(text);
  if (set.empty()) return set;
  using W = std::string_view;
  // Each group below adds the vocabulary of a concept that the query only hints at. "stop an
  // operation" has a word from both lists of the second group and gains "timeout", "deadlin",
  // "elaps" and "duration". No group adds a word that another tests, so their order does not
  // matter.
  if (holds_any(set, std::array<W, 3>{"ticket", "ledger", "admit"}) ||
      (holds(set, "fixed") && holds_any(set, std::array<W, 3>{"worker", "capacity", "number"}))) {
    add_stems(set, std::array<W, 3>{"semaphore", "permit", "acquir"});
  }
  if (holds_any(set, std::array<W, 5>{"wait", "waiting", "stop", "wrap", "pass"}) &&
      holds_any(set, std::array<W, 3>{"time", "operation", "future"})) {
    add_stems(set, std::array<W, 4>{"timeout", "deadline", "elapsed", "duration"});
  }
  if (holds_any(set, std::array<W, 4>{"browser", "transport", "platform", "channel"}) &&
      holds_any(set, std::array<W, 3>{"callback", "payload", "event"})) {
    add_stems(set, std::array<W, 3>{"xhr", "adapter", "request"});
  }
  return set;
}

std::vector<std::string> sorted_tokens(const TokenSet& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// A rare token weighs more: of 100 units, a token held by 1 gets ln(101 / 1.5), about 4.21, and
// one held by all 100 gets about 0.005. The 0.5 keeps the division defined when df is 0.
float token_weight(std::size_t units, std::size_t df) {
  return std::log((static_cast<float>(units) + 1.0f) / (static_cast<float>(df) + 0.5f));
}

std::optional<std::string> first_doc_sentence(std::string_view doc) {
  std::string joined;
  bool collected = false;
  for (std::string_view line : tarnwick::lines::split_lines(doc)) {
    line = base::unicode::trim_view(line);
    // Blank lines ahead of the text are skipped; the first one after it ends the paragraph. Lines
    // opening with ':' or '@' are left out without ending it.
    if (line.empty()) {
      if (collected) break;
    } else if (line.front() != ':' && line.front() != '@') {
      if (collected) joined.push_back(' ');
      joined.append(line);
      collected = true;
    }
  }
  std::string_view head = joined;
  if (const std::size_t dot = head.find('.'); dot != std::string_view::npos) head = head.substr(0, dot);
  head = base::unicode::trim_view(head);
  if (head.empty()) return std::nullopt;
  return std::string(head) + ".";
}

std::optional<DocEvidence> doc_evidence(std::optional<std::string_view> source, std::string_view doc) {
  std::optional<std::string> sentence = first_doc_sentence(doc);
  if (!sentence) return std::nullopt;
  TokenSet tokens = task_tokens(*sentence);
  if (tokens.empty()) return std::nullopt;
  DocEvidence out{std::move(*sentence), std::nullopt, std::move(tokens)};
  if (source) out.source = std::string(*source);
  return out;
}

float weighted_match(const TokenSet* set, const WeightedTokens& weights, float total) {
  // The negated comparison makes a NaN total give 0 as well.
  if (set == nullptr || !(total > 0.0f)) return 0.0f;
  return weight_sum(*set, weights) / total;
}

std::optional<DocMatch> best_doc_match(const std::vector<DocEvidence>& evidence, const WeightedTokens& weights,
                                       float total) {
  if (evidence.empty() || weights.empty() || !(total > 0.0f)) return std::nullopt;
  const DocEvidence* best = nullptr;
  float best_score = 0.0f;
  for (const DocEvidence& e : evidence) {
    const float score = weight_sum(e.tokens, weights) / total;
    if (!(score > 0.0f)) continue;
    // When neither score is less than the other, the sentences decide: of "Adds a file." and
    // "Reads a file." at 0.5 each, the second wins whichever is listed first.
    const bool wins = best == nullptr || base::total_order::total_order_less(best_score, score) ||
                      (!base::total_order::total_order_less(score, best_score) && e.sentence >= best->sentence);
    if (wins) {
      best = &e;
      best_score = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  return DocMatch{best->sentence, best->source, best_score};
}

}  // namespace morvex::retrieval
