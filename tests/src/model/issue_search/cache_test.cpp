// The embedding cache file: the content hash, reading with notes, the exact bytes
// written, currency and cosine scores.
#include "src/model/issue_search/cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "base/src/atomic_file.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace {

namespace fs = std::filesystem;
using olvet::model::issue_search::ScoredIssue;
using olvet::model::model_types::Issue;
using namespace olvet::model::issue_search::cache;

// A plain SipHash written from the paper, independent of the OpenSSL path.
std::uint64_t reference_siphash(std::string_view m, const std::array<std::uint8_t, 16>& key, int c, int d) {
  // The amount b must lie from 1 to 63: with 0 the right shift would be by 64, which C++ leaves
  // undefined. The rounds below pass 13, 16, 17, 21 and 32.
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  // Goes from the highest byte down, so p[7] ends up in the top bits and p[0] in the lowest. The
  // result is therefore little-endian on any host, and p needs no alignment.
  auto le = [](const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  };
  const std::uint64_t k0 = le(key.data()), k1 = le(key.data() + 8);
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1, v2 = 0x6c7967656e657261ULL ^ k0,
                v3 = 0x7465646279746573ULL ^ k1;
  // Works on v0 to v3 by reference. The order of the statements counts, since each one reads words
  // that an earlier one has just changed.
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(m.data());
  // Counts whole 8-byte words only; a 15-byte message gives 1 block and leaves 7 bytes for the
  // last word.
  const std::size_t blocks = m.size() / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint64_t w = le(p + 8 * i);
    // The word goes into v3 before the c rounds and into v0 after them; both halves are needed to
    // match the published values.
    v3 ^= w;
    for (int r = 0; r < c; ++r) round();
    v0 ^= w;
  }
  // The length modulo 256 takes the top byte and at most 7 tail bytes fill the 56 bits below, so
  // they never overlap. For the bytes 00 to 0e, the top byte is 0f and bytes 08 to 0e lie under
  // it. A message without a tail still gets this word.
  std::uint64_t last = static_cast<std::uint64_t>(m.size() & 0xff) << 56;
  for (std::size_t i = 0; i < m.size() % 8; ++i) last |= static_cast<std::uint64_t>(p[8 * blocks + i]) << (8 * i);
  v3 ^= last;
  for (int r = 0; r < c; ++r) round();
  v0 ^= last;
  // Sets the closing d rounds apart from the rounds that take in message words.
  v2 ^= 0xff;
  for (int r = 0; r < d; ++r) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Sets only the three fields given; the others keep their defaults, which content_text turns into
// empty lines.
Issue issue(std::string id, std::string title, std::string description = "") {
  Issue i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.description = std::move(description);
  return i;
}

// A file that gives no value becomes a visible text, so a comparison fails with a readable message
// and there is no empty optional to dereference.
std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or(std::string("<missing>")); }

TEST(IssueEmbeddingCacheHash, MatchesPublishedVectorsAndTheReference) {
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(i);
  std::string message;
  for (int i = 0; i < 15; ++i) message.push_back(static_cast<char>(i));
  // The SipHash-2-4 paper's example, and its test vectors for 0 and 8 bytes.
  EXPECT_EQ(siphash(message, key, 2, 4), 0xa129ca6149be45e5ULL);
  // No whole block here: the result rests on the last word alone, which is zero.
  EXPECT_EQ(siphash("", key, 2, 4), 0x726fdb47dd0e0e31ULL);
  // Exactly one block and no tail, so the last word holds nothing but the length 8 in its top
  // byte.
  EXPECT_EQ(siphash(message.substr(0, 8), key, 2, 4), 0x93f5f5799a932462ULL);
  // The reference has to meet a published value itself before the checks below can use it as the
  // expected side.
  EXPECT_EQ(reference_siphash(message, key, 2, 4), 0xa129ca6149be45e5ULL);

  const std::array<std::uint8_t, 16> zero{};
  // The lengths are 0, 5 and 32 bytes: no input, a tail only, and four whole blocks without a
  // tail.
  for (std::string_view m : {std::string_view(""), std::string_view("\n\n\n\n\xff"),
                             std::string_view("a longer text of several blocks\xff")}) {
    // One and three rounds are the variant that content_hash is held to in the next test. The
    // expected value comes from the reference, as no published one is listed here.
    EXPECT_EQ(siphash(m, zero, 1, 3), reference_siphash(m, zero, 1, 3)) << m;
  }
}

