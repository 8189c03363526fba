#pragma once
// Sentence embeddings computed on this computer: a small BERT encoder whose three
// files come from the model hub (or the hub client's cache), a WordPiece tokenizer
// read from the model's tokenizer definition, mean pooling and L2 normalisation, so
// the dot product of two embeddings is their cosine similarity.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::issue_search::embed {

// The one model this program embeds with; the embedding cache is tied to this id.
inline constexpr std::string_view kModelId = "sentence-transformers/all-MiniLM-L6-v2";

// At most this many tokens per text, the [CLS] and [SEP] tokens included.
inline constexpr std::size_t kMaxTokens = 256;

struct LoadedModel;

// A loaded model. Copies share the same read-only model; `embed` keeps no state
// between calls.
struct EmbeddingBackend {
  // Fetches (or finds in the hub client's cache) "config.json", "tokenizer.json" and
  // "model.safetensors", then parses and builds the model. The hub endpoint is
  // HF_ENDPOINT, else the public hub; the cache is HF_HUB_CACHE, else $HF_HOME/hub,
  // else ~/.cache/huggingface/hub.
  static base::Result<EmbeddingBackend> load();

  // One unit-length vector of `dim()` floats per text, in input order. No texts: an
  // empty list, and the model is not run.
  base::Result<std::vector<std::vector<float>>> embed(const std::vector<std::string>& texts) const;

  // The model's hidden size: the length of every embedding.
  std::size_t dim() const;

  std::shared_ptr<const LoadedModel> model;
};

}  // namespace olvet::model::issue_search::embed
