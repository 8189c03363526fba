#pragma once
// The three files of a BERT sentence-embedding model as the embedding backend reads
// them ("config.json", "tokenizer.json", "model.safetensors"), written from sizes, a
// vocabulary and tensor values, and placed in a model-hub cache folder as the hub
// client leaves a download. Shared by the tests' tiny model and the search benchmark's
// full-size one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bert_files {

struct Dims {
  std::size_t vocab_size = 0;
  std::size_t hidden = 0;
  std::size_t heads = 0;
  std::size_t intermediate = 0;
  std::size_t layers = 0;
  std::size_t positions = 0;
  std::size_t types = 2;
  double eps = 1e-12;
};

// One tensor the encoder reads, named without "bert.".
struct TensorEntry {
  std::string name;
  std::vector<std::uint64_t> shape;
  bool norm_scale = false;  // a layer norm's weight or gamma
};

// Every tensor the encoder reads, embeddings first, then layer by layer; layer norms
// named weight/bias, or gamma/beta.
std::vector<TensorEntry> encoder_tensors(const Dims& dims, bool gamma_beta);

// The name of a layer norm's scale or shift below `base`.
std::string norm_name(const std::string& base, bool scale, bool gamma_beta);

std::string config_json(const Dims& dims);

enum class PostProcessor { Template, Bert, None };

// A WordPiece tokenizer definition over `vocab` (id = position), with the BERT
// normaliser and pre-tokeniser. "[PAD]", "[UNK]", "[CLS]", "[SEP]" and "[MASK]" must
// be in the vocabulary. Its own padding and truncation settings are ones the backend
// must replace.
std::string tokenizer_json(const std::vector<std::string>& vocab, PostProcessor post);

// A tensor of a safetensors file: its dtype, shape and little-endian bytes.
struct RawTensor {
  std::string dtype;
  std::vector<std::uint64_t> shape;
  std::string bytes;
};
RawTensor f32_tensor(std::vector<std::uint64_t> shape, const std::vector<float>& values);
std::string write_safetensors(const std::map<std::string, RawTensor>& tensors);

// What a real checkpoint carries beside the encoder and the backend ignores: the I64
// position ids and the pooler.
std::map<std::string, RawTensor> checkpoint_extras(const Dims& dims, const std::string& prefix);

// Places `files` (name to bytes) below `hub_cache` for the embedding model at `commit`:
// blobs named by their SHA-256, snapshot links into them, and refs/main.
void install_in_hub_cache(const std::filesystem::path& hub_cache, const std::string& commit,
                          const std::map<std::string, std::string>& files);

// The blob name `install_in_hub_cache` gives `bytes`.
std::string etag_of(const std::string& bytes);

}  // namespace bert_files