TEST(IssueEmbeddingCacheHash, ContentTextAndHash) {
  Issue empty;
  // Five fields are joined by four newlines, and an empty field keeps its place. Text moved from
  // one field to another thus changes the result.
  EXPECT_EQ(content_text(empty), "\n\n\n\n");
  // The hashed bytes end in 0xff, which content_text does not return; content_hash has to add it.
  EXPECT_EQ(content_hash(content_text(empty)), reference_siphash("\n\n\n\n\xff", {}, 1, 3));

  Issue full = issue("ISS-01", "T", "D");
  full.resolution = "R";
  full.retire_reason = "X";
  full.superseded_by = "ISS-02";
  // Labels and files are filled in to prove that they stay out of the text, so editing them leaves
  // a cached embedding current.
  full.labels = {"ignored"};
  full.files = {"also/ignored"};
  EXPECT_EQ(content_text(full), "T\nD\nR\nX\nISS-02");

  Issue spaced = full;
  // A single trailing space must change the hash, which shows that the title is not trimmed.
  spaced.title += " ";
  // There is one hash for each issue, in the order given, and repeated issues are kept: positions
  // 0 and 2 hold the same one.
  const auto hashes = issue_hashes({full, spaced, full});
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_NE(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0], hashes[2]);
  EXPECT_EQ(hashes[0], reference_siphash("T\nD\nR\nX\nISS-02\xff", {}, 1, 3));
}

TEST(IssueEmbeddingCacheFile, SavesCompactBytesAndReadsThemBack) {
  morvex_test::TempRepo repo;
  const fs::path path = repo.root / ".olvet" / "cache" / "issue-embeddings.json";
  EXPECT_EQ(cache_path(repo.root), path);
  // These two neighbours must exist before the save, because the directory listing further down
  // expects them to be gone afterwards.
  repo.write(".olvet/cache/issue-embeddings.lock", "");
  repo.write(".olvet/cache/issue-embeddings.status", "");

  EmbeddingCache c = EmbeddingCache::fresh(kModelId, 2);
  // The hash is 2^64 - 1, the largest value of its type; on a way through a double it would lose
  // its last digits.
  c.entries["ISS-01"] = CachedEmbedding{{0.1f, -1.0f}, 18446744073709551615ULL};
  c.save(path);
  // Comparing whole bytes pins the key order, the lack of spaces and the number format: 0.1f is
  // written as 0.1 and not with the digits of its double value, and -1.0f as -1.
  EXPECT_EQ(read(path),
            "{\"model_id\":\"sentence-transformers/all-MiniLM-L6-v2\",\"dim\":2,\"entries\":{\"ISS-01\":"
            "{\"hash\":18446744073709551615,\"vec\":[0.1,-1]}}}");
  // Listing the folder would also show a temporary file left behind by the save.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path.parent_path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"issue-embeddings.json"});

  const auto loaded = EmbeddingCache::load_with_note(path, kModelId);
  EXPECT_FALSE(loaded.note);
  EXPECT_EQ(loaded.cache, c);

  // Components read back as the same floats, whatever their digits.
  EmbeddingCache many = EmbeddingCache::fresh(kModelId, 3);
  // The middle value is the largest finite float and the first is close to the small end; the last
  // needs eight digits to read back unchanged.
  many.entries["A"] = {{1e-30f, 3.4028235e38f, -0.33333334f}, 1};
  many.entries["B"] = {{0.0f, 1.0f, 0.70710677f}, 1ULL << 63};
  many.save(path);
  // The second save replaces the file and does not merge: ISS-01 from the first one would make the
  // caches differ.
  EXPECT_EQ(EmbeddingCache::load_with_note(path, kModelId).cache, many);
}

