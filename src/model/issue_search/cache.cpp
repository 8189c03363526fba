/*
 * Keeps the issue embeddings in one JSON file, each entry under its issue's id with the hash of
 * the text it was made from. An entry counts only while that hash equals the one of the issue's
 * present text, so an edit makes it outdated without anything being deleted. A search loads the
 * file, partitions the issues by that test and scores the current ones; `select_to_embed` applies
 * the same test to pick the texts still to be embedded. Reading goes through the record
 * descriptions and writing through a serialiser made by hand, so the field names of the two must
 * agree.
 */
#include "src/model/issue_search/cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::issue_search::cache {

namespace fs = std::filesystem;
namespace reader = base::json::reader;
namespace codec = base::json::codec;

}  // namespace olvet::model::issue_search::cache

namespace base::json::codec {

using olvet::model::issue_search::cache::CachedEmbedding;
using olvet::model::issue_search::cache::EmbeddingCache;

// The names here are the ones `serialise` writes; changed on one side only, saved caches would no
// longer read back. The description is allocated once and never destroyed, so it can still be used
// while the process ends.
template <>
struct RecordSpec<CachedEmbedding> {
  static const StructDesc& desc() {
    using namespace shorthand;
    static const StructDesc& d = *new StructDesc("CachedEmbedding", {
                                                     field<&CachedEmbedding::hash>("hash", E, E, N),
                                                     field<&CachedEmbedding::vec>("vec", E, E, N),
                                                 });
    return d;
  }
};

// Both specialisations must be declared before the first use of the codec with these types, hence
// their place ahead of `parse` and `load_with_note`.
template <>
struct RecordSpec<EmbeddingCache> {
  static const StructDesc& desc() {
    using namespace shorthand;
    static const StructDesc& d = *new StructDesc("EmbeddingCache", {
                                                    field<&EmbeddingCache::model_id>("model_id", E, E, N),
                                                    field<&EmbeddingCache::dim>("dim", E, E, N),
                                                    field<&EmbeddingCache::entries>("entries", E, E, N),
                                                });
    return d;
  }
};

}  // namespace base::json::codec

namespace olvet::model::issue_search::cache {

namespace {

// Saves of one process share the temporary's name, so they take turns.
std::mutex g_save_mutex;

// Owns the fetched algorithm and its context. Either pointer stays null when OpenSSL cannot
// provide it, and the free functions accept null.
struct MacContext {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
  MacContext() {
    mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
    if (mac != nullptr) ctx = EVP_MAC_CTX_new(mac);
  }
  ~MacContext() {
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
  }
  // A copy would free the same two pointers a second time.
  MacContext(const MacContext&) = delete;
  MacContext& operator=(const MacContext&) = delete;
};

// Gives the shortest text that reads back as the same float, whatever the locale: 0.1f becomes
// "0.1", not the digits of its nearest double.
void append_float(std::string& out, float f) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, f);
  out.append(buf, res.ptr);
}

// The largest 64-bit value has 20 digits, so the buffer cannot run out.
void append_u64(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, const std::array<std::uint8_t, 16>& key, int c_rounds, int d_rounds) {
  // One prepared context per thread: fetching the algorithm costs far more than a hash.
  thread_local MacContext mac;
  if (mac.ctx == nullptr) return 0;
  // The parameters below hold addresses, not values, so these need to be variables that live until
  // the context is initialised.
  unsigned int c = static_cast<unsigned int>(c_rounds);
  unsigned int d = static_cast<unsigned int>(d_rounds);
  std::size_t size = 8;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint("c-rounds", &c),
      OSSL_PARAM_construct_uint("d-rounds", &d),
      OSSL_PARAM_construct_end(),
  };
  unsigned char out[8] = {};
  std::size_t out_len = 0;
  // Initialising sets the key and rounds anew, so nothing of the thread's previous hash carries
  // over into this one.
  if (EVP_MAC_init(mac.ctx, key.data(), key.size(), params) != 1 ||
      EVP_MAC_update(mac.ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      EVP_MAC_final(mac.ctx, out, &out_len, sizeof out) != 1 || out_len != 8) {
    return 0;
  }
  // The first byte is the lowest, whatever the machine's byte order: 01 02 followed by zeros gives
  // 0x0201, which is 513.
  std::uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | out[i];
  return h;
}

fs::path cache_path(const fs::path& root) {
  return git_remote::runtime::canonical_workspace_root(root) / ".olvet" / "cache" / "issue-embeddings.json";
}

