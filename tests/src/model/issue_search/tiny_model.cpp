/*
 * Builds a small BERT from a seed, writes it in the checkpoint formats and recomputes its
 * embeddings with plain loops, as expected values for the real backend. The tensor map is filled
 * under names without the "bert." prefix, which is added on the way into the file, so the
 * reference pass does not depend on that option. Generation and writing both walk
 * bert_files::encoder_tensors over the same dimensions, which keeps names, shapes and value counts
 * in step.
 */
#include "tests/src/model/issue_search/tiny_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include <fmt/format.h>

namespace tiny_model {

namespace {

// The position is the token's id, so "cat" is 6. Inserting an entry shifts the ids after it, and
// any change of the count resizes the word embeddings and with them the random weights.
const char* const kVocab[] = {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]", "the",  "cat",
                              "dog",   "run",   "##s",   "##ing", ".",      ",",    "!",
                              "?",     "a",     "cafe",  "猫",    "οδοσ",   "sun",  "##ny",
                              "x",     "is",    "un",    "##der", "##x"};

// Filled by position: the order must stay that of bert_files::Dims.
bert_files::Dims dims_of(const Model& m) {
  return {m.vocab_size, m.hidden, m.heads, m.intermediate, m.options.layers, m.positions, m.types, m.eps};
}

std::string norm_name(const Model& m, const std::string& base, bool weight) {
  return bert_files::norm_name(base, weight, m.options.gamma_beta);
}

const std::vector<float>& t(const Model& m, const std::string& name) {
  return m.tensors.at(name);
}

using Rows = std::vector<std::vector<double>>;

// Computes x * W^T + b. The weights are row-major with one row per output: from 8 inputs to 16
// outputs, output 3 and input 2 meet at index 3 * 8 + 2 = 26. The widths come from the bias and
// the first row, so `x` must not be empty.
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

// Normalises each row in place by its own mean and population variance. With eps inside the root,
// a constant row divides zero by a small number and ends up as the bias.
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

// Equal options give equal weights: the standard fixes the output of mt19937_64, and the scaling
// is done by hand because the standard distributions may differ between libraries.
Model generate(const Options& options) {
  Model m;
  m.options = options;
  m.vocab.assign(std::begin(kVocab), std::end(kVocab));
  m.vocab_size = m.vocab.size();
  std::mt19937_64 rng(options.seed);
  auto values = [&](std::size_t n, double centre, double spread) {
    std::vector<float> v(n);
    for (auto& x : v) {
      // The top 53 bits fit a double exactly, so u lies in [0, 1). With centre 1 and spread 0.2
      // the values run from 0.8 to about 1.2.
      const double u = static_cast<double>(rng() >> 11) / static_cast<double>(1ull << 53);
      x = static_cast<float>(centre + spread * (2 * u - 1));
    }
    return v;
  };
  // The tensors draw from one random stream, so their order here is part of what a seed means.
  for (const auto& entry : bert_files::encoder_tensors(dims_of(m), options.gamma_beta)) {
    std::size_t count = 1;
    for (auto d : entry.shape) count *= d;
    m.tensors[entry.name] = entry.norm_scale ? values(count, 1.0, 0.2) : values(count, 0.0, 0.6);
  }
  return m;
}

std::uint32_t id(const Model& model, std::string_view token) {
  for (std::size_t i = 0; i < model.vocab.size(); ++i) {
    if (model.vocab[i] == token) return static_cast<std::uint32_t>(i);
  }
  // ADD_FAILURE marks the test as failed but does not leave the function, hence the return below.
  ADD_FAILURE() << "no token " << token << " in the tiny vocabulary";
  return 0;
}

std::string config_json(const Model& m) { return bert_files::config_json(dims_of(m)); }

std::string tokenizer_json(const Model& m) {
  using P = bert_files::PostProcessor;
  // `no_post_processor` wins when both options are set.
  const P post = m.options.no_post_processor ? P::None : m.options.bert_processing ? P::Bert : P::Template;
  return bert_files::tokenizer_json(m.vocab, post);
}

std::string safetensors(const Model& m) { return bert_files::write_safetensors(raw_tensors(m)); }

std::map<std::string, bert_files::RawTensor> raw_tensors(const Model& m) {
  const std::string prefix = m.options.bert_prefix ? "bert." : "";
  const auto dims = dims_of(m);
  // Extras a real checkpoint carries and the model ignores.
  auto all = bert_files::checkpoint_extras(dims, prefix);
  // Written after the extras, so an encoder tensor replaces an extra of the same name.
  for (const auto& entry : bert_files::encoder_tensors(dims, m.options.gamma_beta)) {
    all[prefix + entry.name] = bert_files::f32_tensor(entry.shape, m.tensors.at(entry.name));
  }
  return all;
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

// Takes a single unpadded sequence, so there is no attention mask. Ids must be below the
// vocabulary size and the length at most `positions`, as the lookups are unchecked.
std::vector<double> reference_embedding(const Model& m, const std::vector<std::uint32_t>& ids) {
  const std::size_t n = ids.size();
  const std::size_t h = m.hidden;
  const auto& word = t(m, "embeddings.word_embeddings.weight");
  const auto& pos = t(m, "embeddings.position_embeddings.weight");
  const auto& type = t(m, "embeddings.token_type_embeddings.weight");
  Rows x(n, std::vector<double>(h));
  for (std::size_t s = 0; s < n; ++s) {
    for (std::size_t i = 0; i < h; ++i) {
      // `type[i]` reads row 0 of the table, which puts each token in the first segment.
      x[s][i] = double{word[ids[s] * h + i]} + double{pos[s * h + i]} + double{type[i]};
    }
  }
  norm(m, x, "embeddings.LayerNorm");
  // Width of one head: 8 / 2 = 4, so head 1 works on columns 4 to 7 of q, k and v.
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
        // Replaces the scores by their exponentials while summing them. Subtracting the maximum
        // first keeps the largest exponent at 0, so nothing overflows, and the factor cancels in
        // the division below.
        for (auto& e : w) total += (e = std::exp(e - mx));
        for (std::size_t j = 0; j < n; ++j) {
          for (std::size_t c = head * d; c < (head + 1) * d; ++c) ctx[i][c] += w[j] / total * v[j][c];
        }
      }
    }
    Rows a = linear(m, ctx, p + "attention.output.dense");
    // The residual adds the block's input, so `x` may be replaced only after the sum and the norm.
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t i = 0; i < h; ++i) a[s][i] += x[s][i];
    }
    norm(m, a, p + "attention.output.LayerNorm");
    x = a;
    Rows inter = linear(m, x, p + "intermediate.dense");
    for (auto& row : inter) {
      // The exact GELU through erf, not the tanh approximation: an input of 1 gives about 0.8413.
      for (auto& e : row) e = 0.5 * e * (1.0 + std::erf(e / std::sqrt(2.0)));
    }
    Rows o = linear(m, inter, p + "output.dense");
    // By now `x` is the attention block's output, the input of this second residual.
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
  // At unit length, the dot product of two embeddings is their cosine.
  double length = 0;
  for (double e : mean) length += e * e;
  length = std::sqrt(length);
  for (auto& e : mean) e /= length;
  return mean;
}

}  // namespace tiny_model
