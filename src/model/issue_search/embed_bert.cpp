/*
 * Reads a BERT configuration, binds the named weight tensors to a model, and runs the encoder on a
 * batch of token lists to get one unit-length vector per text. The configuration comes first,
 * since its sizes give the shape asked for with each tensor. The encoder keeps its state in one
 * row-major matrix with a row per token position, which each layer updates in place through
 * attention and then a feed-forward step. Matrix products go through the BLAS library, which
 * build_model loads, while Eigen maps over the same buffers do the element-wise work.
 */
#include "src/model/issue_search/embed_bert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include "src/model/issue_search/blas.hpp"

namespace olvet::model::issue_search::embed_bert {

namespace {

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MatrixMap = Eigen::Map<RowMatrix>;
using ConstVectorMap = Eigen::Map<const Eigen::RowVectorXf>;

// Far above any real model, and small enough that no product of two overflows.
constexpr std::uint64_t kMaxDimension = 1u << 24;

// The fallback stands in only for an absent key. A key that is present but negative, fractional,
// null or out of range is an error even when a fallback exists. The type test comes first so that
// the numeric reads after it run only on an unsigned integer.
base::Result<std::size_t> read_size(const nlohmann::json& j, const char* key,
                                    std::optional<std::size_t> fallback, std::size_t minimum) {
  auto it = j.find(key);
  if (it == j.end()) {
    if (fallback) return *fallback;
    return base::error(fmt::format("\"{}\" is missing", key));
  }
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > kMaxDimension ||
      it->get<std::uint64_t>() < minimum) {
    return base::error(fmt::format("\"{}\" is not an integer from {} to {}", key, minimum,
                                   kMaxDimension));
  }
  return static_cast<std::size_t>(it->get<std::uint64_t>());
}

// out (rows × layer.out) = in (rows × layer.in) · weightᵀ + bias
void linear(const Linear& layer, const float* in, std::size_t rows, float* out) {
  MatrixMap y(out, static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(layer.out));
  // The bias is written to each output row first, and the product is then added to it, since the
  // factor 1.0f before the output argument keeps what is there. The output is thus overwritten
  // before the input is read, so the two buffers must not overlap.
  y.rowwise() = ConstVectorMap(layer.bias.data(), static_cast<Eigen::Index>(layer.out));
  blas::sgemm(true, static_cast<int>(rows), static_cast<int>(layer.out), static_cast<int>(layer.in), 1.0f, in,
              static_cast<int>(layer.in), layer.weight.data(), static_cast<int>(layer.in), 1.0f, out,
              static_cast<int>(layer.out));
}

// Each row normalised to mean 0 and (biased) variance 1, then scaled and shifted.
void layer_norm(MatrixMap x, const LayerNormWeights& w, double eps) {
  const auto n = x.cols();
  ConstVectorMap gamma(w.gamma.data(), n);
  ConstVectorMap beta(w.beta.data(), n);
  const float epsf = static_cast<float>(eps);
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    auto row = x.row(r);
    const float mean = row.mean();
    row.array() -= mean;
    // For a row (1, 3) the mean is 2, the deviations are -1 and 1, and the variance is 2 / 2 = 1:
    // the divisor is n, not n - 1. The epsilon is added under the root, so it also counts when the
    // variance is 0.
    const float var = row.squaredNorm() / static_cast<float>(n);
    row *= 1.0f / std::sqrt(var + epsf);
    row.array() = row.array() * gamma.array() + beta.array();
  }
}

// How this weights file spells its tensor names: an optional leading prefix, and whether
// normalisation weights end in gamma and beta or in weight and bias. build_model settles both
// once, and each lookup then uses them.
struct Names {
  std::string prefix;
  bool gamma_beta = false;
};

base::Result<std::span<const float>> tensor(embed_safetensors::WeightsFile& w, const Names& names,
                                            const std::string& name,
                                            std::vector<std::uint64_t> shape) {
  return w.f32(names.prefix + name, shape);
}

base::Result<LayerNormWeights> norm(embed_safetensors::WeightsFile& w, const Names& names,
                                    const std::string& base, std::size_t hidden) {
  auto g = tensor(w, names, base + (names.gamma_beta ? ".gamma" : ".weight"), {hidden});
  if (!g) return g.error();
  auto b = tensor(w, names, base + (names.gamma_beta ? ".beta" : ".bias"), {hidden});
  if (!b) return b.error();
  return LayerNormWeights{*g, *b};
}

