/*
 * Loads the embedding model and turns texts into vectors with it. Loading fetches the config,
 * tokenizer and weights, parses them, and checks the limits that tie one file to another before
 * the model is built, because the code that later indexes the tables does not test its ids or
 * positions. The first failure ends the load with a message that begins with the failing step.
 * Embedding encodes the texts in order and runs all the id lists as one batch.
 */
#include "src/model/issue_search/embed.hpp"

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "src/model/issue_search/embed_bert.hpp"
#include "src/model/issue_search/embed_hub.hpp"
#include "src/model/issue_search/embed_safetensors.hpp"
#include "src/model/issue_search/embed_tokenizer.hpp"

namespace olvet::model::issue_search::embed {

struct LoadedModel {
  embed_tokenizer::Tokenizer tokenizer;
  embed_bert::BertModel bert;
};

namespace {

base::Error step(std::string_view prefix, std::string_view message) {
  return base::error(fmt::format("{}: {}", prefix, message));
}

}  // namespace

base::Result<EmbeddingBackend> EmbeddingBackend::load() {
  auto client = embed_hub::client_from_environment();
  if (!client) return step("model hub client init failed", client.message());
  auto config_path = embed_hub::fetch(*client, kModelId, "config.json");
  if (!config_path) return step("could not fetch model config", config_path.message());
  auto tokenizer_path = embed_hub::fetch(*client, kModelId, "tokenizer.json");
  if (!tokenizer_path) return step("could not fetch tokenizer", tokenizer_path.message());
  auto weights_path = embed_hub::fetch(*client, kModelId, "model.safetensors");
  if (!weights_path) return step("could not fetch model weights", weights_path.message());

  auto config_text = base::atomic_file::read_regular_file(*config_path);
  if (!config_text) return step("read config", config_text.message());
  auto config = embed_bert::parse_config(*config_text);
  if (!config) return step("parse config", fmt::format("{}: {}", config_path->string(), config.message()));

  auto tokenizer_text = base::atomic_file::read_regular_file(*tokenizer_path);
  if (!tokenizer_text) return step("load tokenizer", tokenizer_text.message());
  auto tokenizer = embed_tokenizer::parse_tokenizer(*tokenizer_text);
  if (!tokenizer) {
    return step("load tokenizer", fmt::format("{}: {}", tokenizer_path->string(), tokenizer.message()));
  }
  // At least one position must stay free for the text itself: with a limit of 256, 255 special
  // tokens still pass and 256 are refused.
  const std::size_t specials = tokenizer->prefix_ids.size() + tokenizer->suffix_ids.size();
  if (specials >= kMaxTokens) {
    return step("configure tokenizer",
                fmt::format("the {} special tokens leave no room in {} tokens", specials, kMaxTokens));
  }

  auto weights = embed_safetensors::map_file(*weights_path);
  if (!weights) return step("load weights", weights.message());
  // embed_pooled reads one row of the position table per token position without a bounds check, so
  // the table must cover the longest list that encode may return.
  if (config->max_position_embeddings < kMaxTokens) {
    return step("build model", fmt::format("\"max_position_embeddings\" {} is below the {} tokens of a text",
                                           config->max_position_embeddings, kMaxTokens));
  }
  // Token ids are used directly as row numbers of the word table, so the largest one may be at
  // most vocab_size - 1.
  if (tokenizer->max_id() >= config->vocab_size) {
    return step("build model", fmt::format("the tokenizer's id {} is outside the model's vocabulary of {}",
                                           tokenizer->max_id(), config->vocab_size));
  }
  auto bert = embed_bert::build_model(*config, std::move(*weights));
  if (!bert) return step("build model", fmt::format("{}: {}", weights_path->string(), bert.message()));
  // Filled while still mutable; the backend then holds it as a pointer to const, which its copies
  // share.
  auto model = std::make_shared<LoadedModel>();
  model->tokenizer = std::move(*tokenizer);
  model->bert = std::move(*bert);
  return EmbeddingBackend{std::move(model)};
}

base::Result<std::vector<std::vector<float>>> EmbeddingBackend::embed(
    const std::vector<std::string>& texts) const {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  std::vector<std::vector<std::uint32_t>> ids;
  ids.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ids.push_back(embed_tokenizer::encode(model->tokenizer, texts[i], kMaxTokens));
    // An empty id list must not reach the pooling step, which divides by the number of tokens. The
    // message counts texts from 1.
    if (ids.back().empty()) {
      return step("tokenize", fmt::format("text {} gives no tokens", i + 1));
    }
  }
  return embed_bert::embed_pooled(model->bert, ids);
}

std::size_t EmbeddingBackend::dim() const { return model ? model->bert.config.hidden_size : 0; }

}  // namespace olvet::model::issue_search::embed
