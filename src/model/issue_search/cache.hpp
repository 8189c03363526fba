#pragma once
// The per-repository embedding cache `.olvet/cache/issue-embeddings.json`: one vector
// per issue, tagged with the content hash of the text it was computed from, so that a
// vector counts only while its issue's text is unchanged. A derived file: anything
// wrong with it reads as an empty cache with a note, and saving never reports.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"
#include "src/model/issue_search/embed.hpp"
#include "src/model/model_types.hpp"

namespace olvet::model::issue_search {

// One hit of an issue search.
struct ScoredIssue {
  std::string id;
  std::string title;
  float score = 0.0f;

  friend bool operator==(const ScoredIssue&, const ScoredIssue&) = default;
};

}  // namespace olvet::model::issue_search

namespace olvet::model::issue_search::cache {

// The model whose vectors the cache holds.
inline constexpr std::string_view kModelId = embed::kModelId;

struct CachedEmbedding {
  std::vector<float> vec;
  std::uint64_t hash = 0;

  friend bool operator==(const CachedEmbedding&, const CachedEmbedding&) = default;
};

struct LoadedCache;

struct EmbeddingCache {
  std::string model_id;
  std::uint64_t dim = 0;
  std::unordered_map<std::string, CachedEmbedding> entries;

  static EmbeddingCache fresh(std::string_view model_id, std::uint64_t dim);
  // Never fails: a missing file is an empty cache without a note; an unreadable or
  // unparsable file, or one of another model, an empty cache with the note saying why.
  static LoadedCache load_with_note(const std::filesystem::path& path, std::string_view model_id);
  // Replaces the file through a temporary beside it; every failure is ignored. Saves of
  // one process are serialised, since they share the temporary's name.
  void save(const std::filesystem::path& path) const;

  struct Partition {
    std::vector<std::size_t> need;     // positions without a current entry
    std::vector<std::size_t> current;  // positions with one
  };
  Partition partition_current(const std::vector<model_types::Issue>& issues,
                              const std::vector<std::uint64_t>& hashes) const;
  // Cosine scores of the positions whose issue has a current entry, in position order.
  std::vector<ScoredIssue> score_cached(const std::vector<std::size_t>& positions,
                                        const std::vector<model_types::Issue>& issues,
                                        const std::vector<std::uint64_t>& hashes, const std::vector<float>& query) const;

  friend bool operator==(const EmbeddingCache&, const EmbeddingCache&) = default;
};

struct LoadedCache {
  EmbeddingCache cache;
  std::optional<std::string> note;
};

// One issue that needs an embedding: its position in the issue list, hash and text.
struct ToEmbed {
  std::size_t position = 0;
  std::uint64_t hash = 0;
  std::string text;
};

// The canonical workspace root's `.olvet/cache/issue-embeddings.json`.
std::filesystem::path cache_path(const std::filesystem::path& root);

// Title, description, resolution, retire reason and superseded-by, joined by line feeds.
std::string content_text(const model_types::Issue& issue);
std::uint64_t content_hash(std::string_view text);
std::vector<std::uint64_t> issue_hashes(const std::vector<model_types::Issue>& issues);

// The requested issues, in issue order, whose entry is missing or of another hash.
std::vector<ToEmbed> select_to_embed(const EmbeddingCache& cache, const std::vector<model_types::Issue>& issues,
                                     const std::vector<std::string>& ids);

// Cosine similarity in 32-bit floats: the dot product over the common prefix, each
// norm over its whole vector, 0 when either norm is 0.
float cosine(const std::vector<float>& a, const std::vector<float>& b);

// The cache file's exact bytes; nothing when a component is not finite.
std::optional<std::string> serialise(const EmbeddingCache& cache);
// Parses the file's text; the error is the parser's message with its position.
base::Result<EmbeddingCache> parse(std::string_view text);

// SipHash with the given rounds and key over the bytes (the content hash is 1-3 under
// zero keys); exposed for the published test vectors.
std::uint64_t siphash(std::string_view bytes, const std::array<std::uint8_t, 16>& key, int c_rounds, int d_rounds);

}  // namespace olvet::model::issue_search::cache
