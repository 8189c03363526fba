/*
 * Checks the tokenizer built from the tiny model's generated definition in two ways. One test
 * encodes texts and turns the ids back into vocabulary strings, so an expectation reads as a line
 * of tokens. The other parses a good definition once, damages a fresh copy for each case and
 * compares the exact refusal message. Both lean on the fixed vocabulary of tiny_model, so a change
 * there can shift the expected tokens.
 */
#include "src/model/issue_search/embed_tokenizer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "tests/src/model/issue_search/tiny_model.hpp"

namespace {

namespace tok = olvet::model::issue_search::embed_tokenizer;

// Ids are looked up with `at`, so an id outside the vocabulary throws instead of yielding a wrong
// string.
std::string tokens_of(const tiny_model::Model& m, const tok::Tokenizer& t, std::string_view text,
                      std::size_t max_tokens = 256) {
  std::vector<std::string> out;
  for (auto id : tok::encode(t, text, max_tokens)) out.push_back(m.vocab.at(id));
  return fmt::format("{}", fmt::join(out, " "));
}

TEST(EmbeddingTokenizer, EncodesLikeTheBertTokenizer) {
  const auto model = tiny_model::generate({});
  auto t = tok::parse_tokenizer(tiny_model::tokenizer_json(model));
  ASSERT_TRUE(t.ok()) << t.message();
  const std::string x100(100, 'x');
  std::string x100_tokens = "x";
  // One plain piece and 99 continuations: a word of 100 letters is still split, while the case
  // with 101 becomes a single [UNK], which pins the length limit.
  for (int i = 1; i < 100; ++i) x100_tokens += " ##x";
  struct Case {
    std::string text;
    std::string tokens;
  };
  // The dash and the inverted question mark are split off as punctuation but have no vocabulary
  // entry, hence [UNK]. `[cls]` misses the case-sensitive special token and falls apart into
  // bracket, word and bracket, three unknowns.
  const Case cases[] = {
      {"The Cats RUN.", "[CLS] the cat ##s run . [SEP]"},
      {"", "[CLS] [SEP]"},
      {"  \t\n ", "[CLS] [SEP]"},
      // accents go after NFD, in any spelling
      {"Café CAFÉ cafe\u0301", "[CLS] cafe cafe cafe [SEP]"},
      // CJK ideographs stand alone, other scripts do not
      {"the猫cat", "[CLS] the 猫 cat [SEP]"},
      // ASCII and Unicode punctuation each make a token
      {"cat,dog!?", "[CLS] cat , dog ! ? [SEP]"},
      {"cat\u2014dog\u00bfa", "[CLS] cat [UNK] dog [UNK] a [SEP]"},
      // WordPiece: longest match first, "##" inside a word, unmatchable is unknown
      {"sunny dogs under", "[CLS] sun ##ny dog ##s un ##der [SEP]"},
      {"zebra cats", "[CLS] [UNK] cat ##s [SEP]"},
      {x100, "[CLS] " + x100_tokens + " [SEP]"},
      {x100 + "x", "[CLS] [UNK] [SEP]"},
      // special tokens in the text are split out before normalising
      {"a [CLS] cat[SEP]dog", "[CLS] a [CLS] cat [SEP] dog [SEP]"},
      {"[cls]", "[CLS] [UNK] [UNK] [UNK] [SEP]"},
      // lower-cased code point by code point: no final sigma
      {"ΟΔΟΣ", "[CLS] οδοσ [SEP]"},
      // invalid UTF-8 and control or format characters are dropped, white space splits
      {"ca\xfft \xff", "[CLS] cat [SEP]"},
      {std::string("ca\0t", 4), "[CLS] cat [SEP]"},
      {"ca\u200bt\u00a0dog\u3000a\tis\r\nx", "[CLS] cat dog a is x [SEP]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokens_of(model, *t, c.text), c.tokens) << c.text;
  }
  // The content is cut from the right; the specials stay.
  EXPECT_EQ(tokens_of(model, *t, "the cats run", 4), "[CLS] the cat [SEP]");
  // The limit of 3 counts both added specials, so one content token fits: of `a`, `[SEP]`, `cat`
  // just `a` stays, and the closing [SEP] is the added one.
  EXPECT_EQ(tokens_of(model, *t, "a [SEP] cat", 3), "[CLS] a [SEP]");
}

TEST(EmbeddingTokenizer, RefusesDefinitionsItCannotFollow) {
  const auto model = tiny_model::generate({});
  const auto good = nlohmann::json::parse(tiny_model::tokenizer_json(model));
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    const char* message;
  };
  // nlohmann::json reads a braced list of string-keyed pairs as an object, so `{{"type", "NFC"}}`
  // replaces the whole section by one key.
  const Case cases[] = {
      {"no model", [](auto& j) { j.erase("model"); }, "\"model\" is not an object"},
      {"unknown unk", [](auto& j) { j["model"]["unk_token"] = "[NOPE]"; }, "the unknown token \"[NOPE]\" is not in the vocabulary"},
      {"negative id", [](auto& j) { j["model"]["vocab"]["cat"] = -1; }, "vocabulary entry \"cat\" is not a token id"},
      {"other model", [](auto& j) { j["model"]["type"] = "BPE"; }, "the model is not WordPiece"},
      {"other normaliser", [](auto& j) { j["normalizer"] = {{"type", "NFC"}}; }, "normalizer \"NFC\" is not supported (only BertNormalizer)"},
      {"other pre-tokeniser", [](auto& j) { j["pre_tokenizer"] = {{"type", "Whitespace"}}; }, "the pre-tokenizer is not BertPreTokenizer"},
      {"template without its special", [](auto& j) { j["post_processor"]["special_tokens"].erase("[SEP]"); },
       "the template names \"[SEP]\", which \"special_tokens\" lacks"},
      {"added token without id", [](auto& j) { j["added_tokens"][0].erase("id"); }, "added token \"[PAD]\" has no id"},
      {"template piece without id", [](auto& j) { j["post_processor"]["single"][0]["SpecialToken"].erase("id"); },
       "a template piece is not a SpecialToken or a Sequence"},
  };
  for (const auto& c : cases) {
    // A copy per case, so that one edit cannot cause or hide the next refusal.
    auto j = good;
    c.change(j);
    auto t = tok::parse_tokenizer(j.dump());
    ASSERT_FALSE(t.ok()) << c.name;
    EXPECT_EQ(t.message(), c.message) << c.name;
  }
  // Broken syntax cannot be made by editing a parsed document, so this input is raw text.
  EXPECT_EQ(tok::parse_tokenizer("[1, 2").message(), "the file is not JSON");
}

}  // namespace
