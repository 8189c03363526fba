/*
 * Makes the files of a BERT model repository from given dimensions and a vocabulary, and lays them
 * out as a local Hugging Face hub cache. The configuration, the tokenizer and the weights are each
 * built as a string in memory; only the install step touches the disk. Tensor names and shapes
 * come from the dimensions, values become raw little-endian bytes, and the safetensors writer
 * joins them into one file. The same dimensions have to go into each step, since nothing here
 * compares the configuration with the tensors. There is no shared state between calls.
 */
#include "bench/common/bert_files.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/sha256.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/issue_search/embed_hub.hpp"

namespace bert_files {

namespace {

// A token's id is its position in the list, found by a linear search. A missing token throws
// instead of giving a made-up id.
std::uint32_t id_of(const std::vector<std::string>& vocab, const char* token) {
  for (std::size_t i = 0; i < vocab.size(); ++i) {
    if (vocab[i] == token) return static_cast<std::uint32_t>(i);
  }
  throw std::invalid_argument(fmt::format("the vocabulary has no {}", token));
}

}  // namespace

// Covers both namings of layer normalization found in BERT checkpoints: the scale of
// embeddings.LayerNorm ends in .gamma with gamma_beta set and in .weight without it.
std::string norm_name(const std::string& base, bool scale, bool gamma_beta) {
  if (gamma_beta) return base + (scale ? ".gamma" : ".beta");
  return base + (scale ? ".weight" : ".bias");
}

// Gives 5 embedding entries and 16 per layer, so two layers make 37. Only names and shapes are set
// here, not values.
std::vector<TensorEntry> encoder_tensors(const Dims& d, bool gamma_beta) {
  const std::uint64_t h = d.hidden, in = d.intermediate;
  // The trailing true is set on the scale vectors of the normalizations and on no other entry.
  std::vector<TensorEntry> out = {
      {"embeddings.word_embeddings.weight", {d.vocab_size, h}},
      {"embeddings.position_embeddings.weight", {d.positions, h}},
      {"embeddings.token_type_embeddings.weight", {d.types, h}},
      {norm_name("embeddings.LayerNorm", true, gamma_beta), {h}, true},
      {norm_name("embeddings.LayerNorm", false, gamma_beta), {h}},
  };
  for (std::size_t i = 0; i < d.layers; ++i) {
    const std::string p = fmt::format("encoder.layer.{}.", i);
    // Dense weights are stored as {outputs, inputs}, the PyTorch order. That is why the
    // intermediate weight is {in, h} and the output weight, which maps back, is {h, in}.
    const std::vector<TensorEntry> layer = {
        {p + "attention.self.query.weight", {h, h}},
        {p + "attention.self.query.bias", {h}},
        {p + "attention.self.key.weight", {h, h}},
        {p + "attention.self.key.bias", {h}},
        {p + "attention.self.value.weight", {h, h}},
        {p + "attention.self.value.bias", {h}},
        {p + "attention.output.dense.weight", {h, h}},
        {p + "attention.output.dense.bias", {h}},
        {norm_name(p + "attention.output.LayerNorm", true, gamma_beta), {h}, true},
        {norm_name(p + "attention.output.LayerNorm", false, gamma_beta), {h}},
        {p + "intermediate.dense.weight", {in, h}},
        {p + "intermediate.dense.bias", {in}},
        {p + "output.dense.weight", {h, in}},
        {p + "output.dense.bias", {h}},
        {norm_name(p + "output.LayerNorm", true, gamma_beta), {h}, true},
        {norm_name(p + "output.LayerNorm", false, gamma_beta), {h}},
    };
    out.insert(out.end(), layer.begin(), layer.end());
  }
  return out;
}

// The number of heads appears here and in no tensor shape, so a wrong one cannot be noticed from
// the weights. BERT needs the hidden size to be a multiple of it.
std::string config_json(const Dims& d) {
  nlohmann::json j = {{"architectures", {"BertModel"}},
                      {"attention_probs_dropout_prob", 0.1},
                      {"hidden_act", "gelu"},
                      {"hidden_dropout_prob", 0.1},
                      {"hidden_size", d.hidden},
                      {"initializer_range", 0.02},
                      {"intermediate_size", d.intermediate},
                      {"layer_norm_eps", d.eps},
                      {"max_position_embeddings", d.positions},
                      {"model_type", "bert"},
                      {"num_attention_heads", d.heads},
                      {"num_hidden_layers", d.layers},
                      {"pad_token_id", 0},
                      {"type_vocab_size", d.types},
                      {"vocab_size", d.vocab_size}};
  return j.dump(2);
}

// The vocabulary must hold the five special tokens listed below, or id_of throws. It must also be
// free of duplicates: id_of takes the first position of a token, while the vocabulary object keeps
// the last.
std::string tokenizer_json(const std::vector<std::string>& vocab_list, PostProcessor kind) {
  using nlohmann::json;
  json added = json::array();
  for (const char* s : {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"}) {
    added.push_back({{"id", id_of(vocab_list, s)}, {"content", s}, {"single_word", false}, {"lstrip", false},
                     {"rstrip", false}, {"normalized", false}, {"special", true}});
  }
  json vocab = json::object();
  for (std::size_t i = 0; i < vocab_list.size(); ++i) vocab[vocab_list[i]] = i;
  const std::uint32_t cls = id_of(vocab_list, "[CLS]");
  const std::uint32_t sep = id_of(vocab_list, "[SEP]");
  // Stays null for any kind other than the two below, and is then written as a null
  // post_processor.
  json post;
  if (kind == PostProcessor::Bert) {
    post = {{"type", "BertProcessing"}, {"sep", {"[SEP]", sep}}, {"cls", {"[CLS]", cls}}};
  } else if (kind == PostProcessor::Template) {
    auto special = [](const char* s) { return json{{"SpecialToken", {{"id", s}, {"type_id", 0}}}}; };
    // The type is the segment id of the text: 0 for the first sequence and 1 for the second of a
    // pair.
    auto seq = [](const char* s, int type) { return json{{"Sequence", {{"id", s}, {"type_id", type}}}}; };
    post = {{"type", "TemplateProcessing"},
            {"single", {special("[CLS]"), seq("A", 0), special("[SEP]")}},
            {"pair", {special("[CLS]"), seq("A", 0), special("[SEP]"), seq("B", 1), special("[SEP]")}},
            {"special_tokens",
             {{"[CLS]", {{"id", "[CLS]"}, {"ids", {cls}}, {"tokens", {"[CLS]"}}}},
              {"[SEP]", {{"id", "[SEP]"}, {"ids", {sep}}, {"tokens", {"[SEP]"}}}}}}};
  }
  json j = {{"version", "1.0"},
            // What the file says here is replaced by the program's own settings.
            {"truncation", {{"direction", "Right"}, {"max_length", 8}, {"strategy", "LongestFirst"}, {"stride", 0}}},
            {"padding", {{"strategy", {{"Fixed", 16}}}, {"direction", "Left"}, {"pad_id", 3}}},
            {"added_tokens", added},
            {"normalizer",
             {{"type", "BertNormalizer"}, {"clean_text", true}, {"handle_chinese_chars", true},
              {"strip_accents", nullptr}, {"lowercase", true}}},
            {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
            {"post_processor", post},
            {"decoder", {{"type", "WordPiece"}, {"prefix", "##"}, {"cleanup", true}}},
            {"model",
             {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"continuing_subword_prefix", "##"},
              {"max_input_chars_per_word", 100}, {"vocab", vocab}}}};
  return j.dump(2);
}

// The product of the shape must equal the number of values; it is not checked here.
RawTensor f32_tensor(std::vector<std::uint64_t> shape, const std::vector<float>& values) {
  RawTensor r{"F32", std::move(shape), std::string(values.size() * 4, '\0')};
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits;
    // Copies the bit pattern, as reading a float through an integer pointer would be undefined.
    // The shifts then write the low byte first on any host: 1.0f is 0x3F800000 and becomes 00 00
    // 80 3F.
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b) r.bytes[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return r;
}

// The layout is an 8-byte little-endian header length, the JSON header, then the tensor bytes
// without gaps.
std::string write_safetensors(const std::map<std::string, RawTensor>& tensors) {
  nlohmann::json header = {{"__metadata__", {{"format", "pt"}}}};
  std::size_t data_size = 0;
  for (const auto& [name, r] : tensors) {
    // Offsets count from the start of the data, not of the file: tensors of 16 and 8 bytes get [0,
    // 16] and [16, 24].
    header[name] = {{"dtype", r.dtype}, {"shape", r.shape}, {"data_offsets", {data_size, data_size + r.bytes.size()}}};
    data_size += r.bytes.size();
  }
  // Spaces pad the header to a multiple of 8, so 61 bytes become 64 and the data starts on an
  // 8-byte boundary. The length is written after the padding, since it has to include it.
  std::string h = header.dump();
  while (h.size() % 8 != 0) h += ' ';
  std::string out(8, '\0');
  for (int b = 0; b < 8; ++b) out[b] = static_cast<char>((static_cast<std::uint64_t>(h.size()) >> (8 * b)) & 0xFF);
  out.reserve(out.size() + h.size() + data_size);
  out += h;
  // Must walk the map in the same order as the loop that assigned the offsets; the sorted map
  // ensures that.
  for (const auto& [_, r] : tensors) out += r.bytes;
  return out;
}

// Tensors that a checkpoint can carry beyond those of encoder_tensors: the position ids and the
// pooler. The weights are constants, as only names, types and shapes vary with the input.
std::map<std::string, RawTensor> checkpoint_extras(const Dims& d, const std::string& prefix) {
  std::map<std::string, RawTensor> out;
  // One row holding 0 to positions - 1 as 64-bit little-endian integers; 258 is stored as 02 01
  // and six zero bytes.
  RawTensor position_ids{"I64", {1, d.positions}, std::string(d.positions * 8, '\0')};
  for (std::size_t i = 0; i < d.positions; ++i) {
    for (int b = 0; b < 8; ++b) position_ids.bytes[i * 8 + b] = static_cast<char>((i >> (8 * b)) & 0xFF);
  }
  out[prefix + "embeddings.position_ids"] = std::move(position_ids);
  out[prefix + "pooler.dense.weight"] = f32_tensor({d.hidden, d.hidden}, std::vector<float>(d.hidden * d.hidden, 0.5f));
  out[prefix + "pooler.dense.bias"] = f32_tensor({d.hidden}, std::vector<float>(d.hidden, 0.25f));
  return out;
}

// The SHA-256 of the content serves as the blob's name, so files with equal bytes share one blob.
std::string etag_of(const std::string& bytes) { return base::sha256::hex_digest(bytes); }

void install_in_hub_cache(const std::filesystem::path& hub_cache, const std::string& commit,
                          const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  namespace hub = olvet::model::issue_search::embed_hub;
  const fs::path repo = hub::repo_folder(hub::HubClient{"", hub_cache}, olvet::model::issue_search::embed::kModelId);
  const fs::path snapshot = repo / "snapshots" / commit;
  fs::create_directories(repo / "blobs");
  fs::create_directories(snapshot);
  fs::create_directories(repo / "refs");
  for (const auto& [name, bytes] : files) {
    const std::string etag = etag_of(bytes);
    // The temporary stream is closed at the end of the statement, so the blob is written out
    // before the link to it is made.
    std::ofstream(repo / "blobs" / etag, std::ios::binary) << bytes;
    std::error_code ec;
    // create_symlink fails on an existing name, so a link from an earlier install goes first. The
    // error code is ignored.
    fs::remove(snapshot / name, ec);
    // The target is relative to the snapshot folder: two levels up is the repository folder, then
    // blobs. This fits plain file names only; a name with a subfolder would need that folder and
    // one more level.
    fs::create_symlink(fs::path("..") / ".." / "blobs" / etag, snapshot / name);
  }
  // Maps the main revision to the commit, whose name must match the snapshot folder. No newline is
  // added.
  std::ofstream(repo / "refs" / "main", std::ios::binary) << commit;
}

}  // namespace bert_files