// This text is both what is embedded and what is hashed, so a change to the fields, their order or
// the separators makes the stored entries outdated. Empty fields keep their newline: an issue with
// only the title "A" gives "A" and four newlines.
std::string content_text(const model_types::Issue& issue) {
  std::string text;
  const std::string& superseded = issue.superseded_by ? *issue.superseded_by : std::string();
  text.reserve(issue.title.size() + issue.description.size() + issue.resolution.size() + issue.retire_reason.size() +
               superseded.size() + 4);
  text += issue.title;
  text += '\n';
  text += issue.description;
  text += '\n';
  text += issue.resolution;
  text += '\n';
  text += issue.retire_reason;
  text += '\n';
  text += superseded;
  return text;
}

// The rounds and the marker are part of what the stored hashes mean; with other ones the entries
// on disk would stop matching and their issues would be embedded again.
std::uint64_t content_hash(std::string_view text) {
  static constexpr std::array<std::uint8_t, 16> kZeroKey{};
  // The marker byte is part of the message; built without a second copy of the text.
  thread_local std::string buffer;
  buffer.assign(text);
  buffer.push_back('\xff');
  return siphash(buffer, kZeroKey, 1, 3);
}

// The hash at a position belongs to the issue at the same position; the partition and the scoring
// rely on that.
std::vector<std::uint64_t> issue_hashes(const std::vector<model_types::Issue>& issues) {
  std::vector<std::uint64_t> out;
  out.reserve(issues.size());
  for (const auto& issue : issues) out.push_back(content_hash(content_text(issue)));
  return out;
}

EmbeddingCache EmbeddingCache::fresh(std::string_view model_id, std::uint64_t dim) {
  EmbeddingCache c;
  c.model_id = std::string(model_id);
  c.dim = dim;
  return c;
}

// Takes the text as it is, without the model check that `load_with_note` makes.
base::Result<EmbeddingCache> parse(std::string_view text) {
  return codec::from_json<EmbeddingCache>(text);
}

// Gives a usable cache whatever happens: a file that cannot be read, parsed or matched to the
// model is replaced by an empty cache and a note saying why. A file not there yet is the normal
// first run and gives no note.
LoadedCache EmbeddingCache::load_with_note(const fs::path& path, std::string_view model_id) {
  std::error_code ec;
  // Links are not followed, so one whose target is gone is not mistaken for a missing file; it
  // goes on to the read below.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {fresh(model_id, 0), std::nullopt};
  auto text = reader::load_file(path);
  if (!text.ok()) {
    return {fresh(model_id, 0), fmt::format("embedding cache could not be read: {}", text.message())};
  }
  auto parsed = codec::from_json<EmbeddingCache>(*text);
  if (!parsed.ok()) {
    return {fresh(model_id, 0), fmt::format("embedding cache is unreadable: {}", parsed.message())};
  }
  // Vectors of two models cannot be compared even when their lengths agree, so the whole cache is
  // given up.
  if (parsed->model_id != model_id) {
    return {fresh(model_id, 0),
            fmt::format("embedding cache model mismatch: cache has {}, expected {}", parsed->model_id, model_id)};
  }
  return {std::move(*parsed), std::nullopt};
}

std::optional<std::string> serialise(const EmbeddingCache& cache) {
  std::string out;
  std::size_t floats = 0;
  std::size_t names = 0;
  // An entry needs at most 42 characters besides its id and components: 20 for the hash and 22 for
  // names, quotes and brackets, within the 48 reserved. 100 entries of 10 components reserve 4800
  // and 16000. An id that needs escaping may take more; the string then grows.
  for (const auto& [id, e] : cache.entries) {
    floats += e.vec.size();
    names += id.size();
  }
  // Room for the longest component text ("-1.2345678e-38" and a comma), so that the
  // text of tens of megabytes is never copied to grow; untouched room costs nothing.
  out.reserve(64 + cache.model_id.size() + names + cache.entries.size() * 48 + floats * 16);
  out += "{\"model_id\":";
  base::json::writer::append_string(out, cache.model_id);
  out += ",\"dim\":";
  append_u64(out, cache.dim);
  out += ",\"entries\":{";
  bool first = true;
  for (const auto& [id, e] : cache.entries) {
    if (!first) out += ',';
    first = false;
    base::json::writer::append_string(out, id);
    out += ":{\"hash\":";
    append_u64(out, e.hash);
    out += ",\"vec\":[";
    for (std::size_t i = 0; i < e.vec.size(); ++i) {
      // JSON has no text for NaN or the infinities.
      if (!std::isfinite(e.vec[i])) return std::nullopt;
      if (i != 0) out += ',';
      append_float(out, e.vec[i]);
    }
    out += "]}";
  }
  out += "}}";
  return out;
}

