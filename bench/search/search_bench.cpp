// Issue search over 10,000 realistic issues with a full cache of 384-dimension vectors
// and a full-size random sentence-embedding model (hidden 384, 6 layers, 12 heads,
// intermediate 1536, vocabulary 30522) generated at start into a temporary hub cache:
//
//   bench_search [--benchmark_filter=...]
//
// Measured: the whole semantic search; alone, the workspace load, the cache load and
// save, the backend load, the query embedding and the scoring; the keyword match; the
// embedding of one chunk of 32 issue texts and the worker over 256 of them. Floors in
// the same run: reading the cache file plus std::from_chars of every number in it, a
// plain dot-product loop over the same vectors, and cblas_sgemm over the same layer
// shapes. At the end the ratios (of process CPU and of wall times) against their
// targets are printed, with the milliseconds per search and the texts per second of
// the embedding. OpenBLAS uses as many threads as OPENBLAS_NUM_THREADS allows (on a
// shared machine, set it; with 1, no thread spins while waiting, and the process CPU
// times are the work done).

#include <benchmark/benchmark.h>
#include <cblas.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench/common/bert_files.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/model/issue_search.hpp"
#include "src/model/issue_search/cache.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/issue_search/embed_tokenizer.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/store_owner_embed.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
namespace search = olvet::model::issue_search;
namespace cache = olvet::model::issue_search::cache;
namespace embed = olvet::model::issue_search::embed;
namespace tok = olvet::model::issue_search::embed_tokenizer;
namespace owner = olvet::model::store_owner;
using olvet::model::model_types::Issue;
using olvet::model::workspace::Workspace;

constexpr int kIssues = 10000;
constexpr std::size_t kWorkerTexts = 256;
constexpr const char* kQuery = "the label filter of the dashboard is lost after a reload";
// vocab_size sets the length of the made-up vocabulary, and hidden, heads, intermediate and layers
// size both the generated model and the sgemm floor, so a change here moves the measured code and
// its floors together. hidden must divide evenly by heads: 384 / 12 gives 32 columns per head.
const bert_files::Dims kDims{30522, 384, 12, 1536, 6, 512, 2, 1e-12};

// The vocabulary: BERT's special ids, every printable ASCII character and its "##"
// piece, the words of the issue texts and the query, then made-up words and pieces.
std::vector<std::string> make_vocab(const std::vector<std::string>& texts) {
  // A token's id is its index in this vector, so the order of the pushes matters: [PAD] gets 0,
  // the 99 unused names get 1 to 99, and [UNK], [CLS], [SEP] and [MASK] get 100 to 103.
  std::vector<std::string> v;
  v.push_back("[PAD]");
  for (int i = 1; i < 100; ++i) v.push_back(fmt::format("[unused{}]", i - 1));
  for (const char* s : {"[UNK]", "[CLS]", "[SEP]", "[MASK]"}) v.push_back(s);
  // Seeded with the special tokens, so that a token added later cannot take a second id. A
  // duplicate is dropped without leaving a gap in the numbering.
  std::set<std::string> seen(v.begin(), v.end());
  auto add = [&](std::string s) {
    if (seen.insert(s).second) v.push_back(std::move(s));
  };
  for (char c = 33; c < 127; ++c) add(std::string(1, c));
  for (char c = 33; c < 127; ++c) {
    // Upper-case letters get no "##" piece, as the words below are lower-cased too. The two loops
    // add 94 characters and 68 pieces, which brings the vocabulary to 266 entries before the first
    // word.
    if (c < 'A' || c > 'Z') add("##" + std::string(1, c));
  }
  for (const auto& text : texts) {
    std::string word;
    // The appended space ends the last word, which would otherwise stay in the buffer when a text
    // finishes with a letter.
    for (char c : text + " ") {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        // Setting bit 0x20 lower-cases an ASCII letter and leaves a lower-case one as it is: 'A'
        // is 0x41 and becomes 0x61, 'a'.
        word.push_back(static_cast<char>(c | 0x20));
      } else if (!word.empty()) {
        add(word);
        word.clear();
      }
    }
  }
  // Fills up to exactly vocab_size, three words to one piece: w0, w1, w2, ##p3, w4 and so on. n
  // advances even when add drops a duplicate, so the loop ends. A list already at or over the size
  // is left as it is.
  for (std::size_t n = 0; v.size() < kDims.vocab_size; ++n) add(n % 4 == 3 ? fmt::format("##p{}", n) : fmt::format("w{}", n));
  return v;
}

