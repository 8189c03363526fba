#include "tests/src/model/issue_search/tiny_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tiny_model {

namespace {

const char* const kVocab[] = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]", "the",  "cat",
                              "dog",   "run",   "##s",   "##ing", ".",      ",",    "!",
                              "?",     "a",     "cafe",  "猫",    "οδοσ",   "sun",  "##ny",
                              "x",     "is",    "un",    "##der", "##x"};

std::vector<std::string> layer_tensor_names(std::size_t i, bool gamma_beta) {
  const std::string p = fmt::format("encoder.layer.{}.", i);
  const char* w = gamma_beta ? "gamma" : "weight";
  const char* b = gamma_beta ? "beta" : "bias";
  return {p + "attention.self.query.weight",  p + "attention.self.query.bias",
          p + "attention.self.key.weight",    p + "attention.self.key.bias",
          p + "attention.self.value.weight",  p + "attention.self.value.bias",
          p + "attention.output.dense.weight", p + "attention.output.dense.bias",
          p + "attention.output.LayerNorm." + w, p + "attention.output.LayerNorm." + b,
          p + "intermediate.dense.weight",    p + "intermediate.dense.bias",
          p + "output.dense.weight",          p + "output.dense.bias",
          p + "output.LayerNorm." + w,        p + "output.LayerNorm." + b};
}

std::vector<std::uint64_t> shape_of(const Model& m, const std::string& name) {
  auto ends = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  if (name == "embeddings.word_embeddings.weight") return {m.vocab_size, m.hidden};
  if (name == "embeddings.position_embeddings.weight") return {m.positions, m.hidden};
  if (name == "embeddings.token_type_embeddings.weight") return {m.types, m.hidden};
  if (name.find("LayerNorm") != std::string::npos) return {m.hidden};
  if (ends("intermediate.dense.weight")) return {m.intermediate, m.hidden};
  if (ends("intermediate.dense.bias")) return {m.intermediate};
  if (ends("output.dense.weight") && name.find("attention") == std::string::npos) {
    return {m.hidden, m.intermediate};
  }
  if (ends(".weight")) return {m.hidden, m.hidden};
  return {m.hidden};
}

std::string norm_name(const Model& m, const std::string& base, bool weight) {
  if (m.options.gamma_beta) return base + (weight ? ".gamma" : ".beta");
  return base + (weight ? ".weight" : ".bias");
}

const std::vector<float>& t(const Model& m, const std::string& name) {
  return m.tensors.at(name);
}

using Rows = std::vector<std::vector<double>>;

Rows linear(const Model& m, const Rows& x, const std::string& base) {
  const auto& w = t(m, base + ".weight");
  const auto& b = t(m, base + ".bias");
  const std::size_t out = b.size();
  const std::size_t in = x.at(0).size();
  Rows y(x.size(), std::vector<double>(out));
  for (std::size_t r = 0; r < x.size(); ++r) {
    for (std::size_t o = 0; o < out; ++o) {
      double s = b[o];
      for (std::size_t i = 0; i < in; ++i) s += x[r][i] * w[o * in + i];
      y[r][o] = s;
    }
  }
  return y;
}

void norm(const Model& m, Rows& x, const std::string& base) {
  const auto& g = t(m, norm_name(m, base, true));
  const auto& b = t(m, norm_name(m, base, false));
  for (auto& row : x) {
    double mean = 0;
    for (double v : row) mean += v;
    mean /= static_cast<double>(row.size());
    double var = 0;
    for (double v : row) var += (v - mean) * (v - mean);
    var /= static_cast<double>(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = (row[i] - mean) / std::sqrt(var + m.eps) * g[i] + b[i];
    }
  }
}

}  // namespace

