/*
 * Checks the text matching behind retrieval, from single words up to the choice of the best
 * documentation sentence. Words are cut, lowered and stemmed into tokens, queries gain related
 * words, and a doc comment is reduced to its first sentence and that sentence's tokens. Weighted
 * tokens are then scored against this evidence. Both sides must be stemmed alike, so a change to
 * the stemmer shifts expectations in nearly every test here.
 */
#include "morvex/src/retrieval.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace morvex::retrieval;

// A token set promises no order, so it is sorted before comparing.
std::vector<std::string> sorted(const TokenSet& set) {
  std::vector<std::string> v(set.begin(), set.end());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Retrieval, StemsByLengthAndEndingInRuleOrder) {
  // The ending alone does not decide; enough of the word must remain. `parsing` loses `ing`, but
  // `bring` and `seed` stay whole. `classes` loses `es`, while `uses` loses only its `s`. `parse`
  // and `parsing` meet at `pars`, which need not be a word.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"is", "is"},         {"ies", "ies"},       {"queries", "query"},  {"flies", "fly"},
      {"parsing", "pars"}, {"bring", "bring"},  {"opened", "open"},   {"handlers", "handler"}, {"uses", "use"},
      {"this", "thi"},    {"class", "class"},   {"status", "status"}, {"created", "creat"},  {"classes", "class"},
      {"future", "futur"}, {"where", "wher"},   {"code", "code"},     {"time", "time"},      {"services", "servic"},
      {"service", "servic"}, {"parse", "pars"}, {"cached", "cach"},   {"cookies", "cooky"},  {"seed", "seed"},
  };
  for (const auto& [word, want] : cases) EXPECT_EQ(stem(word), want) << word;
}

TEST(Retrieval, NormTokensCutSplitLowerAndStem) {
  using V = std::vector<std::string>;
  EXPECT_EQ(norm_tokens("parseJSONValues"), (V{"pars", "json", "valu"}));
  EXPECT_EQ(norm_tokens("cached entries"), (V{"cach", "entry"}));
  // Repeats are kept here, unlike in the token sets below.
  EXPECT_EQ(norm_tokens("cache cache"), (V{"cach", "cach"}));
  EXPECT_EQ(norm_tokens("a_b utf8"), (V{"a", "b", "utf8"}));
  EXPECT_EQ(norm_tokens(""), V{});
  EXPECT_EQ(norm_tokens("-- ,.; \t"), V{});
  // The control byte and the stray `\xff` act as separators, while the multi-byte letters stay
  // inside their words.
  EXPECT_EQ(norm_tokens("Größe\x01\xff" "café"), (V{"größ", "café"}));
}

TEST(Retrieval, TaskAndQueryTokens) {
  using V = std::vector<std::string>;
  // Single letters and common words vanish, here also `code` and `handles`. Some words bring
  // related ones: `timer` adds the stems of deadline, duration, elapsed and timeout.
  const std::pair<const char*, V> cases[] = {
      {"", {}},
      {"a b c", {}},
      {"how is the code", {}},
      {"Handles it", {}},
      {"XMLParser handles requests", {"parser", "request", "xml"}},
      {"stop the timer operation", {"deadlin", "duration", "elaps", "operation", "stop", "timeout", "timer"}},
      {"wait for the future", {"futur", "wait"}},
      {"ticket queue", {"acquir", "permit", "queu", "semaphor", "ticket"}},
      {"browser event", {"adapter", "browser", "event", "request", "xhr"}},
      {"fixed number", {"fix", "number"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sorted(query_tokens(text)), want) << text;
  // The same text as in the table, but without the related words: task tokens are not expanded.
  EXPECT_EQ(sorted(task_tokens("ticket queue")), (V{"queu", "ticket"}));
}

TEST(Retrieval, FirstDocSentenceWalk) {
  // Lines starting with `@` or `:` are skipped, the others are joined with one space, and a blank
  // line after text ends the walk. The cut is at the first dot, even inside `2.5`, and a missing
  // final dot is added.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"\n\n@param x the input\nParses the map. Then writes it.", "Parses the map."},
      {"", std::nullopt},
      {"  \n \t\n", std::nullopt},
      {". starts with a dot", std::nullopt},
      {"Returns the 2.5 ratio", "Returns the 2."},
      {"First line\r\n  second line\r\n\r\nthird.", "First line second line."},
      {":meta\nKept\n@skip\ntoo", "Kept too."},
      {"No dot here", "No dot here."},
  };
  for (const auto& [doc, want] : cases) EXPECT_EQ(first_doc_sentence(doc), want) << doc;
}

TEST(Retrieval, DocEvidenceAndScores) {
  // A sentence made only of common words leaves no tokens and so gives no evidence.
  EXPECT_FALSE(doc_evidence("f", "Handles it."));
  EXPECT_FALSE(doc_evidence(std::nullopt, ""));
  const auto e = doc_evidence("open", "Opens the store file.");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->sentence, "Opens the store file.");
  EXPECT_EQ(e->source, "open");
  EXPECT_EQ(sorted(e->tokens), (std::vector<std::string>{"file", "open", "stor"}));

  // The score is the weight of the matched tokens divided by the total passed in: (1 + 3) / 4 = 1.
  // A total of zero or less scores 0 instead of dividing.
  const WeightedTokens w = {{"file", 1.0f}, {"stor", 3.0f}};
  EXPECT_EQ(weighted_match(&e->tokens, w, 0.0f), 0.0f);
  EXPECT_EQ(weighted_match(nullptr, w, 4.0f), 0.0f);
  EXPECT_EQ(weighted_match(&e->tokens, w, 4.0f), 1.0f);
  EXPECT_EQ(weighted_match(&e->tokens, w, -1.0f), 0.0f);
}

TEST(Retrieval, BestDocMatchTies) {
  const WeightedTokens w = {{"stor", 1.0f}};
  // The first three all match `stor` and score 1 / 2 = 0.5, so the sentence text has to break the
  // tie.
  std::vector<DocEvidence> list = {
      *doc_evidence("a", "Opens the store."),
      *doc_evidence("b", "Writes the store."),
      *doc_evidence("c", "Closes the store."),
      *doc_evidence("d", "Nothing relevant here."),
  };
  auto m = best_doc_match(list, w, 2.0f);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->source, "b");  // greatest sentence
  EXPECT_EQ(m->score, 0.5f);
  list.push_back(*doc_evidence("e", "Writes the store."));
  EXPECT_EQ(best_doc_match(list, w, 2.0f)->source, "e");  // equal sentence: the later one
  // Now `a` matches both tokens and scores 2 / 2 = 1, which beats any tie-break.
  const WeightedTokens heavier = {{"stor", 1.0f}, {"open", 1.0f}};
  EXPECT_EQ(best_doc_match(list, heavier, 2.0f)->source, "a");
  // A score of zero is reported as no match, whether it comes from the total, the weights, the
  // list or the words.
  EXPECT_FALSE(best_doc_match(list, w, 0.0f));
  EXPECT_FALSE(best_doc_match(list, {}, 2.0f));
  EXPECT_FALSE(best_doc_match({}, w, 2.0f));
  EXPECT_FALSE(best_doc_match(list, {{"absent", 1.0f}}, 1.0f));
}

}  // namespace
