#include "src/model/issue_search/embed.hpp"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/src/model/issue_search/stand_in_hub.hpp"
#include "tests/src/model/issue_search/tiny_model.hpp"

namespace {

namespace embed = olvet::model::issue_search::embed;
namespace fs = std::filesystem;

using Vectors = std::vector<std::vector<float>>;

// Uses EXPECT because ASSERT needs a function returning void. After a failure it hands back an
// empty backend, so the error result is not dereferenced.
embed::EmbeddingBackend load_ok() {
  auto b = embed::EmbeddingBackend::load();
  EXPECT_TRUE(b.ok()) << b.message();
  return b.ok() ? *b : embed::EmbeddingBackend{};
}

// Returns no vectors after a failure, which is why callers check the size first or use at(0),
// which throws instead of reading past the end.
Vectors embed_ok(const embed::EmbeddingBackend& b, const std::vector<std::string>& texts) {
  auto v = b.embed(texts);
  EXPECT_TRUE(v.ok()) << v.message();
  return v.ok() ? *v : Vectors{};
}

double length(const std::vector<float>& v) {
  double s = 0;
  // Widens before multiplying, so the squares are summed in double and add no float rounding of
  // their own.
  for (float x : v) s += double{x} * x;
  return std::sqrt(s);
}

// The ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing past
// the shorter vector.
void expect_near(const std::vector<float>& got, const std::vector<double>& want, double tol,
                 const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

void expect_near(const std::vector<float>& got, const std::vector<float>& want, double tol,
                 const std::string& what) {
  expect_near(got, std::vector<double>(want.begin(), want.end()), tol, what);
}

std::vector<std::uint32_t> ids_of(const tiny_model::Model& m, const std::vector<std::string>& tokens) {
  std::vector<std::uint32_t> ids;
  for (const auto& t : tokens) ids.push_back(tiny_model::id(m, t));
  return ids;
}

TEST(EmbeddingBackend, VectorsMatchTheScalarReference) {
  struct Case {
    const char* name;
    tiny_model::Options options;
  };
  // Each case has its own seed, and the last three also switch one option. Texts, tokens and
  // tolerances are shared by the four.
  const Case cases[] = {
      {"bert. prefix", {.seed = 7}},
      {"no prefix", {.seed = 8, .bert_prefix = false}},
      {"gamma and beta", {.seed = 9, .gamma_beta = true}},
      {"BertProcessing", {.seed = 10, .bert_processing = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = tiny_model::generate(c.options);
    // Made anew for each case and before load(), so no case finds the files of the one before.
    stand_in_hub::HubEnvironment env;
    stand_in_hub::install_in_cache(env, tiny_model::files(model));
    const auto backend = load_ok();
    EXPECT_EQ(backend.dim(), 8u);
    const std::vector<std::string> texts = {"The cats run.", "a dog!", "Sunny"};
    // The expected split, written by hand: text is lowercased, punctuation stands alone, and words
    // missing from the vocabulary break into pieces, as "Sunny" into sun and ##ny. The rows have
    // 7, 5 and 4 tokens, so one batch mixes lengths.
    const std::vector<std::vector<std::string>> tokens = {
        {"[CLS]", "the", "cat", "##s", "run", ".", "[SEP]"},
        {"[CLS]", "a", "dog", "!", "[SEP]"},
        {"[CLS]", "sun", "##ny", "[SEP]"}};
    const Vectors got = embed_ok(backend, texts);
    ASSERT_EQ(got.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      expect_near(got[i], tiny_model::reference_embedding(model, ids_of(model, tokens[i])), 1e-5, texts[i]);
      EXPECT_NEAR(length(got[i]), 1.0, 1e-5) << texts[i];
    }
  }
}

TEST(EmbeddingBackend, PaddingAndTruncationChangeNothingButTheCut) {
  const auto model = tiny_model::generate({.seed = 3});
  stand_in_hub::HubEnvironment env;
  stand_in_hub::install_in_cache(env, tiny_model::files(model));
  const auto backend = load_ok();

  // A batch gives each text what it gives alone.
  const std::vector<std::string> texts = {"cat", "the dog is running under the sun, a cat is not!",
                                          "", "猫 οδοσ"};
  // The texts differ in length and one is empty, which must still get a vector of its own.
  const Vectors batch = embed_ok(backend, texts);
  ASSERT_EQ(batch.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Vectors alone = embed_ok(backend, {texts[i]});
    ASSERT_EQ(alone.size(), 1u);
    // Both sides come from the same backend, so the tolerance is tighter than the 1e-5 allowed
    // against the reference.
    expect_near(batch[i], alone[0], 1e-6, texts[i]);
  }

  // Past 256 tokens the end is cut: 254 content tokens between [CLS] and [SEP].
  std::string long_text;
  // The 46 words after the cut are different ones, so letting even one through would change the
  // mean.
  for (int i = 0; i < 300; ++i) long_text += i < 254 ? "x " : "dog ";
  std::vector<std::string> tokens = {"[CLS]"};
  for (int i = 0; i < 254; ++i) tokens.push_back("x");
  tokens.push_back("[SEP]");
  // Puts a row of 256 tokens beside one of 3, the largest difference in length that the cut allows
  // for this short text.
  const Vectors cut = embed_ok(backend, {long_text, "cat"});
  ASSERT_EQ(cut.size(), 2u);
  expect_near(cut[0], tiny_model::reference_embedding(model, ids_of(model, tokens)), 1e-5, "long text");
  expect_near(cut[1], embed_ok(backend, {"cat"}).at(0), 1e-6, "short text beside a long one");
}

TEST(EmbeddingBackend, ZeroLayersIsTheNormalisedMeanOfTheNormalisedEmbeddings) {
  // Without layers the encoder adds nothing, so the whole result can be worked out in a few lines
  // below.
  const auto model = tiny_model::generate({.seed = 5, .layers = 0});
  stand_in_hub::HubEnvironment env;
  stand_in_hub::install_in_cache(env, tiny_model::files(model));
  const auto backend = load_ok();
  const auto ids = ids_of(model, {"[CLS]", "dog", "[SEP]"});
  const std::size_t h = model.hidden;
  const auto& word = model.tensors.at("embeddings.word_embeddings.weight");
  const auto& pos = model.tensors.at("embeddings.position_embeddings.weight");
  const auto& type = model.tensors.at("embeddings.token_type_embeddings.weight");
  const auto& gamma = model.tensors.at("embeddings.LayerNorm.weight");
  const auto& beta = model.tensors.at("embeddings.LayerNorm.bias");
  std::vector<double> mean(h, 0.0);
  for (std::size_t s = 0; s < ids.size(); ++s) {
    std::vector<double> e(h);
    double mu = 0;
    // The inner assignment stores the sum of word, position and type rows, then mu adds it. The
    // word row is picked by token id and the position row by place in the text; type uses its
    // first row for every token.
    for (std::size_t i = 0; i < h; ++i) mu += e[i] = word[ids[s] * h + i] + pos[s * h + i] + type[i];
    mu /= h;
    // Layer normalisation divides the variance by h, not h - 1, and adds 1e-12 under the root,
    // which also avoids a division by zero.
    double var = 0;
    for (double x : e) var += (x - mu) * (x - mu);
    var /= h;
    // Dividing by 3, the number of tokens, takes the mean during the sum; [CLS] and [SEP] count in
    // it like the word.
    for (std::size_t i = 0; i < h; ++i) mean[i] += ((e[i] - mu) / std::sqrt(var + 1e-12) * gamma[i] + beta[i]) / 3;
  }
  double n = 0;
  for (double x : mean) n += x * x;
  for (double& x : mean) x /= std::sqrt(n);
  expect_near(embed_ok(backend, {"Dog"}).at(0), mean, 1e-5, "Dog");
}

TEST(EmbeddingBackend, NoTextsTouchNoModel) {
  // This backend has loaded nothing, so the empty list has to be answered before any model is
  // used.
  const embed::EmbeddingBackend none{};
  auto v = none.embed({});
  ASSERT_TRUE(v.ok()) << v.message();
  EXPECT_TRUE(v->empty());
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EmbeddingHub, DownloadsIntoTheHubCacheLayoutOnce) {
  const auto model = tiny_model::generate({.seed = 11});
  const auto files = tiny_model::files(model);
  auto hub = stand_in_hub::start(files);
  stand_in_hub::HubEnvironment env(hub.endpoint());
  const auto first = load_ok();
  const fs::path repo = env.hub_cache() / "models--sentence-transformers--all-MiniLM-L6-v2";
  // The ref file holds the commit, which names the snapshot folder; its links lead on to blobs
  // named by ETag.
  EXPECT_EQ(read(repo / "refs" / "main"), stand_in_hub::kCommit);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const fs::path link = env.model_snapshot() / name;
    ASSERT_TRUE(fs::is_symlink(link));
    // The target is relative, two folders up from the link's own folder, so it does not depend on
    // where the cache lies.
    EXPECT_EQ(fs::read_symlink(link), fs::path("../../blobs") / hub.etag(name));
    EXPECT_EQ(read(repo / "blobs" / hub.etag(name)), bytes);
  }
  std::size_t blobs = 0;
  for (const auto& e : fs::directory_iterator(repo / "blobs")) {
    ++blobs;
    // A finished blob is named by its ETag alone, so an extension points to a file from an
    // unfinished download.
    EXPECT_EQ(e.path().extension(), "") << "left over: " << e.path();
  }
  EXPECT_EQ(blobs, 3u);
  const auto sent = hub.requests();
  EXPECT_EQ(sent.size(), 4u);  // three files, one of them through a redirect

  const auto second = load_ok();
  // The files are all in the cache by now, so the request count must stand still.
  EXPECT_EQ(hub.requests().size(), sent.size()) << "the second load sent a request";
  // Tolerance 0: both backends read the same bytes and must agree exactly.
  expect_near(embed_ok(second, {"the cat"}).at(0), embed_ok(first, {"the cat"}).at(0), 0, "the cat");
}

TEST(EmbeddingHub, FailuresNameTheStep) {
  const auto model = tiny_model::generate({.seed = 12});
  const auto good = tiny_model::files(model);
  std::string weights = good.at("model.safetensors");
  std::string missing_tensor = weights;
  const std::string name = "bert.encoder.layer.1.output.dense.bias";
  // Changes one letter and keeps the length, so the header length and offsets remain true. The
  // file loads, and the gap shows only when the model asks for the tensor.
  missing_tensor.replace(missing_tensor.find(name), name.size(), "bert.encoder.layer.1.output.dense.bIas");
  auto raw = tiny_model::raw_tensors(model);
  auto& half = raw.at("bert.encoder.layer.0.attention.self.key.bias");
  half.dtype = "F16";
  // F16 takes 2 bytes a value instead of 4; halving the bytes keeps shape and size in step, so
  // only the type is left to refuse.
  half.bytes.resize(half.bytes.size() / 2);
  const std::string not_f32 = tiny_model::write_safetensors(raw);
  std::string header_past_end = weights;
  // Byte 6 of the little-endian length is worth 2^48, far beyond the end of the file.
  header_past_end[6] = 1;
  struct Case {
    const char* file;
    std::string bytes;
    const char* prefix;
  };
  const Case cases[] = {
      {"config.json", "{\"hidden_size\": 8,", "parse config: "},
      {"config.json", "{\"vocab_size\": 25}", "parse config: "},
      {"tokenizer.json", "not json", "load tokenizer: "},
      {"tokenizer.json", "{\"model\": {\"vocab\": {}}}", "load tokenizer: "},
      {"model.safetensors", weights.substr(0, weights.size() / 2), "load weights: "},
      {"model.safetensors", header_past_end, "load weights: "},
      {"model.safetensors", "", "load weights: "},
      {"model.safetensors", missing_tensor, "build model: "},
      {"model.safetensors", not_f32, "build model: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " → " + c.prefix);
    stand_in_hub::HubEnvironment env;
    auto files = good;
    // One file is replaced in a copy of the good set, so the step named in the message must come
    // from that file.
    files[c.file] = c.bytes;
    stand_in_hub::install_in_cache(env, files);
    auto b = embed::EmbeddingBackend::load();
    ASSERT_FALSE(b.ok());
    EXPECT_TRUE(b.message().starts_with(c.prefix)) << b.message();
  }
}

TEST(EmbeddingHub, UnreachableOrIncompleteHubFailsPromptly) {
  {
    stand_in_hub::HubEnvironment env;  // a closed loopback port, an empty cache
    const auto started = std::chrono::steady_clock::now();
    auto b = embed::EmbeddingBackend::load();
    ASSERT_FALSE(b.ok());
    EXPECT_TRUE(b.message().starts_with("could not fetch model config: ")) << b.message();
    // The bound is there to catch long waits or retries when nothing answers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // No ref may be left behind, since it would name a commit whose files were not fetched.
    EXPECT_FALSE(fs::exists(env.hub_cache() / "models--sentence-transformers--all-MiniLM-L6-v2" / "refs"));
  }
  {
    auto files = tiny_model::files(tiny_model::generate({}));
    // The configuration is still served, so loading gets past it and fails at the tokenizer.
    files.erase("tokenizer.json");
    auto hub = stand_in_hub::start(files);
    stand_in_hub::HubEnvironment env(hub.endpoint());
    auto b = embed::EmbeddingBackend::load();
    ASSERT_FALSE(b.ok());
    EXPECT_TRUE(b.message().starts_with("could not fetch tokenizer: ")) << b.message();
    EXPECT_NE(b.message().find("404"), std::string::npos) << b.message();
  }
}

TEST(EmbeddingHub, RefusesCommitsAndEtagsThatAreNotPlainNames) {
  const auto files = tiny_model::files(tiny_model::generate({}));
  struct Case {
    std::string commit;
    std::string etag;
    const char* message;
  };
  // Commit and ETag become names in the cache, so a value with ".." could lead out of it. "a/b"
  // would stay inside but is refused too: each must be a single path component.
  const Case cases[] = {
      {"../../../escaped", "", "the answer has no usable X-Repo-Commit header"},
      {"", "", "the answer has no usable X-Repo-Commit header"},
      {stand_in_hub::kCommit, "../../escaped", "the answer has no usable ETag header"},
      {stand_in_hub::kCommit, "a/b", "the answer has no usable ETag header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commit + " " + c.etag);
    auto hub = stand_in_hub::start(files, c.commit, c.etag);
    stand_in_hub::HubEnvironment env(hub.endpoint());
    auto b = embed::EmbeddingBackend::load();
    ASSERT_FALSE(b.ok());
    EXPECT_TRUE(b.message().starts_with("could not fetch model config: ")) << b.message();
    EXPECT_NE(b.message().find(c.message), std::string::npos) << b.message();
    // Nothing but the empty blobs folder: no file left, none outside the cache.
    std::vector<fs::path> left;
    // Starts at the home folder above the hub cache, so files written beside the cache are seen as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(env.home)) left.push_back(fs::relative(e.path(), env.home));
    // Directory iteration has no fixed order, so the paths are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"hub", "hub/models--sentence-transformers--all-MiniLM-L6-v2",
                                           "hub/models--sentence-transformers--all-MiniLM-L6-v2/blobs"}));
  }
}

}  // namespace