// The weight is stored with a row per output and a column per input, which is why linear
// multiplies by its transpose.
base::Result<Linear> dense(embed_safetensors::WeightsFile& w, const Names& names,
                           const std::string& base, std::size_t out, std::size_t in) {
  auto weight = tensor(w, names, base + ".weight", {out, in});
  if (!weight) return weight.error();
  auto bias = tensor(w, names, base + ".bias", {out});
  if (!bias) return bias.error();
  return Linear{*weight, *bias, out, in};
}

}  // namespace

base::Result<BertConfig> parse_config(std::string_view text) {
  // With exceptions switched off, malformed text gives a discarded value, which the next line
  // turns into an error.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return base::error("the file is not JSON");
  if (!j.is_object()) return base::error("the file is not a JSON object");
  BertConfig c;
  struct Field {
    const char* key;
    std::size_t BertConfig::*member;
    std::optional<std::size_t> fallback;
    std::size_t minimum;
  };
  // Each row ties a JSON key to the member it fills. Only the token type count may be absent, and
  // only the layer count may be 0, in which case the encoder loop is skipped and the normalised
  // embeddings are pooled directly.
  const Field fields[] = {
      {"vocab_size", &BertConfig::vocab_size, std::nullopt, 1},
      {"hidden_size", &BertConfig::hidden_size, std::nullopt, 1},
      {"num_hidden_layers", &BertConfig::num_hidden_layers, std::nullopt, 0},
      {"num_attention_heads", &BertConfig::num_attention_heads, std::nullopt, 1},
      {"intermediate_size", &BertConfig::intermediate_size, std::nullopt, 1},
      {"max_position_embeddings", &BertConfig::max_position_embeddings, std::nullopt, 1},
      {"type_vocab_size", &BertConfig::type_vocab_size, std::size_t{2}, 1},
  };
  for (const auto& f : fields) {
    auto v = read_size(j, f.key, f.fallback, f.minimum);
    if (!v) return v.error();
    c.*f.member = *v;
  }
  // Each head takes an equal slice of the columns: 384 columns and 12 heads give 32 each, while 10
  // heads would leave 4 columns over and are refused.
  if (c.hidden_size % c.num_attention_heads != 0) {
    return base::error(fmt::format("\"hidden_size\" {} is not a multiple of \"num_attention_heads\" {}",
                                   c.hidden_size, c.num_attention_heads));
  }
  if (auto eps = j.find("layer_norm_eps"); eps != j.end()) {
    if (!eps->is_number() || !(eps->get<double>() > 0) || !std::isfinite(eps->get<double>())) {
      return base::error("\"layer_norm_eps\" is not a positive number");
    }
    c.layer_norm_eps = eps->get<double>();
  }
  // embed_pooled has this one activation built in, so another name cannot be honoured. An absent
  // key is accepted and treated as gelu.
  if (auto act = j.find("hidden_act"); act != j.end() && *act != "gelu") {
    return base::error(fmt::format("\"hidden_act\" {} is not supported (only \"gelu\")", act->dump()));
  }
  return c;
}