// Random weights of the model's shapes, the layer-norm scales near 1.
std::map<std::string, std::string> make_model_files(const std::vector<std::string>& vocab) {
  // The fixed seed gives the same weights on each run, so timings of different runs compare the
  // same model.
  std::mt19937 rng(17);
  std::map<std::string, bert_files::RawTensor> tensors = bert_files::checkpoint_extras(kDims, "bert.");
  for (const auto& entry : bert_files::encoder_tensors(kDims, false)) {
    // The element count is the product of the dimensions: a 1536 by 384 tensor needs 589,824
    // values.
    std::size_t count = 1;
    for (auto d : entry.shape) count *= d;
    std::vector<float> values(count);
    const float centre = entry.norm_scale ? 1.0f : 0.0f;
    const float spread = entry.norm_scale ? 0.1f : 0.05f;
    // The shift keeps 24 bits, which a float holds exactly. Scaling by 2^-23 and subtracting 1
    // maps them to [-1, 1), so layer-norm scales fall between 0.9 and 1.1 and other weights
    // between -0.05 and 0.05. A draw of 0x80000000 becomes 2^23, then 0, and yields the centre
    // itself.
    for (auto& x : values) x = centre + spread * (static_cast<float>(rng() >> 8) * 0x1p-23f - 1.0f);
    tensors["bert." + entry.name] = bert_files::f32_tensor(entry.shape, values);
  }
  return {{"config.json", bert_files::config_json(kDims)},
          {"tokenizer.json", bert_files::tokenizer_json(vocab, bert_files::PostProcessor::Template)},
          {"model.safetensors", bert_files::write_safetensors(tensors)}};
}

// The temporary folder of the run, removed at the end.
fs::path g_dir;

// The inputs shared by the benchmarks. The members are const after make_setup, but the file at
// cache_file is not: the save and worker benchmarks rewrite it, and must leave a complete cache
// behind for the loads and searches that may follow.
struct Setup {
  fs::path dir;
  fs::path root;
  // The same text that is installed for the backend, kept so that tokens_of counts tokens with the
  // model's own vocabulary.
  std::string tokenizer_text;
  std::vector<Issue> issues;
  // Parallel to issues: hashes[i] belongs to issues[i], so neither may be reordered alone.
  std::vector<std::uint64_t> hashes;
  fs::path cache_file;
  cache::EmbeddingCache full;  // every issue current
  std::vector<std::string> chunk;  // the content texts of the first 32 issues
};

// std::exit does not return to main, so the clean-up at its end is repeated here. g_dir is still
// empty if nothing has been created yet.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_search: %s\n", what.c_str());
  if (!g_dir.empty()) fs::remove_all(g_dir);
  std::exit(1);
}