Model generate(const Options& options) {
  Model m;
  m.options = options;
  m.vocab.assign(std::begin(kVocab), std::end(kVocab));
  m.vocab_size = m.vocab.size();
  std::mt19937_64 rng(options.seed);
  auto values = [&](std::size_t n, double centre, double spread) {
    std::vector<float> v(n);
    for (auto& x : v) {
      const double u = static_cast<double>(rng() >> 11) / static_cast<double>(1ull << 53);
      x = static_cast<float>(centre + spread * (2 * u - 1));
    }
    return v;
  };
  std::vector<std::string> names = {"embeddings.word_embeddings.weight",
                                    "embeddings.position_embeddings.weight",
                                    "embeddings.token_type_embeddings.weight",
                                    norm_name(m, "embeddings.LayerNorm", true),
                                    norm_name(m, "embeddings.LayerNorm", false)};
  for (std::size_t i = 0; i < options.layers; ++i) {
    for (auto& n : layer_tensor_names(i, options.gamma_beta)) names.push_back(n);
  }
  for (const auto& n : names) {
    std::size_t count = 1;
    for (auto d : shape_of(m, n)) count *= d;
    const bool gamma = n.ends_with(".gamma") || (n.find("LayerNorm.weight") != std::string::npos);
    m.tensors[n] = gamma ? values(count, 1.0, 0.2) : values(count, 0.0, 0.6);
  }
  return m;
}

std::uint32_t id(const Model& model, std::string_view token) {
  for (std::size_t i = 0; i < model.vocab.size(); ++i) {
    if (model.vocab[i] == token) return static_cast<std::uint32_t>(i);
  }
  ADD_FAILURE() << "no token " << token << " in the tiny vocabulary";
  return 0;
}

std::string config_json(const Model& m) {
  nlohmann::json j = {{"architectures", {"BertModel"}},
                      {"attention_probs_dropout_prob", 0.1},
                      {"hidden_act", "gelu"},
                      {"hidden_dropout_prob", 0.1},
                      {"hidden_size", m.hidden},
                      {"initializer_range", 0.02},
                      {"intermediate_size", m.intermediate},
                      {"layer_norm_eps", m.eps},
                      {"max_position_embeddings", m.positions},
                      {"model_type", "bert"},
                      {"num_attention_heads", m.heads},
                      {"num_hidden_layers", m.options.layers},
                      {"pad_token_id", 0},
                      {"type_vocab_size", m.types},
                      {"vocab_size", m.vocab_size}};
  return j.dump(2);
}