base::Result<BertModel> build_model(const BertConfig& c, embed_safetensors::WeightsFile weights) {
  // Loaded before anything else, so that a model exists only once the library behind the matrix
  // products has loaded.
  if (auto library = blas::load(); !library) return library.error();
  Names names;
  if (weights.has("bert.embeddings.word_embeddings.weight")) names.prefix = "bert.";
  // The older spelling is chosen only if the usual name is absent and the gamma name is present.
  // The embeddings' normalisation decides for the normalisations of all layers.
  names.gamma_beta = !weights.has(names.prefix + "embeddings.LayerNorm.weight") &&
                     weights.has(names.prefix + "embeddings.LayerNorm.gamma");
  BertModel m;
  m.config = c;
  const std::size_t h = c.hidden_size;
  auto word = tensor(weights, names, "embeddings.word_embeddings.weight", {c.vocab_size, h});
  if (!word) return word.error();
  auto pos = tensor(weights, names, "embeddings.position_embeddings.weight",
                    {c.max_position_embeddings, h});
  if (!pos) return pos.error();
  auto type = tensor(weights, names, "embeddings.token_type_embeddings.weight",
                     {c.type_vocab_size, h});
  if (!type) return type.error();
  auto emb_norm = norm(weights, names, "embeddings.LayerNorm", h);
  if (!emb_norm) return emb_norm.error();
  m.word_embeddings = *word;
  m.position_embeddings = *pos;
  m.token_type_embeddings = *type;
  m.embeddings_norm = *emb_norm;
  for (std::size_t i = 0; i < c.num_hidden_layers; ++i) {
    const std::string p = fmt::format("encoder.layer.{}.", i);
    EncoderLayer l;
    struct DenseField {
      Linear EncoderLayer::*member;
      const char* name;
      std::size_t out, in;
    };
    // Sizes are given as output, then input. The intermediate step goes from h to
    // intermediate_size and the output step back to h, so that its result can be added to the
    // layer's state.
    const DenseField denses[] = {
        {&EncoderLayer::query, "attention.self.query", h, h},
        {&EncoderLayer::key, "attention.self.key", h, h},
        {&EncoderLayer::value, "attention.self.value", h, h},
        {&EncoderLayer::attention_output, "attention.output.dense", h, h},
        {&EncoderLayer::intermediate, "intermediate.dense", c.intermediate_size, h},
        {&EncoderLayer::output, "output.dense", h, c.intermediate_size},
    };
    for (const auto& d : denses) {
      auto lin = dense(weights, names, p + d.name, d.out, d.in);
      if (!lin) return lin.error();
      l.*d.member = *lin;
    }
    auto n1 = norm(weights, names, p + "attention.output.LayerNorm", h);
    if (!n1) return n1.error();
    auto n2 = norm(weights, names, p + "output.LayerNorm", h);
    if (!n2) return n2.error();
    l.attention_norm = *n1;
    l.output_norm = *n2;
    m.layers.push_back(l);
  }
  // The move must stay last, because every lookup above reads from weights. The tensors are spans
  // that own nothing, so the model keeps the file they were taken from.
  m.weights = std::move(weights);
  return m;
}