Setup make_setup() {
  Setup s;
  // g_dir is set before the first step that can fail, so that fail() finds the folder to remove.
  // The process id keeps simultaneous runs apart, and the removal below clears what an earlier
  // process with the same id may have left.
  s.dir = g_dir = fs::temp_directory_path() / fmt::format("olvet-search-bench-{}", ::getpid());
  fs::remove_all(s.dir);
  s.root = s.dir / "repo";
  // Timestamped, so that the worker's load saves nothing (a save would queue embeddings).
  if (!bench_common::write_realistic_store(s.root, kIssues, true)) fail("could not write the store");
  auto ws = Workspace::load(s.root);
  if (!ws) fail(ws.message());
  s.issues = ws->issues;
  s.hashes = cache::issue_hashes(s.issues);

  // The query comes first, and the content of three issues is enough to give the vocabulary real
  // words; the rest of it is filler.
  std::vector<std::string> texts = {kQuery};
  for (int i = 0; i < 3; ++i) texts.push_back(cache::content_text(s.issues[static_cast<std::size_t>(i)]));
  auto files = make_model_files(make_vocab(texts));
  s.tokenizer_text = files.at("tokenizer.json");
  ::setenv("HF_HOME", (s.dir / "hf").c_str(), 1);
  ::unsetenv("HF_HUB_CACHE");
  // Never asked: the files are in the cache. Port 9 is discard, closed here.
  ::setenv("HF_ENDPOINT", "http://127.0.0.1:9", 1);
  // The target must agree with HF_HOME as set above, since the hub cache lies in its "hub" folder.
  // HF_HUB_CACHE is cleared because a value inherited from the user's shell would point past this
  // folder.
  bert_files::install_in_hub_cache(s.dir / "hf" / "hub", "0123456789abcdef0123456789abcdef01234567", files);

  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  s.full = cache::EmbeddingCache::fresh(cache::kModelId, kDims.hidden);
  for (std::size_t i = 0; i < s.issues.size(); ++i) {
    std::vector<float> v(kDims.hidden);
    float norm = 0;
    for (auto& x : v) {
      x = normal(rng);
      norm += x * x;
    }
    // Dividing by the length makes each vector a unit vector, so its dot product with another unit
    // vector is their cosine. For two components 3 and 4, norm is 25 and the result 0.6 and 0.8.
    for (auto& x : v) x /= std::sqrt(norm);
    // The hash stored beside the vector is the one computed from the same issue, which is what
    // makes the entry current. A different hash would leave the issue to be embedded again.
    s.full.entries[s.issues[i].id] = {std::move(v), s.hashes[i]};
  }
  s.cache_file = cache::cache_path(s.root);
  s.full.save(s.cache_file);
  for (std::size_t i = 0; i < owner::kEmbedChunk; ++i) s.chunk.push_back(cache::content_text(s.issues[i]));
  return s;
}

// The static is built on the first call, which each benchmark makes before its timed loop, so the
// cost of building stays out of the figures. A run whose filter matches nothing builds nothing.
const Setup& setup() {
  static const Setup s = make_setup();
  return s;
}

// The setup has to come first: it installs the model files and sets the environment variables
// through which the load finds them. Each call loads the model anew, so callers keep the result
// outside their timed loops.
embed::EmbeddingBackend backend() {
  (void)setup();
  auto b = embed::EmbeddingBackend::load();
  if (!b) fail(b.message());
  return *b;
}

// Embeds the query once and keeps the vector; later calls return a copy without loading the model
// again.
std::vector<float> query_vector() {
  static const std::vector<float> q = [] {
    auto v = backend().embed({kQuery});
    if (!v) fail(v.message());
    return v->front();
  }();
  return q;
}

// ----- floors ----------------------------------------------------------------------

// Every number of the cache file: the components inside arrays as floats, the others
// (dim, hashes) as unsigned integers; strings skipped.
std::size_t read_numbers(std::string_view text, std::vector<float>& floats, std::vector<std::uint64_t>& ints) {
  // Counts the open square brackets, which decides where a number goes. In "dim":384 the depth is
  // 0 and 384 goes to ints; in [0.5,-1] it is 1 and both values go to floats. Braces do not count.
  int depth = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      // Digits inside strings, as in an issue id, must not be taken for numbers. The character
      // after a backslash is stepped over, so an escaped quote does not end the string.
      for (++p; p < end && *p != '"'; ++p) {
        if (*p == '\\') ++p;
      }
      ++p;
    } else if (c == '[') {
      ++depth, ++p;
    } else if (c == ']') {
      --depth, ++p;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (depth > 0) {
        float f = 0.0f;
        // from_chars returns the position after the number, so the scan resumes there without a
        // second pass over the digits.
        p = std::from_chars(p, end, f).ptr;
        floats.push_back(f);
      } else {
        std::uint64_t n = 0;
        p = std::from_chars(p, end, n).ptr;
        ints.push_back(n);
      }
    } else {
      ++p;
    }
  }
  return floats.size() + ints.size();
}