std::string tokenizer_json(const Model& m) {
  using nlohmann::json;
  json added = json::array();
  for (const char* s : {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"}) {
    added.push_back({{"id", id(m, s)}, {"content", s}, {"single_word", false}, {"lstrip", false},
                     {"rstrip", false}, {"normalized", false}, {"special", true}});
  }
  json vocab = json::object();
  for (std::size_t i = 0; i < m.vocab.size(); ++i) vocab[m.vocab[i]] = i;
  json post;
  if (m.options.bert_processing) {
    post = {{"type", "BertProcessing"}, {"sep", {"[SEP]", id(m, "[SEP]")}}, {"cls", {"[CLS]", id(m, "[CLS]")}}};
  } else {
    auto special = [](const char* s) { return json{{"SpecialToken", {{"id", s}, {"type_id", 0}}}}; };
    auto seq = [](const char* s, int type) { return json{{"Sequence", {{"id", s}, {"type_id", type}}}}; };
    post = {{"type", "TemplateProcessing"},
            {"single", {special("[CLS]"), seq("A", 0), special("[SEP]")}},
            {"pair", {special("[CLS]"), seq("A", 0), special("[SEP]"), seq("B", 1), special("[SEP]")}},
            {"special_tokens",
             {{"[CLS]", {{"id", "[CLS]"}, {"ids", {id(m, "[CLS]")}}, {"tokens", {"[CLS]"}}}},
              {"[SEP]", {{"id", "[SEP]"}, {"ids", {id(m, "[SEP]")}}, {"tokens", {"[SEP]"}}}}}}};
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

RawTensor f32_tensor(std::vector<std::uint64_t> shape, const std::vector<float>& values) {
  RawTensor r{"F32", std::move(shape), std::string(values.size() * 4, '\0')};
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b) r.bytes[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return r;
}

std::string write_safetensors(const std::map<std::string, RawTensor>& tensors) {
  nlohmann::json header = {{"__metadata__", {{"format", "pt"}}}};
  std::string data;
  for (const auto& [name, r] : tensors) {
    header[name] = {{"dtype", r.dtype}, {"shape", r.shape}, {"data_offsets", {data.size(), data.size() + r.bytes.size()}}};
    data += r.bytes;
  }
  std::string h = header.dump();
  while (h.size() % 8 != 0) h += ' ';
  std::string out(8, '\0');
  for (int b = 0; b < 8; ++b) out[b] = static_cast<char>((static_cast<std::uint64_t>(h.size()) >> (8 * b)) & 0xFF);
  return out + h + data;
}

std::string safetensors(const Model& m) {
  const std::string prefix = m.options.bert_prefix ? "bert." : "";
  std::map<std::string, RawTensor> all;
  for (const auto& [name, values] : m.tensors) {
    all[prefix + name] = f32_tensor(shape_of(m, name), values);
  }
  // Extras a real checkpoint carries and the model ignores.
  RawTensor position_ids{"I64", {1, m.positions}, std::string(m.positions * 8, '\0')};
  for (std::size_t i = 0; i < m.positions; ++i) position_ids.bytes[i * 8] = static_cast<char>(i & 0xFF);
  all[prefix + "embeddings.position_ids"] = position_ids;
  all[prefix + "pooler.dense.weight"] = f32_tensor({m.hidden, m.hidden}, std::vector<float>(m.hidden * m.hidden, 0.5f));
  all[prefix + "pooler.dense.bias"] = f32_tensor({m.hidden}, std::vector<float>(m.hidden, 0.25f));
  return write_safetensors(all);
}

std::map<std::string, std::string> files(const Model& model) {
  return {{"config.json", config_json(model)},
          {"tokenizer.json", tokenizer_json(model)},
          {"model.safetensors", safetensors(model)}};
}

void write_files(const Model& model, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files(model)) {
    std::ofstream out(dir / name, std::ios::binary);
    out << bytes;
  }
}

std::vector<double> reference_embedding(const Model& m, const std::vector<std::uint32_t>& ids) {
  const std::size_t n = ids.size();
  const std::size_t h = m.hidden;
  const auto& word = t(m, "embeddings.word_embeddings.weight");
  const auto& pos = t(m, "embeddings.position_embeddings.weight");
  const auto& type = t(m, "embeddings.token_type_embeddings.weight");
  Rows x(n, std::vector<double>(h));
  for (std::size_t s = 0; s < n; ++s) {
    for (std::size_t i = 0; i < h; ++i) {
      x[s][i] = double{word[ids[s] * h + i]} + double{pos[s * h + i]} + double{type[i]};
    }
  }
  norm(m, x, "embeddings.LayerNorm");
  const std::size_t d = h / m.heads;
  for (std::size_t l = 0; l < m.options.layers; ++l) {
    const std::string p = fmt::format("encoder.layer.{}.", l);
    const Rows q = linear(m, x, p + "attention.self.query");
    const Rows k = linear(m, x, p + "attention.self.key");
    const Rows v = linear(m, x, p + "attention.self.value");
    Rows ctx(n, std::vector<double>(h, 0.0));
    for (std::size_t head = 0; head < m.heads; ++head) {
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> w(n);
        double mx = -INFINITY;
        for (std::size_t j = 0; j < n; ++j) {
          double s = 0;
          for (std::size_t c = head * d; c < (head + 1) * d; ++c) s += q[i][c] * k[j][c];
          w[j] = s / std::sqrt(static_cast<double>(d));
          mx = std::max(mx, w[j]);
        }
        double total = 0;
        for (auto& e : w) total += (e = std::exp(e - mx));
        for (std::size_t j = 0; j < n; ++j) {
          for (std::size_t c = head * d; c < (head + 1) * d; ++c) ctx[i][c] += w[j] / total * v[j][c];
        }
      }
    }
    Rows a = linear(m, ctx, p + "attention.output.dense");
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t i = 0; i < h; ++i) a[s][i] += x[s][i];
    }
    norm(m, a, p + "attention.output.LayerNorm");
    x = a;
    Rows inter = linear(m, x, p + "intermediate.dense");
    for (auto& row : inter) {
      for (auto& e : row) e = 0.5 * e * (1.0 + std::erf(e / std::sqrt(2.0)));
    }
    Rows o = linear(m, inter, p + "output.dense");
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t i = 0; i < h; ++i) o[s][i] += x[s][i];
    }
    norm(m, o, p + "output.LayerNorm");
    x = o;
  }
  std::vector<double> mean(h, 0.0);
  for (const auto& row : x) {
    for (std::size_t i = 0; i < h; ++i) mean[i] += row[i] / static_cast<double>(n);
  }
  double length = 0;
  for (double e : mean) length += e * e;
  length = std::sqrt(length);
  for (auto& e : mean) e /= length;
  return mean;
}

}  // namespace tiny_model
