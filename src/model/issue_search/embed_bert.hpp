#pragma once
// A BERT encoder over memory-mapped F32 weights: its configuration, the model built
// from the weights file, and the forward pass with mean pooling and L2 normalisation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/issue_search/embed_safetensors.hpp"

namespace olvet::model::issue_search::embed_bert {

struct BertConfig {
  std::size_t vocab_size = 0;
  std::size_t hidden_size = 0;
  std::size_t num_hidden_layers = 0;
  std::size_t num_attention_heads = 0;
  std::size_t intermediate_size = 0;
  std::size_t max_position_embeddings = 0;
  std::size_t type_vocab_size = 2;
  double layer_norm_eps = 1e-12;
};

// Reads "config.json"; the error names the key that is missing or wrong.
base::Result<BertConfig> parse_config(std::string_view json);

struct LayerNormWeights {
  std::span<const float> gamma;
  std::span<const float> beta;
};

struct Linear {
  std::span<const float> weight;  // [out, in], row-major
  std::span<const float> bias;    // [out]
  std::size_t out = 0;
  std::size_t in = 0;
};

struct EncoderLayer {
  Linear query, key, value, attention_output;
  LayerNormWeights attention_norm;
  Linear intermediate, output;
  LayerNormWeights output_norm;
};

struct BertModel {
  BertConfig config;
  embed_safetensors::WeightsFile weights;  // keeps the views below alive
  std::span<const float> word_embeddings;      // [vocab, hidden]
  std::span<const float> position_embeddings;  // [positions, hidden]
  std::span<const float> token_type_embeddings;  // [types, hidden]
  LayerNormWeights embeddings_norm;
  std::vector<EncoderLayer> layers;
};

// Finds every tensor the configuration needs (named with or without "bert.", layer
// norms as weight/bias or gamma/beta) and checks its shape; other tensors are ignored.
base::Result<BertModel> build_model(const BertConfig& config, embed_safetensors::WeightsFile weights);

// One unit-length vector of `hidden_size` floats per sequence: the encoder's output
// averaged over the sequence's tokens, then L2-normalised. Sequences are padded on the
// right to the longest; every id must be below `vocab_size` and every sequence at most
// `max_position_embeddings` long and not empty.
std::vector<std::vector<float>> embed_pooled(const BertModel& model,
                                             const std::vector<std::vector<std::uint32_t>>& ids);

}  // namespace olvet::model::issue_search::embed_bert