TEST(IssueEmbeddingCacheFile, ReadingGivesAnEmptyCacheWithTheRightNote) {
  morvex_test::TempRepo repo;
  const fs::path path = repo.root / "issue-embeddings.json";
  const std::string good_entry = R"({"hash":5,"vec":[0.5,0.5]})";
  // Some cases pin the whole note and others only its beginning, so the test compares no more than
  // the prefix.
  struct Case {
    const char* name;
    std::string text;
    std::string note_prefix;  // empty: read without a note
  };
  const std::vector<Case> cases = {
      {"not json", "{nope", "embedding cache is unreadable: "},
      {"no dim", R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","entries":{}})",
       "embedding cache is unreadable: missing field `dim`"},
      {"entries twice",
       R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":0,"entries":{},"entries":{}})",
       "embedding cache is unreadable: duplicate field `entries`"},
      {"an issue twice",
       R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":)" + good_entry + R"(,"A":)" +
           good_entry + "}}",
       "embedding cache is unreadable: duplicate key `A`"},
      {"hash twice", R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":{"hash":1,"hash":2,"vec":[]}}})",
       "embedding cache is unreadable: duplicate field `hash`"},
      {"no vec", R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":{"hash":1}}})",
       "embedding cache is unreadable: missing field `vec`"},
      {"negative hash", R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":{"hash":-1,"vec":[]}}})",
       "embedding cache is unreadable: "},
      {"hash beyond 64 bits",
       R"({"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":{"hash":18446744073709551616,"vec":[]}}})",
       "embedding cache is unreadable: "},
      {"other model", R"({"model_id":"other/model","dim":0,"entries":{}})",
       "embedding cache model mismatch: cache has other/model, expected sentence-transformers/all-MiniLM-L6-v2"},
      {"unknown keys and arrays for objects",
       R"({"extra":[1,{"x":2}],"model_id":"sentence-transformers/all-MiniLM-L6-v2","dim":2,"entries":{"A":[9223372036854775809,[0.5,0.5]]}})",
       ""},
      {"the whole file as an array", R"(["sentence-transformers/all-MiniLM-L6-v2",2,{"A":)" + good_entry + "}]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written directly and not with save, since these texts are not what save produces.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(path, c.text).ok());
    const auto loaded = EmbeddingCache::load_with_note(path, kModelId);
    // Both texts without a note hold issue A with the vector [0.5, 0.5] and dim 2, so one set of
    // checks fits both. In array form the position stands in for the key: model, dim and entries
    // for the file, hash and vec for an entry.
    if (c.note_prefix.empty()) {
      EXPECT_FALSE(loaded.note) << *loaded.note;
      EXPECT_EQ(loaded.cache.dim, 2u);
      ASSERT_EQ(loaded.cache.entries.count("A"), 1u);
      EXPECT_EQ(loaded.cache.entries.at("A").vec, (std::vector<float>{0.5f, 0.5f}));
      continue;
    }
    // Must be an ASSERT, because the next line dereferences the note.
    ASSERT_TRUE(loaded.note);
    EXPECT_EQ(loaded.note->substr(0, c.note_prefix.size()), c.note_prefix) << *loaded.note;
    // Nothing is kept from a refused file: the result has dim 0 even where the text says 2, and no
    // entries.
    EXPECT_EQ(loaded.cache, EmbeddingCache::fresh(kModelId, 0));
  }
  // The path still holds the text of the last case, the array form, so reading it again must be
  // just as silent.
  const auto big = EmbeddingCache::load_with_note(path, kModelId);
  EXPECT_FALSE(big.note);

  // A missing file: silent; a directory in its place: "could not be read".
  const auto missing = EmbeddingCache::load_with_note(repo.root / "absent.json", kModelId);
  EXPECT_FALSE(missing.note);
  EXPECT_EQ(missing.cache, EmbeddingCache::fresh(kModelId, 0));
  repo.mkdir("dir.json");
  const auto dir = EmbeddingCache::load_with_note(repo.root / "dir.json", kModelId);
  // Only a missing file is silent. A path that exists but cannot be read gets its own note,
  // distinct from the one for bad content.
  ASSERT_TRUE(dir.note);
  EXPECT_EQ(dir.note->rfind("embedding cache could not be read: ", 0), 0u) << *dir.note;
}

TEST(IssueEmbeddingCacheFile, AHashAboveTwoToTheSixtyThirdRoundTrips) {
  morvex_test::TempRepo repo;
  const fs::path path = repo.root / "c.json";
  EmbeddingCache c = EmbeddingCache::fresh(kModelId, 1);
  // This is 2^63 + 1. Taken as a signed number it would turn negative, and a double would round it
  // to 2^63.
  c.entries["A"] = {{1.0f}, 0x8000000000000001ULL};
  c.save(path);
  EXPECT_NE(read(path).find("\"hash\":9223372036854775809"), std::string::npos);
  EXPECT_EQ(EmbeddingCache::load_with_note(path, kModelId).cache.entries.at("A").hash, 0x8000000000000001ULL);
}

TEST(IssueEmbeddingCacheFile, SaveFailuresLeaveTheFileAsItWas) {
  morvex_test::TempRepo repo;
  const fs::path path = repo.root / "c.json";
  EmbeddingCache c = EmbeddingCache::fresh(kModelId, 1);
  c.entries["A"] = {{1.0f}, 1};
  c.save(path);
  const std::string before = read(path);
  EmbeddingCache bad = c;
  // JSON has no number for NaN, so this cache has no valid text; the bytes of the earlier save
  // must remain.
  bad.entries["B"] = {{std::numeric_limits<float>::quiet_NaN()}, 2};
  bad.save(path);
  EXPECT_EQ(read(path), before);
  // A parent that is a file: nothing written, nothing thrown.
  repo.write("file", "x");
  c.save(repo.root / "file" / "c.json");
  EXPECT_EQ(read(repo.root / "file"), "x");
}

TEST(IssueEmbeddingCacheFile, TwoThreadsSavingAtOnceLeaveOneWholeCache) {
  morvex_test::TempRepo repo;
  const fs::path path = repo.root / ".olvet" / "cache" / "issue-embeddings.json";
  // All components are 1.25 for one cache and 2.25 for the other, so a file mixing entries of both
  // equals neither. Both values are exact in binary and survive the trip through text.
  auto make = [](int which) {
    EmbeddingCache c = EmbeddingCache::fresh(kModelId, 64);
    for (int i = 0; i < 200; ++i) {
      c.entries["ISS-" + std::to_string(i)] =
          CachedEmbedding{std::vector<float>(64, static_cast<float>(which) + 0.25f), static_cast<std::uint64_t>(i)};
    }
    return c;
  };
  const EmbeddingCache a = make(1), b = make(2);
  auto saver = [&](const EmbeddingCache& c) {
    for (int i = 0; i < 20; ++i) c.save(path);
  };
  // The caches are built before the threads start and are only read by them; std::cref keeps
  // std::thread from copying them.
  std::thread ta(saver, std::cref(a)), tb(saver, std::cref(b));
  ta.join();
  tb.join();
  // Loaded after both joins, when no save is running. Either thread may have been last, so both
  // results are accepted.
  const auto loaded = EmbeddingCache::load_with_note(path, kModelId);
  EXPECT_FALSE(loaded.note) << *loaded.note;
  EXPECT_TRUE(loaded.cache == a || loaded.cache == b);
}

TEST(IssueEmbeddingCacheUse, PartitionScoreAndSelection) {
  const std::vector<Issue> issues = {issue("ISS-01", "one"), issue("ISS-02", "two"), issue("ISS-03", "three"),
                                     issue("ISS-04", "four")};
  // partition_current and score_cached pair hashes with issues by position, so both lists must
  // keep the same order.
  const auto hashes = issue_hashes(issues);
  EmbeddingCache empty = EmbeddingCache::fresh(kModelId, 0);
  const auto none = empty.partition_current(issues, hashes);
  EXPECT_EQ(none.need, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(none.current.empty());

  EmbeddingCache c = EmbeddingCache::fresh(kModelId, 2);
  c.entries["ISS-01"] = {{1.0f, 0.0f}, hashes[0]};
  c.entries["ISS-02"] = {{0.0f, 0.0f}, hashes[1]};   // all zero: score 0
  c.entries["ISS-03"] = {{1.0f, 1.0f}, hashes[2] + 1};  // stale
  c.entries["ISS-04"] = {{-1.0f, 0.0f, 5.0f}, hashes[3]};  // longer than the query
  // Only the hash decides what is current: ISS-04 counts although it has 3 components in a cache
  // of dim 2. Both lists hold positions in the issue list.
  const auto p = c.partition_current(issues, hashes);
  EXPECT_EQ(p.need, (std::vector<std::size_t>{2}));
  EXPECT_EQ(p.current, (std::vector<std::size_t>{0, 1, 3}));

  const std::vector<float> q = {2.0f, 0.0f};
  // The result follows the order of the positions passed in, not the scores, and leaves out stale
  // position 2: four positions give three scores, of about -0.196, 0 and 1.
  const auto scored = c.score_cached({3, 2, 1, 0}, issues, hashes, q);
  ASSERT_EQ(scored.size(), 3u);
  EXPECT_EQ(scored[0].id, "ISS-04");
  EXPECT_EQ(scored[0].title, "four");
  // Dot over the common prefix (-2), norms over each whole vector (2 and sqrt 26).
  EXPECT_FLOAT_EQ(scored[0].score, -2.0f / (2.0f * std::sqrt(26.0f)));
  EXPECT_EQ(scored[1], (ScoredIssue{"ISS-02", "two", 0.0f}));
  // The query has length 2, so the dot product of 2 must be divided by 2 * 1 to give 1.
  EXPECT_EQ(scored[2], (ScoredIssue{"ISS-01", "one", 1.0f}));
  // An empty vector has norm 0; the answer is 0 and not the NaN of 0 / 0.
  EXPECT_EQ(cosine({}, {1.0f}), 0.0f);

  // ISS-04 and ISS-02 are current and ISS-09 is not among the issues, which leaves ISS-03 with its
  // stale hash.
  const auto selected = select_to_embed(c, issues, {"ISS-04", "ISS-03", "ISS-09", "ISS-02"});
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].position, 2u);
  EXPECT_EQ(selected[0].hash, hashes[2]);
  EXPECT_EQ(selected[0].text, "three\n\n\n\n");
  EXPECT_EQ(select_to_embed(empty, issues, {"ISS-01", "ISS-02"}).size(), 2u);
}

}  // namespace
