/*
 * Checks the parsing of a BERT configuration: a generated good one must yield its sizes, and
 * copies with one field spoilt must each yield the exact message for that field.
 */
#include "src/model/issue_search/embed_bert.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "tests/src/model/issue_search/tiny_model.hpp"

namespace {

namespace bert = olvet::model::issue_search::embed_bert;

TEST(EmbeddingConfig, ReadsTheBertConfigurationOrSaysWhatIsWrong) {
  const auto good = nlohmann::json::parse(tiny_model::config_json(tiny_model::generate({})));
  auto c = bert::parse_config(good.dump());
  ASSERT_TRUE(c.ok()) << c.message();
  EXPECT_EQ(c->hidden_size, 8u);
  EXPECT_EQ(c->num_hidden_layers, 2u);
  EXPECT_EQ(c->num_attention_heads, 2u);
  EXPECT_EQ(c->intermediate_size, 16u);
  EXPECT_EQ(c->max_position_embeddings, 260u);
  EXPECT_EQ(c->layer_norm_eps, 1e-12);

  struct Case {
    const char* name;
    // Edits a parsed copy in place, so a case states only what differs from the good
    // configuration.
    std::function<void(nlohmann::json&)> change;
    const char* message;
  };
  // The size limit is 2^24, which 2^40 exceeds. Three heads are within the range but do not divide
  // the hidden size of 8, so that case reaches the check between two fields.
  const Case cases[] = {
      {"missing", [](auto& j) { j.erase("hidden_size"); }, "\"hidden_size\" is missing"},
      {"zero heads", [](auto& j) { j["num_attention_heads"] = 0; }, "\"num_attention_heads\" is not an integer from 1 to 16777216"},
      {"huge", [](auto& j) { j["intermediate_size"] = 1ull << 40; }, "\"intermediate_size\" is not an integer from 1 to 16777216"},
      {"text", [](auto& j) { j["vocab_size"] = "25"; }, "\"vocab_size\" is not an integer from 1 to 16777216"},
      {"heads", [](auto& j) { j["num_attention_heads"] = 3; }, "\"hidden_size\" 8 is not a multiple of \"num_attention_heads\" 3"},
      {"eps", [](auto& j) { j["layer_norm_eps"] = -1; }, "\"layer_norm_eps\" is not a positive number"},
      {"activation", [](auto& j) { j["hidden_act"] = "relu"; }, "\"hidden_act\" \"relu\" is not supported (only \"gelu\")"},
  };
  for (const auto& k : cases) {
    // A new copy each time keeps the damage of one case out of the next.
    auto j = good;
    k.change(j);
    auto r = bert::parse_config(j.dump());
    ASSERT_FALSE(r.ok()) << k.name;
    EXPECT_EQ(r.message(), k.message) << k.name;
  }
  EXPECT_EQ(bert::parse_config("{").message(), "the file is not JSON");
}

}  // namespace