void EmbeddingCache::save(const fs::path& path) const {
  std::lock_guard lock(g_save_mutex);
  std::error_code ec;
  const fs::path dir = path.parent_path();
  if (!dir.empty()) fs::create_directories(dir, ec);
  // Nothing here reads or writes these two files; they are cleared away when present, and a
  // failure to do so does not stop the save.
  fs::remove(dir / "issue-embeddings.lock", ec);
  fs::remove(dir / "issue-embeddings.status", ec);
  const auto bytes = serialise(*this);
  // One component that is not finite gives up the whole save, and the file already on disk stays
  // as it was.
  if (!bytes) return;
  // A cache made again at will: not flushed, and a failed save only costs a rebuild.
  (void)base::atomic_file::write_file_atomic(path, *bytes,
                                             {.new_file_mode = 0666, .owner_only = false, .flush = false});
}

// Puts each position in exactly one of the two lists, both ascending. An issue with no entry, with
// no hash at its position or with a text changed since it was embedded goes to `need`.
EmbeddingCache::Partition EmbeddingCache::partition_current(const std::vector<model_types::Issue>& issues,
                                                            const std::vector<std::uint64_t>& hashes) const {
  Partition p;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    const auto found = entries.empty() ? entries.end() : entries.find(issues[i].id);
    const bool current = found != entries.end() && i < hashes.size() && found->second.hash == hashes[i];
    (current ? p.current : p.need).push_back(i);
  }
  return p;
}

namespace {

float sum_of_squares(const std::vector<float>& v) {
  float s = 0.0f;
  for (float x : v) s += x * x;
  return s;
}

// The cosine given the first vector's sum of squares: the dot product and the second
// vector's sum of squares in one pass, each still summed in component order.
float cosine_given(const std::vector<float>& a, float aa, const std::vector<float>& b) {
  // The shorter vector counts as if filled up with zeros: {1} and {1, 1} have the dot product 1
  // and the sums 1 and 2, so the result is about 0.71.
  const std::size_t common = std::min(a.size(), b.size());
  float dot = 0.0f;
  float bb = 0.0f;
  std::size_t i = 0;
  for (; i < common; ++i) {
    dot += a[i] * b[i];
    bb += b[i] * b[i];
  }
  for (; i < b.size(); ++i) bb += b[i] * b[i];
  // An empty or all-zero vector has no direction; it scores 0 instead of the NaN that the division
  // would give.
  if (aa == 0.0f || bb == 0.0f) return 0.0f;
  return dot / (std::sqrt(aa) * std::sqrt(bb));
}

}  // namespace

float cosine(const std::vector<float>& a, const std::vector<float>& b) { return cosine_given(a, sum_of_squares(a), b); }

// Expects the positions that `partition_current` found current and the same hashes, but checks
// both again: a position out of range or an outdated entry is left out, so there may be fewer
// results than positions. They come in the order of the positions, not sorted by score.
std::vector<ScoredIssue> EmbeddingCache::score_cached(const std::vector<std::size_t>& positions,
                                                      const std::vector<model_types::Issue>& issues,
                                                      const std::vector<std::uint64_t>& hashes,
                                                      const std::vector<float>& query) const {
  std::vector<ScoredIssue> out;
  out.reserve(positions.size());
  const float qq = sum_of_squares(query);  // the same for every issue
  for (std::size_t i : positions) {
    if (i >= issues.size() || i >= hashes.size()) continue;
    const auto found = entries.find(issues[i].id);
    if (found == entries.end() || found->second.hash != hashes[i]) continue;
    out.push_back(ScoredIssue{issues[i].id, issues[i].title, cosine_given(query, qq, found->second.vec)});
  }
  return out;
}

// Gives the wanted issues in project order, each with its position, hash and text. Ids that match
// no issue are ignored, and repeating an id adds nothing.
std::vector<ToEmbed> select_to_embed(const EmbeddingCache& cache, const std::vector<model_types::Issue>& issues,
                                     const std::vector<std::string>& ids) {
  const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
  std::vector<ToEmbed> out;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    if (!wanted.contains(issues[i].id)) continue;
    std::string text = content_text(issues[i]);
    // Hashed from the very text handed on, so a vector stored with this hash belongs to that text
    // even when the issue is edited meanwhile.
    const std::uint64_t hash = content_hash(text);
    const auto found = cache.entries.find(issues[i].id);
    // An id queued again after its issue was embedded costs only this comparison.
    if (found != cache.entries.end() && found->second.hash == hash) continue;
    out.push_back(ToEmbed{i, hash, std::move(text)});
  }
  return out;
}

}  // namespace olvet::model::issue_search::cache