// The caller must ensure what is not checked here: each list has at least one id, each id is below
// vocab_size, and no list is longer than max_position_embeddings. Memory grows with the number of
// texts times the longest list, as the whole batch runs at once.
std::vector<std::vector<float>> embed_pooled(const BertModel& m,
                                             const std::vector<std::vector<std::uint32_t>>& ids) {
  const BertConfig& c = m.config;
  const std::size_t batch = ids.size();
  std::size_t seq = 0;
  // Shorter texts are padded to the longest. Lists of 5 and 3 ids give seq 5 and 10 rows: the
  // second text owns rows 5 to 7, and rows 8 and 9 are padding.
  for (const auto& s : ids) seq = std::max(seq, s.size());
  const std::size_t h = c.hidden_size;
  const std::size_t rows = batch * seq;
  const auto hi = static_cast<Eigen::Index>(h);
  const auto ri = static_cast<Eigen::Index>(rows);

  // Embeddings: word + position + token type 0; padding positions carry id 0.
  std::vector<float> x_buf(rows * h);
  MatrixMap x(x_buf.data(), ri, hi);
  ConstVectorMap type0(m.token_type_embeddings.data(), hi);
  for (std::size_t b = 0; b < batch; ++b) {
    for (std::size_t s = 0; s < seq; ++s) {
      const std::uint32_t id = s < ids[b].size() ? ids[b][s] : 0;
      x.row(static_cast<Eigen::Index>(b * seq + s)) =
          ConstVectorMap(m.word_embeddings.data() + std::size_t{id} * h, hi) +
          ConstVectorMap(m.position_embeddings.data() + s * h, hi) + type0;
    }
  }
  layer_norm(x, m.embeddings_norm, c.layer_norm_eps);

  const std::size_t heads = c.num_attention_heads;
  const std::size_t d = h / heads;
  const float scale = 1.0f / std::sqrt(static_cast<float>(d));
  const float lowest = std::numeric_limits<float>::lowest();
  // Allocated once and reused by every layer. One score matrix is enough because each head's
  // scores are consumed before the next head overwrites them.
  std::vector<float> q(rows * h), k(rows * h), v(rows * h), ctx(rows * h), tmp(rows * h);
  std::vector<float> scores(seq * seq);
  // Without layers nothing in the file bounds the intermediate size: allocate none.
  std::vector<float> inter(m.layers.empty() ? 0 : rows * c.intermediate_size);
  for (const EncoderLayer& l : m.layers) {
    linear(l.query, x_buf.data(), rows, q.data());
    linear(l.key, x_buf.data(), rows, k.data());
    linear(l.value, x_buf.data(), rows, v.data());
    for (std::size_t b = 0; b < batch; ++b) {
      const std::size_t real = ids[b].size();
      const std::size_t base = b * seq * h;
      for (std::size_t head = 0; head < heads; ++head) {
        // Start of this head's columns in this text's first row; the stride h then steps over the
        // other heads. With h 384, d 32 and seq 5, head 2 of text 1 starts at 1 * 5 * 384 + 2 * 32
        // = 1984.
        const std::size_t off = base + head * d;
        // scores = Q Kᵀ / √d, over this text's rows and this head's columns
        blas::sgemm(true, static_cast<int>(seq),
                    static_cast<int>(seq), static_cast<int>(d), scale, q.data() + off,
                    static_cast<int>(h), k.data() + off, static_cast<int>(h), 0.0f, scores.data(),
                    static_cast<int>(seq));
        MatrixMap sc(scores.data(), static_cast<Eigen::Index>(seq), static_cast<Eigen::Index>(seq));
        if (real < seq) {
          // Padding columns drop so low that the softmax gives them weight 0, so no token draws on
          // padding. Padding rows are still computed, but nothing reads them into a real token's
          // result.
          sc.rightCols(static_cast<Eigen::Index>(seq - real)).array() += lowest;
        }
        for (Eigen::Index r = 0; r < sc.rows(); ++r) {
          auto row = sc.row(r);
          // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow and the
          // sum is at least 1. Scores (1, 3) become (-2, 0), then about (0.135, 1), then weights
          // of about (0.12, 0.88).
          const float mx = row.maxCoeff();
          row = (row.array() - mx).exp().matrix();
          row /= row.sum();
        }
        // Each head writes its own columns of ctx, so the heads' results end up side by side
        // without a separate joining step.
        blas::sgemm(false, static_cast<int>(seq),
                    static_cast<int>(d), static_cast<int>(seq), 1.0f, scores.data(),
                    static_cast<int>(seq), v.data() + off, static_cast<int>(h), 0.0f,
                    ctx.data() + off, static_cast<int>(h));
      }
    }
    linear(l.attention_output, ctx.data(), rows, tmp.data());
    // A view of tmp, not a copy: after the second linear call refills tmp, the same map adds the
    // feed-forward result.
    MatrixMap t(tmp.data(), ri, hi);
    x += t;
    // Normalisation follows the addition, in both halves of the layer. The trained weights depend
    // on this order.
    layer_norm(x, l.attention_norm, c.layer_norm_eps);

    linear(l.intermediate, x_buf.data(), rows, inter.data());
    MatrixMap im(inter.data(), ri, static_cast<Eigen::Index>(c.intermediate_size));
    im = im.unaryExpr([](float u) {
      // The exact GELU through erf, not the tanh approximation: an input of 1 gives 0.5 * (1 +
      // 0.683), about 0.841.
      return 0.5f * u * (1.0f + std::erf(u * static_cast<float>(M_SQRT1_2)));
    });
    linear(l.output, inter.data(), rows, tmp.data());
    x += t;
    layer_norm(x, l.output_norm, c.layer_norm_eps);
  }

  // Mean over each text's own tokens, then L2 normalisation, with no epsilon.
  std::vector<std::vector<float>> out(batch);
  for (std::size_t b = 0; b < batch; ++b) {
    const auto real = static_cast<Eigen::Index>(ids[b].size());
    Eigen::RowVectorXf sum =
        x.middleRows(static_cast<Eigen::Index>(b * seq), real).colwise().sum();
    Eigen::RowVectorXf mean = sum / static_cast<float>(real);
    // A mean of (3, 4) has length 5 and becomes (0.6, 0.8).
    const float length = std::sqrt(mean.squaredNorm());
    mean /= length;
    out[b].assign(mean.data(), mean.data() + h);
  }
  return out;
}

}  // namespace olvet::model::issue_search::embed_bert
