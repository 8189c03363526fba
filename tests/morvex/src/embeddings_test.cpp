#include "morvex/src/embeddings.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "morvex/src/temp_repo.hpp"
#include "morvex/src/tool_path.hpp"
#include "tests/base/src/printed.hpp"

namespace fs = std::filesystem;
namespace emb = morvex::embeddings;

namespace {

// A failed read becomes a marker text, so a comparison fails with a readable message instead of
// reading a result that holds no value.
std::string slurp(const fs::path& p) {
  auto text = base::atomic_file::read_file(p);
  return text.ok() ? *text : std::string("<missing>");
}

// Writes the lowest byte first whatever the machine's own order: 258 gives the bytes 2, 1, 0, 0.
std::string u32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Builds what precedes the entry count; callers append the count themselves. The model id can be
// replaced to imitate an index made with another model.
std::string header(std::string_view model = emb::kModelId) {
  // The length 12 is given because the eleven letters are followed by a zero byte that belongs to
  // the format; without it the string would end before that byte.
  return std::string("MORVEX_EMB1\0", 12) + u32(static_cast<std::uint32_t>(model.size())) + std::string(model);
}

}  // namespace

TEST(EmbeddingStore, LayoutAndRoundTrip) {
  const emb::EmbeddingStore empty;
  auto bytes = empty.to_bytes();
  ASSERT_TRUE(bytes.ok());
  // The 89 bytes are 12 for the mark, 4 for the id length, 69 for the model id and 4 for the entry
  // count.
  EXPECT_EQ(bytes->size(), 89u);
  EXPECT_EQ(*bytes, header() + u32(0));

  // Covers an empty vector, a path outside ASCII and a path used twice. The numbers are exact in
  // binary, so they can be compared for equality after the round trip.
  const emb::EmbeddingStore store{{{"src/a.rs", {1.0f, -0.5f}}, {"src/ü.rs", {}}, {"src/a.rs", {0.25f}}}};
  bytes = store.to_bytes();
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(emb::EmbeddingStore::from_bytes(*bytes), store);
  // Bytes after the last entry are ignored.
  EXPECT_EQ(emb::EmbeddingStore::from_bytes(*bytes + "trailing"), store);

  morvex_test::TempRepo dir;
  ASSERT_TRUE(store.save(dir.root).ok());
  EXPECT_EQ(slurp(dir.root / "embeddings.bin"), *bytes);
  EXPECT_EQ(emb::EmbeddingStore::load(dir.root), store);
  // The entry list keeps both vectors of src/a.rs, but the map can hold one per path, and the
  // later one wins.
  const auto map = emb::EmbeddingStore::load(dir.root).into_map();
  EXPECT_EQ(map.at("src/a.rs"), std::vector<float>{0.25f});
  // A directory without an index loads as an empty store and not as an error.
  EXPECT_TRUE(emb::EmbeddingStore::load(dir.root / "missing").entries.empty());
}

// Damage anywhere discards the whole store. The cut file still holds a complete entry for "a", yet
// nothing of it is returned.
TEST(EmbeddingStore, DamagedOrForeignFilesLoadEmpty) {
  const emb::EmbeddingStore store{{{"a", {1.0f}}, {"b", {2.0f, 3.0f}}}};
  const std::string whole = *store.to_bytes();
  // An entry is a path length, the path, a vector length and the floats. The last case claims
  // 0x40000000 floats, which at four bytes each is 2^32 bytes, a size that wraps to 0 in 32-bit
  // arithmetic. The foreign model id is rejected although the rest of that file is well formed.
  const std::string cases[] = {
      "",
      "MORVEX_EMB",
      header("Qdrant/other-model@1") + u32(0),
      whole.substr(0, whole.size() - 1),             // cut inside the last entry
      header() + u32(0xFFFFFFFF),                    // a count the file cannot hold
      header() + u32(1) + u32(1) + "\xff" + u32(0),  // a path that is not UTF-8
      header() + u32(1) + u32(1) + "a" + u32(0x40000000),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_TRUE(emb::EmbeddingStore::from_bytes(bytes).entries.empty());
  }
  // The cursor moves only on success, here past four length bytes and two letters. When the length
  // promises three letters and two are there, it stays where it was.
  std::size_t cursor = 0;
  EXPECT_EQ(emb::read_str(u32(2) + "ok", cursor), "ok");
  EXPECT_EQ(cursor, 6u);
  cursor = 0;
  EXPECT_EQ(emb::read_str(u32(3) + "ok", cursor), std::nullopt);
  EXPECT_EQ(cursor, 0u);
}