void BM_FloorCacheFile(benchmark::State& state) {
  const auto& s = setup();
  std::vector<float> floats;
  std::vector<std::uint64_t> ints;
  // Room for 3,840,000 components is reserved before timing, and clear() keeps the capacity, so
  // the floor does not pay for growing the vectors.
  floats.reserve(kIssues * kDims.hidden);
  // One hash for each issue, plus one for dim.
  ints.reserve(kIssues + 1);
  for (auto _ : state) {
    floats.clear();
    ints.clear();
    // One read into a buffer of the file's size.
    const int fd = ::open(s.cache_file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      state.SkipWithError("cannot open the cache file");
      break;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // new char[] leaves the buffer uninitialised. A std::string or std::vector would first fill it
    // with zeros, work that does not belong in a floor.
    std::unique_ptr<char[]> text(new char[size]);
    std::size_t got = 0;
    // read may deliver less than was asked for, so the loop goes on until the size is reached. An
    // error or an early end stops it, and the view below covers just the bytes that arrived.
    while (got < size) {
      const ssize_t n = ::read(fd, text.get() + got, size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(read_numbers(std::string_view(text.get(), got), floats, ints));
  }
  // Guards against a floor that looks fast because it parsed less: the last iteration must have
  // found 384 components for each of the 10,000 issues.
  if (floats.size() != kIssues * kDims.hidden) state.SkipWithError("not every component was read");
}
// The string given to Name is the key under which print_ratios looks up the times, so a renamed
// benchmark must be renamed there too. The process CPU time includes the threads of OpenBLAS,
// which the main thread's time would miss.
BENCHMARK(BM_FloorCacheFile)->Name("Floor/CacheFileFromChars")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The current vectors in scoring order, and their dot products with the query.
void BM_FloorDotProduct(benchmark::State& state) {
  const auto& s = setup();
  const auto q = query_vector();
  // The map lookups happen before the timed loop, which then follows plain pointers. They stay
  // valid because the setup's cache is not modified in memory.
  std::vector<const std::vector<float>*> vectors;
  for (const auto& issue : s.issues) vectors.push_back(&s.full.entries.at(issue.id).vec);
  std::vector<float> out(vectors.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      const float* v = vectors[i]->data();
      float dot = 0.0f;
      for (std::size_t k = 0; k < q.size(); ++k) dot += q[k] * v[k];
      out[i] = dot;
    }
    // Together these two calls make the compiler treat out as read, so the stores, and the dot
    // products behind them, cannot be removed.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorDotProduct)->Name("Floor/DotProduct")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The matrix products of the encoder for `batch` texts padded to `seq` tokens, with
// the same shapes, strides and number of distinct weight matrices as the model.
struct GemmFloor {
  // Texts lie one after another in each buffer, so a text takes seq consecutive rows of hidden
  // floats. Just the matrix products are run, without softmax, normalisation or activation, which
  // is what makes this a lower bound for the encoder.
  std::size_t batch, seq;
  std::vector<std::vector<float>> weights;  // per layer: q, k, v, attention output, intermediate, output
  std::vector<float> x, q, k, v, ctx, tmp, inter, scores;

  GemmFloor(std::size_t b, std::size_t s) : batch(b), seq(s) {
    const std::size_t h = kDims.hidden, in = kDims.intermediate, rows = b * s;
    std::mt19937 rng(3);
    auto random = [&](std::size_t n) {
      std::vector<float> w(n);
      // 24 random bits scaled by 2^-24 and shifted give values in [-0.5, 0.5).
      for (auto& e : w) e = static_cast<float>(rng() >> 8) * 0x1p-24f - 0.5f;
      return w;
    };
    // The order of the pushes is the order in which run() indexes a layer: 0 to 3 are the square
    // matrices, 4 widens from 384 to 1536 and 5 narrows back.
    for (std::size_t l = 0; l < kDims.layers; ++l) {
      for (int i = 0; i < 4; ++i) weights.push_back(random(h * h));
      weights.push_back(random(in * h));
      weights.push_back(random(h * in));
    }
    x = random(rows * h);
    q = k = v = ctx = tmp = std::vector<float>(rows * h);
    inter = std::vector<float>(rows * in);
    scores = std::vector<float>(s * s);
  }

  // Computes c = a * b, or a times b transposed, with m rows and n columns. The strides let a, b
  // and c be parts of wider matrices. The factor 0 for c means that old contents are overwritten,
  // so buffers can be reused without clearing.
  static void gemm(bool trans_b, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda,
                   const float* b, std::size_t ldb, float* c, std::size_t ldc) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, trans_b ? CblasTrans : CblasNoTrans, static_cast<int>(m),
                static_cast<int>(n), static_cast<int>(k), 1.0f, a, static_cast<int>(lda), b, static_cast<int>(ldb),
                0.0f, c, static_cast<int>(ldc));
  }

  void run() {
    const std::size_t h = kDims.hidden, in = kDims.intermediate, rows = batch * seq;
    const std::size_t d = h / kDims.heads;
    for (std::size_t l = 0; l < kDims.layers; ++l) {
      // Six matrices per layer: layer 2 starts at index 12.
      const auto* w = &weights[l * 6];
      // Weights are stored with one row per output, hence the transposed product: rows by 384
      // times the transpose of an output by 384 matrix gives one output row per token.
      gemm(true, rows, h, h, x.data(), h, w[0].data(), h, q.data(), h);
      gemm(true, rows, h, h, x.data(), h, w[1].data(), h, k.data(), h);
      gemm(true, rows, h, h, x.data(), h, w[2].data(), h, v.data(), h);
      for (std::size_t b = 0; b < batch; ++b) {
        for (std::size_t head = 0; head < kDims.heads; ++head) {
          // A head is a band of d columns inside the full-width rows, addressed by its offset with
          // stride h and not copied out. With seq 20, text 1 and head 2 begin at 1 * 20 * 384 + 2
          // * 32 = 7744.
          const std::size_t off = b * seq * h + head * d;
          // scores holds seq by seq values for a single head and is used up by the next product,
          // so one buffer serves every head and text.
          gemm(true, seq, seq, d, q.data() + off, h, k.data() + off, h, scores.data(), seq);
          gemm(false, seq, d, seq, scores.data(), seq, v.data() + off, h, ctx.data() + off, h);
        }
      }
      gemm(true, rows, h, h, ctx.data(), h, w[3].data(), h, tmp.data(), h);
      gemm(true, rows, in, h, tmp.data(), h, w[4].data(), h, inter.data(), in);
      // The result goes back into x, so that the next layer takes the previous one's output as its
      // input.
      gemm(true, rows, h, in, inter.data(), in, w[5].data(), in, x.data(), h);
    }
  }
};

// Parses the tokenizer on the first call and then counts what encode returns under the embedder's
// own token limit, so the floors get the sequence length that the model sees.
std::size_t tokens_of(const std::string& text) {
  static const tok::Tokenizer t = [] {
    auto parsed = tok::parse_tokenizer(setup().tokenizer_text);
    if (!parsed) fail(parsed.message());
    return *parsed;
  }();
  return tok::encode(t, text, embed::kMaxTokens).size();
}

void BM_FloorQuerySgemm(benchmark::State& state) {
  GemmFloor floor(1, tokens_of(kQuery));
  for (auto _ : state) floor.run();
  state.counters["tokens"] = static_cast<double>(floor.seq);
}
BENCHMARK(BM_FloorQuerySgemm)->Name("Floor/QuerySgemm")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_FloorChunkSgemm(benchmark::State& state) {
  std::size_t longest = 0;
  // The longest text sets the length for the whole chunk: if it has 75 tokens, the floor
  // multiplies 32 * 75 = 2400 rows, padding included.
  for (const auto& text : setup().chunk) longest = std::max(longest, tokens_of(text));
  GemmFloor floor(setup().chunk.size(), longest);
  for (auto _ : state) floor.run();
  state.counters["tokens"] = static_cast<double>(longest);
}
BENCHMARK(BM_FloorChunkSgemm)->Name("Floor/ChunkSgemm")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// ----- the search and its parts -------------------------------------------------------

void BM_WorkspaceLoad(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) {
    auto ws = Workspace::load(s.root);
    if (!ws || ws->issues.size() != kIssues) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(ws);
  }
}
BENCHMARK(BM_WorkspaceLoad)->Name("WorkspaceLoad")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_CacheLoad(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) {
    auto loaded = cache::EmbeddingCache::load_with_note(s.cache_file, cache::kModelId);
    // A note or a missing entry means that something other than a full load was timed, so the
    // result is discarded.
    if (loaded.note || loaded.cache.entries.size() != kIssues) state.SkipWithError("the cache did not load");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_CacheLoad)->Name("CacheLoad")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_CacheSave(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) s.full.save(s.cache_file);
  // Read back outside the timed loop. Equality with the original requires each float to survive
  // the trip through the file exactly.
  if (cache::EmbeddingCache::load_with_note(s.cache_file, cache::kModelId).cache != s.full) {
    state.SkipWithError("the saved cache reads back otherwise");
  }
}
BENCHMARK(BM_CacheSave)->Name("CacheSave")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_BackendLoad(benchmark::State& state) {
  (void)setup();
  for (auto _ : state) {
    auto b = embed::EmbeddingBackend::load();
    if (!b) state.SkipWithError(b.message().c_str());
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_BackendLoad)->Name("BackendLoad")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_QueryEmbedding(benchmark::State& state) {
  const auto b = backend();
  for (auto _ : state) {
    auto v = b.embed({kQuery});
    if (!v) state.SkipWithError(v.message().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.counters["tokens"] = static_cast<double>(tokens_of(kQuery));
}
BENCHMARK(BM_QueryEmbedding)->Name("QueryEmbedding")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_Scoring(benchmark::State& state) {
  const auto& s = setup();
  const auto q = query_vector();
  // Selected before the loop, so that the figure covers the scoring alone and can be set against
  // the dot-product floor.
  const auto positions = s.full.partition_current(s.issues, s.hashes).current;
  for (auto _ : state) {
    auto hits = s.full.score_cached(positions, s.issues, s.hashes, q);
    if (hits.size() != kIssues) state.SkipWithError("not every issue was scored");
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Scoring)->Name("Scoring")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The content hash of every issue, which every search computes.
void BM_IssueHashes(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) {
    auto hashes = cache::issue_hashes(s.issues);
    if (hashes != s.hashes) state.SkipWithError("the hashes changed");
    benchmark::DoNotOptimize(hashes);
  }
}
BENCHMARK(BM_IssueHashes)->Name("IssueHashes")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_KeywordFallback(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) {
    auto r = search::lexical_fallback(s.issues, kQuery, 10, {search::SearchCacheState::Complete{}}, "bench");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_KeywordFallback)->Name("KeywordFallback")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  const auto& s = setup();
  for (auto _ : state) {
    auto r = search::search_issues_with_status(s.root, kQuery, 10);
    // A search that fell back to keywords would be quick and would flatter the ratio, so a
    // fallback reason counts as a failure here, as does any number of hits other than 10.
    if (!r || r->fallback_reason || r->hits.size() != 10) {
      state.SkipWithError(r ? r->fallback_reason.value_or("too few hits").c_str() : r.message().c_str());
    } else if (r->cache_state != search::SearchCacheState{search::SearchCacheState::Complete{}}) {
      state.SkipWithError("some issues were not current");
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Search)->Name("Search")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_ChunkEmbedding(benchmark::State& state) {
  const auto b = backend();
  const auto& texts = setup().chunk;
  for (auto _ : state) {
    auto v = b.embed(texts);
    if (!v) state.SkipWithError(v.message().c_str());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ChunkEmbedding)->Name("ChunkEmbedding")->MinTime(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The worker's task for 256 issues missing from a cache that holds the other issues:
// the workspace from the owner's cache, eight chunks of 32, a save after each.
void BM_Worker(benchmark::State& state) {
  const auto& s = setup();
  auto handle = owner::start(s.root);
  if (!handle) {
    state.SkipWithError(handle.message().c_str());
    return;
  }
  owner::OwnerEmbedder embedder;
  // The model is loaded and stored in the embedder before timing, so that the figure is for the
  // embedding work and not for the model load.
  auto model = embedder.load_model();
  if (!model) {
    state.SkipWithError(model.message().c_str());
    return;
  }
  embedder.model = std::move(*model);
  // Starts as a copy of the full cache and loses the first 256 entries, which leaves 9,744 in
  // place.
  cache::EmbeddingCache partial = s.full;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kWorkerTexts; ++i) {
    ids.push_back(s.issues[i].id);
    partial.entries.erase(s.issues[i].id);
  }
  for (auto _ : state) {
    state.PauseTiming();
    // embed_ids fills the file, so the partial cache has to be written again before each
    // iteration; without it, later iterations would start from a complete cache. The pause keeps
    // this save out of the time.
    partial.save(s.cache_file);
    state.ResumeTiming();
    embedder.embed_ids(*handle, ids);
  }
  const auto after = cache::EmbeddingCache::load_with_note(s.cache_file, cache::kModelId).cache;
  if (after.entries.size() != kIssues) state.SkipWithError("the worker left issues unembedded");
  // Puts the setup's own vectors back, in place of those the worker computed, for benchmarks that
  // use the file afterwards.
  s.full.save(s.cache_file);
}
BENCHMARK(BM_Worker)->Name("Worker256")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// ----- the ratios ------------------------------------------------------------------------

// Keeps the wall and process CPU time per iteration of every benchmark while printing
// as usual.
struct Times {
  double wall = 0;
  double cpu = 0;
};
struct RatioReporter : benchmark::ConsoleReporter {
  std::map<std::string, Times> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Aggregates such as the mean of repeated runs are left out, and so are failed benchmarks,
      // whose ratios are then not printed. With repetitions, the last one overwrites the earlier
      // ones.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
        const auto n = static_cast<double>(r.iterations);
        // The accumulated times are totals in seconds: 3.2 s over 16 iterations is stored as 0.2.
        // function_name is the name without the suffixes that settings such as MinTime add to the
        // full name.
        seconds[r.run_name.function_name] = {r.real_accumulated_time / n, r.cpu_accumulated_time / n};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_ratios(const std::map<std::string, Times>& t) {
  // The times of the names in each list are added up, so a floor can consist of several
  // benchmarks, as the one for the whole search does.
  struct Target {
    const char* what;
    std::vector<const char*> measured;
    std::vector<const char*> floor;
    double limit;
  };
  const Target targets[] = {
      {"cache load / (cache file + from_chars)", {"CacheLoad"}, {"Floor/CacheFileFromChars"}, 2.0},
      {"scoring / dot-product loop", {"Scoring"}, {"Floor/DotProduct"}, 1.5},
      {"query embedding / sgemm", {"QueryEmbedding"}, {"Floor/QuerySgemm"}, 1.5},
      {"chunk embedding / sgemm", {"ChunkEmbedding"}, {"Floor/ChunkSgemm"}, 1.5},
      {"search / (workspace load + cache floor + dot floor)",
       {"Search"},
       {"WorkspaceLoad", "Floor/CacheFileFromChars", "Floor/DotProduct"},
       1.3},
  };
  // Process CPU time is the steadier figure on a busy machine; wall time is what a user waits.
  for (const bool cpu : {true, false}) {
    auto of = [&](const char* name) { return cpu ? t.at(name).cpu : t.at(name).wall; };
    std::printf("\n%-56s %10s %10s %7s %7s\n", cpu ? "ratio (process CPU time)" : "ratio (wall time)", "ms",
                "floor ms", "ratio", "target");
    for (const auto& target : targets) {
      bool complete = true;
      // Clears complete when a name has no time and adds 0 for it, so that at() is not reached for
      // a missing key.
      auto sum = [&](const std::vector<const char*>& names) {
        double total = 0;
        for (const char* name : names) {
          if (!t.contains(name)) complete = false;
          total += t.contains(name) ? of(name) : 0;
        }
        return total;
      };
      const double measured = sum(target.measured);
      const double floor = sum(target.floor);
      // Both sums come before this test because either can clear complete. A filtered run
      // therefore prints just the ratios for which it has both sides.
      if (!complete || floor <= 0) continue;
      const double ratio = measured / floor;
      // The verdict uses the unrounded ratio: 30.06 ms over 20 ms prints as 1.50 but misses a
      // target of 1.5.
      std::printf("%-56s %10.3f %10.3f %7.2f %6s%.1f %s\n", target.what, measured * 1e3, floor * 1e3, ratio, "<=",
                  target.limit, ratio <= target.limit ? "met" : "MISSED");
    }
  }
  if (t.contains("Search")) std::printf("\nms per search: %.1f wall\n", t.at("Search").wall * 1e3);
  for (const char* name : {"ChunkEmbedding", "Worker256"}) {
    if (!t.contains(name)) continue;
    // The times are per iteration, so the count must be the texts of one iteration: 32 texts in
    // 0.4 s are 80 per second. The string_view makes this a comparison of characters and not of
    // pointers.
    const double texts = name == std::string_view("Worker256") ? kWorkerTexts : owner::kEmbedChunk;
    std::printf("%s: %.1f texts per second wall\n", name, texts / t.at(name).wall);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so what remains is a mistake. Returning here is
  // early enough that no temporary folder exists yet.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter.seconds);
  benchmark::Shutdown();
  // g_dir is empty when no benchmark called setup(), for example when the filter matched nothing.
  if (!g_dir.empty()) fs::remove_all(g_dir);
  return 0;
}
