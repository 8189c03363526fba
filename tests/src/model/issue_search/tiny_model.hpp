#pragma once
// A tiny BERT sentence-embedding model in the real file formats ("config.json",
// "tokenizer.json", "model.safetensors"), generated from a seed, and a plain scalar
// forward pass in double precision over its weights to check the real one against.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/bert_files.hpp"

namespace tiny_model {

struct Options {
  std::uint64_t seed = 1;
  std::size_t layers = 2;
  bool bert_prefix = true;       // tensor names start with "bert."
  bool gamma_beta = false;       // layer norms as gamma/beta instead of weight/bias
  bool bert_processing = false;  // the older BertProcessing post-processor
  bool no_post_processor = false;  // no special tokens around a text
};

struct Model {
  Options options;
  std::size_t vocab_size = 0;
  std::size_t hidden = 8;
  std::size_t heads = 2;
  std::size_t intermediate = 16;
  std::size_t positions = 260;
  std::size_t types = 2;
  double eps = 1e-12;
  std::vector<std::string> vocab;                    // token by id; [PAD] is 0
  std::map<std::string, std::vector<float>> tensors;  // by name without "bert."
};

Model generate(const Options& options = {});

// The id of a token of the vocabulary; fails the test when it is not there.
std::uint32_t id(const Model& model, std::string_view token);

// The three files' bytes.
std::string config_json(const Model& model);
std::string tokenizer_json(const Model& model);
std::string safetensors(const Model& model);

// The three files by name.
std::map<std::string, std::string> files(const Model& model);

// Writes the three files into `dir`.
void write_files(const Model& model, const std::filesystem::path& dir);

// The unit-length mean-pooled embedding of one sequence of ids (specials included),
// worked from the formulas in double precision.
std::vector<double> reference_embedding(const Model& model, const std::vector<std::uint32_t>& ids);

// A safetensors file from named tensors (dtype, shape, bytes).
using bert_files::f32_tensor;
using bert_files::RawTensor;
using bert_files::write_safetensors;
// The tensors of `safetensors(model)`, named as in the file, extras included.
std::map<std::string, RawTensor> raw_tensors(const Model& model);

}  // namespace tiny_model