// An element that is no array becomes an empty vector, so those after it keep their positions and
// still match their texts. Within a vector anything but a number is dropped, which can shorten it.
// An empty list is a valid answer, distinct from the missing value given for a wrong shape or bad
// JSON.
TEST(EmbeddingVectors, ParsedFromTheAnswer) {
  using V = std::vector<std::vector<float>>;
  struct Case {
    const char* answer;
    std::optional<V> vectors;
  } cases[] = {
      {R"({"embeddings": [[1, 0.5], [-2, 3e-1]]})", V{{1.0f, 0.5f}, {-2.0f, 0.3f}}},
      {R"({"embeddings": [[1], "x", [2]]})", V{{1.0f}, {}, {2.0f}}},
      {R"({"embeddings": [[1, null, true, "2", [3], {"a": 4}, 5]]})", V{{1.0f, 5.0f}}},
      {R"({"embeddings": []})", V{}},
      {R"({"vectors": [[1]]})", std::nullopt},
      {R"({"embeddings": 3})", std::nullopt},
      {R"([[1]])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(emb::parse_vectors(c.answer), c.vectors);
  }
}

namespace {

// A stand-in python3: logs its argument, reads the request and answers with unit vectors
// e_i (the i-th text gets 1 at position i mod 3), shaped by `variant`.
std::string stub_python(const fs::path& log, const std::string& variant) {
  // The log gets one line per run, so a test sees both how often the helper started and which
  // script it was handed. The exit, signal and sleep variants act before anything is printed, and
  // the invalid and missing ones leave after their own output, so no second answer follows. The
  // log path is placed between single quotes in the Python source and must not contain one.
  return "#!/usr/bin/python3\n"
         "import json, os, sys, time\n"
         "open(" + ("'" + log.string() + "'") + ", 'a').write(sys.argv[1] + '\\n')\n"
         "texts = json.loads(sys.stdin.read())['texts']\n"
         "vectors = [[1.0 if d == i % 3 else 0.0 for d in range(3)] for i in range(len(texts))]\n"
         "variant = '" + variant + "'\n"
         "if variant == 'fewer': vectors = vectors[:1]\n"
         "if variant == 'string': vectors[1] = 'x'\n"
         "if variant == 'members': vectors[0] = [1, None, 'a', 0.5]\n"
         "if variant == 'exit': sys.exit(3)\n"
         "if variant == 'signal': os.kill(os.getpid(), 9)\n"
         "if variant == 'sleep': time.sleep(30)\n"
         "if variant == 'invalid': print('not json'); sys.exit(0)\n"
         "if variant == 'missing': print(json.dumps({'vectors': vectors})); sys.exit(0)\n"
         "print(json.dumps({'embeddings': vectors}))\n";
}

}  // namespace

// Rows with empty text are not sent, so c.rs is the second text the helper sees and gets the
// second unit vector. The answers are matched back to the rows that were sent, not to all rows.
TEST(EmbeddingScript, EachAnswerOfTheHelper) {
  const std::vector<std::pair<std::string, std::string>> rows = {{"a.rs", "alpha"}, {"b.rs", ""}, {"c.rs", "gamma"},
                                                                 {"d.rs", "delta"}};
  using E = std::vector<emb::EmbeddingEntry>;
  // With too few vectors, the rows left over are dropped, so "fewer" keeps only a.rs. A vector of
  // the wrong type leaves c.rs with an empty one. An answer without the expected key gives no
  // entries and, unlike the other failures, no warning.
  struct Case {
    const char* variant;
    std::optional<E> entries;
    std::string warning;
  } cases[] = {
      {"good", E{{"a.rs", {1, 0, 0}}, {"c.rs", {0, 1, 0}}, {"d.rs", {0, 0, 1}}}, ""},
      {"fewer", E{{"a.rs", {1, 0, 0}}}, ""},
      {"string", E{{"a.rs", {1, 0, 0}}, {"c.rs", {}}, {"d.rs", {0, 0, 1}}}, ""},
      {"members", E{{"a.rs", {1, 0.5f}}, {"c.rs", {0, 1, 0}}, {"d.rs", {0, 0, 1}}}, ""},
      {"missing", std::nullopt, ""},
      {"invalid", std::nullopt, "! Could not parse embedding output: "},
      {"exit", std::nullopt, "! python3 embedding script exited with exit status: 3\n"},
      {"signal", std::nullopt, "! python3 embedding script exited with signal: 9 (SIGKILL)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // A new set of directories per case makes each run write the script afresh and start with an
    // empty log.
    const morvex_test::ToolPath tools;
    const fs::path log = tools.dir.root / "python3.log";
    tools.add_program("python3", stub_python(log, c.variant));
    std::optional<E> got;
    const auto p = base_test::printed([&] { got = emb::embed_rows(rows); });
    EXPECT_EQ(got, c.entries);
    // Only the start is compared, because the parse warning goes on with a text that is not fixed
    // here.
    EXPECT_TRUE(p.err.starts_with(c.warning)) << p.err;
    // Each text starts with an empty one, so the check above cannot notice an unexpected warning;
    // this one does.
    if (c.warning.empty()) {
      EXPECT_EQ(p.err, "");
    }
    const fs::path script = tools.cache / "morvex/embed.py";
    // A single line proves that the helper ran once and that its argument was the cached script.
    EXPECT_EQ(slurp(log), script.string() + "\n");
    EXPECT_EQ(slurp(script), emb::embed_script());
    // The script is readable and writable by its owner alone, and its directory is closed to
    // others as well.
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(tools.cache / "morvex").permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

// The blocks share the directories and run in order: each relies on the python3 and the index left
// by the one before.
TEST(EmbeddingScript, TheStoreAndTheHelpersLimits) {
  const morvex_test::ToolPath tools;
  const fs::path log = tools.dir.root / "python3.log";
  morvex_test::TempRepo index;
  {
    // Only empty texts: no process, the store as it was.
    tools.add_program("python3", stub_python(log, "good"));
    const emb::EmbeddingStore before{{{"old.rs", {1.0f}}}};
    ASSERT_TRUE(before.save(index.root).ok());
    // The return value counts the embedded rows. Zero leaves the index untouched, so an earlier
    // one is not wiped by a run with nothing to embed.
    EXPECT_EQ(emb::build_and_save(index.root, {{"a.rs", ""}}), 0u);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(emb::EmbeddingStore::load(index.root), before);
    // A link planted where the script goes is replaced, not written through.
    fs::create_directories(tools.cache / "morvex");
    // The target of the link; if the script were written through the link, this text would be
    // overwritten.
    std::ofstream(tools.dir.root / "victim") << "keep";
    fs::create_symlink(tools.dir.root / "victim", tools.cache / "morvex/embed.py");
    EXPECT_EQ(emb::build_and_save(index.root, {{"a.rs", "alpha"}, {"b.rs", "beta"}}), 2u);
    EXPECT_EQ(slurp(tools.dir.root / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(tools.cache / "morvex/embed.py"));
    // Saving replaces the whole index and does not merge: old.rs from the earlier store is gone.
    const emb::EmbeddingStore after{{{"a.rs", {1, 0, 0}}, {"b.rs", {0, 1, 0}}}};
    EXPECT_EQ(emb::EmbeddingStore::load(index.root), after);
    // A query is sent as a single text, so it gets the vector the stub gives to the first one.
    EXPECT_EQ(emb::embed_query("alpha"), (std::vector<float>{1, 0, 0}));
  }
  {
    fs::remove(tools.bin / "python3");
    tools.add_program("python3", stub_python(log, "sleep"));
    const auto start = std::chrono::steady_clock::now();
    const auto p = base_test::printed([&] { EXPECT_EQ(emb::run_embed_script({"a"}, std::chrono::seconds(1)), std::nullopt); });
    // The helper sleeps for 30 seconds, so an end within 10 proves that the limit of one second
    // cut the run short. The wide margin allows for slow machines.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(p.err, "! python3 embedding subprocess failed: timed out after 1 s\n");
  }
  {
    // With this program gone the absolute PATH entry offers no python3 either, so the start has to
    // fail.
    fs::remove(tools.bin / "python3");
    // A python3 in a relative PATH entry is never run.
    morvex_test::EnvGuard relative("PATH", ("relative:" + tools.bin.string()).c_str());
    const auto p = base_test::printed([&] { EXPECT_EQ(emb::run_embed_script({"a"}), std::nullopt); });
    EXPECT_TRUE(p.err.starts_with("! Could not spawn python3: ")) << p.err;
  }
  {
    // The cache directory is looked up through these two variables, so both must be unset to reach
    // the failure. The guards live only in this block, as the next one needs a cache directory
    // again.
    morvex_test::EnvGuard no_xdg("XDG_CACHE_HOME", nullptr);
    morvex_test::EnvGuard no_home("HOME", nullptr);
    const auto p = base_test::printed([&] { EXPECT_EQ(emb::run_embed_script({"a"}), std::nullopt); });
    EXPECT_EQ(p.err, "! Could not write embed script: no per-user cache directory\n");
  }
  {
    // A store that cannot be saved still counts what it built.
    tools.add_program("python3", stub_python(log, "good"));
    // The missing directory is not created by the save, which makes it fail after the vector was
    // built: the count is 1 and the failure is only printed.
    const auto p = base_test::printed([&] { EXPECT_EQ(emb::build_and_save(index.root / "missing", {{"a.rs", "x"}}), 1u); });
    EXPECT_TRUE(p.err.starts_with("! Could not save embeddings index: ")) << p.err;
  }
}

namespace {

// Stand-ins for the three packages embed.py imports besides numpy: a tokenizer of one id
// per word from the vocabulary in tokenizer.json, an inference session whose hidden state
// at position t, dimension d is id * (d + 1) + t, and a hub client that writes the files.
void write_stub_modules(const fs::path& dir, const fs::path& hub_log) {
  fs::create_directories(dir / "huggingface_hub");
  // Every download is logged with repository, revision and file name, so the test can count
  // downloads and see that the revision is pinned. The tokenizer file gets a vocabulary of three
  // words that the tokenizer below reads back.
  std::ofstream(dir / "huggingface_hub/__init__.py")
      << "import json, os\n"
         "def hf_hub_download(repo_id, filename, revision, local_dir):\n"
         "    open('" << hub_log.string() << "', 'a').write(f'{repo_id} {revision} {filename}\\n')\n"
         "    path = os.path.join(local_dir, filename)\n"
         "    with open(path, 'w') as f:\n"
         "        f.write(json.dumps({'alpha': 5, 'beta': 7, 'gamma': 11}) if filename == 'tokenizer.json' else 'onnx')\n"
         "    return path\n";
  fs::create_directories(dir / "tokenizers");
  // Words outside the vocabulary get id 1. Ids are cut to the maximum length and then filled up to
  // the fixed length, with a mask of 0 for the filling, so the script must have set both limits
  // before encoding.
  std::ofstream(dir / "tokenizers/__init__.py")
      << "import json\n"
         "class Encoding:\n"
         "    def __init__(self, ids, mask):\n"
         "        self.ids, self.attention_mask = ids, mask\n"
         "class Tokenizer:\n"
         "    @staticmethod\n"
         "    def from_file(path):\n"
         "        t = Tokenizer()\n"
         "        t.vocab = json.load(open(path))\n"
         "        return t\n"
         "    def enable_padding(self, pad_id, pad_token, length):\n"
         "        assert pad_token == '[PAD]'\n"
         "        self.pad_id, self.length = pad_id, length\n"
         "    def enable_truncation(self, max_length):\n"
         "        self.max_length = max_length\n"
         "    def encode_batch(self, texts):\n"
         "        out = []\n"
         "        for text in texts:\n"
         "            ids = [self.vocab.get(w, 1) for w in text.split()][:self.max_length]\n"
         "            mask = [1] * len(ids) + [0] * (self.length - len(ids))\n"
         "            out.append(Encoding(ids + [self.pad_id] * (self.length - len(ids)), mask))\n"
         "        return out\n";
  fs::create_directories(dir / "onnxruntime");
  // The assertions check what the script passes in: 64-bit integers, rows of 256 positions and
  // token types of zero. One that fails ends the script with an error, and the test then sees no
  // vectors. The filled positions also get non-zero states through t, so a mean that ignored the
  // mask would give another result.
  std::ofstream(dir / "onnxruntime/__init__.py")
      << "import numpy as np\n"
         "class InferenceSession:\n"
         "    def __init__(self, path, providers):\n"
         "        assert providers == ['CPUExecutionProvider'], providers\n"
         "        assert open(path).read() == 'onnx'\n"
         "    def run(self, names, feeds):\n"
         "        assert names is None and sorted(feeds) == ['attention_mask', 'input_ids', 'token_type_ids']\n"
         "        ids = feeds['input_ids']\n"
         "        assert ids.dtype == np.int64 and ids.shape[1] == 256, ids.shape\n"
         "        assert feeds['attention_mask'].dtype == np.int64 and not feeds['token_type_ids'].any()\n"
         "        d = np.arange(1, 5, dtype=np.float32)[None, None, :]\n"
         "        t = np.arange(256, dtype=np.float32)[None, :, None]\n"
         "        return [ids[:, :, None].astype(np.float32) * d + t]\n";
}

// The vector the script must give: the mean over the words' positions of id * (d + 1) + t,
// normalised.
std::vector<float> expected_vector(const std::vector<int>& ids) {
  // For the ids 5 and 7 the first dimension sums 5 + 0 and 7 + 1 to 13, a mean of 6.5; the second
  // sums 10 + 0 and 14 + 1 to 25, a mean of 12.5.
  std::vector<double> pooled(4, 0.0);
  for (std::size_t t = 0; t < ids.size(); ++t) {
    for (std::size_t d = 0; d < 4; ++d) pooled[d] += ids[t] * static_cast<double>(d + 1) + static_cast<double>(t);
  }
  double norm = 0;
  // Divides by the number of words, so the list of ids must not be empty. The squares are summed
  // in the same pass, after the division, to give the length of the mean vector.
  for (double& v : pooled) {
    v /= static_cast<double>(ids.size());
    norm += v * v;
  }
  std::vector<float> out;
  for (const double v : pooled) out.push_back(static_cast<float>(v / std::sqrt(norm)));
  return out;
}

}  // namespace

TEST(EmbeddingScript, TheRealScriptUnderDebiansPython) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 is not installed";
  const morvex_test::ToolPath tools;
  tools.link_program("python3", "/usr/bin/python3");
  const fs::path stubs = tools.dir.root / "stubs";
  const fs::path hub_log = tools.dir.root / "hub.log";
  write_stub_modules(stubs, hub_log);
  morvex_test::EnvGuard python_path("PYTHONPATH", stubs.c_str());
  morvex_test::EnvGuard home("HOME", (tools.dir.root / "home").c_str());
  // Keeps packages installed for the current user out of the run, so the result does not depend on
  // the account.
  morvex_test::EnvGuard no_user_site("PYTHONNOUSERSITE", "1");
  fs::create_directories(tools.dir.root / "home");

  // The second round finds the model files in place. The log is compared in both rounds and must
  // still hold just two lines, one per file.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::optional<std::vector<std::vector<float>>> vectors;
    const auto p = base_test::printed([&] { vectors = emb::run_embed_script({"alpha beta", "gamma unknown gamma"}); });
    ASSERT_TRUE(vectors.has_value()) << p.err;
    ASSERT_EQ(vectors->size(), 2u);
    const std::vector<std::vector<float>> want = {expected_vector({5, 7}), expected_vector({11, 1, 11})};
    for (std::size_t i = 0; i < 2; ++i) {
      ASSERT_EQ((*vectors)[i].size(), 4u);
      // The script works with 32-bit floats and the expectation with doubles, so the values are
      // compared with a small tolerance.
      for (std::size_t d = 0; d < 4; ++d) EXPECT_NEAR((*vectors)[i][d], want[i][d], 1e-5) << i << " " << d;
    }
    // The model is downloaded once, when its files are missing.
    EXPECT_EQ(slurp(hub_log),
              "Qdrant/all-MiniLM-L6-v2-onnx 5f1b8cd78bc4fb444dd171e59b18f3a3af89a079 model.onnx\n"
              "Qdrant/all-MiniLM-L6-v2-onnx 5f1b8cd78bc4fb444dd171e59b18f3a3af89a079 tokenizer.json\n");
  }
  // The model lies under the replaced HOME, which keeps the test away from the user's own cache.
  EXPECT_TRUE(fs::is_regular_file(tools.dir.root / "home/.cache/morvex/models/all-MiniLM-L6-v2-onnx/model.onnx"));
}

// A python3 without numpy (the machine's, with its site packages cut off): one line
// names the interpreter, the module and the way to turn embeddings off, once; the
// interpreter is not started again while it stays as it was. MORVEX_EMBEDDINGS=off
// starts nothing at all.
TEST(EmbeddingScript, AnInterpreterWithoutTheModulesIsSaidOnceInOneLine) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's python3 is not installed";
  const morvex_test::ToolPath tools;
  const fs::path log = tools.dir.root / "python3.log";
  // -S leaves out the site packages, and numpy with them, and -E ignores the PYTHON variables that
  // could bring them back. The wrapper logs before it hands over with exec, so each start is
  // counted even if Python then fails.
  tools.add_program("python3", "#!/bin/sh\necho run >> '" + log.string() + "'\nexec /usr/bin/python3 -S -E \"$@\"\n");
  const fs::path python = tools.bin / "python3";
  const std::vector<std::pair<std::string, std::string>> rows = {{"a.rs", "alpha"}};
  const auto first = base_test::printed([&] { EXPECT_EQ(emb::embed_rows(rows), std::nullopt); });
  EXPECT_EQ(first.err, "! Embeddings skipped: " + python.string() +
                           " has no Python module numpy (install numpy, onnxruntime and tokenizers for it, put a "
                           "python3 that has them first on PATH, or set MORVEX_EMBEDDINGS=off to turn embeddings "
                           "off)\n");
  // Goes through another entry point than the first call, which shows that the finding is shared
  // by both and not kept per function.
  const auto again = base_test::printed([&] { EXPECT_EQ(emb::embed_query("alpha"), std::nullopt); });
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(slurp(log), "run\n");
  // A wrapper is remembered only for this run, and only while it stays as it was.
  EXPECT_FALSE(fs::exists(tools.cache / "morvex/python-probe.json"));
  // A newer modification time makes the interpreter count as changed, so it is started once more.
  // It still lacks the module, but the message has been given and is not repeated.
  fs::last_write_time(python, fs::last_write_time(python) + std::chrono::seconds(1));
  const auto touched = base_test::printed([&] { EXPECT_EQ(emb::embed_query("alpha"), std::nullopt); });
  EXPECT_EQ(touched.err, "");
  EXPECT_EQ(slurp(log), "run\nrun\n");

  // This python3 works and has not been tried before, so the silence and the missing log below can
  // only come from the setting, not from the failure remembered above.
  const morvex_test::ToolPath other;
  const fs::path other_log = other.dir.root / "python3.log";
  other.add_program("python3", stub_python(other_log, "good"));
  morvex_test::EnvGuard off("MORVEX_EMBEDDINGS", "off");
  const auto quiet = base_test::printed([&] { EXPECT_EQ(emb::embed_rows(rows), std::nullopt); });
  EXPECT_EQ(quiet.err, "");
  EXPECT_FALSE(fs::exists(other_log));
}
