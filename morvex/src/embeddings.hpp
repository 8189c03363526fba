#pragma once
// Sentence embeddings of the code map: the store file `embeddings.bin` of the index
// directory, and the Python embedding script that computes vectors (texts as JSON on its
// standard input, vectors as JSON on its standard output). Every failure is a "! "
// warning on standard error and leaves the caller without embeddings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.hpp"

namespace morvex::embeddings {

// The model-hub repository and revision the script downloads; a store is accepted only
// with exactly this identifier.
inline constexpr std::string_view kModelId = "Qdrant/all-MiniLM-L6-v2-onnx@5f1b8cd78bc4fb444dd171e59b18f3a3af89a079";
inline constexpr std::string_view kStoreFile = "embeddings.bin";

struct EmbeddingEntry {
  std::string path;
  std::vector<float> vector;
  friend bool operator==(const EmbeddingEntry&, const EmbeddingEntry&) = default;
};

struct EmbeddingStore {
  std::vector<EmbeddingEntry> entries;

  // The store of `index_dir`; empty for a missing, unreadable, foreign or damaged file
  // (never a part of one), without a message.
  static EmbeddingStore load(const std::filesystem::path& index_dir);
  // The same from the file's bytes; reserves no more than the bytes can hold.
  static EmbeddingStore from_bytes(std::string_view bytes);
  // The file's bytes; "embedding store field too large" when a count does not fit 32 bits.
  base::Result<std::string> to_bytes() const;
  // Replaces `index_dir`/embeddings.bin atomically.
  base::Status save(const std::filesystem::path& index_dir) const;
  // Path to vector; a later entry of a path wins.
  std::map<std::string, std::vector<float>> into_map() &&;

  friend bool operator==(const EmbeddingStore&, const EmbeddingStore&) = default;
};

// A u32 length and that many bytes of UTF-8 at `cursor`, which moves past them; none when
// the bytes are too few or not UTF-8.
std::optional<std::string> read_str(std::string_view bytes, std::size_t& cursor);

// How long one run of the script may take: a query, and a batch of a generation.
inline constexpr std::chrono::seconds kQueryLimit{60};
inline constexpr std::chrono::seconds kBatchLimit{15 * 60};

// The vectors of the script's answer: one per element of its "embeddings" array (the
// numbers of an array element, an empty vector for another element); none when the
// answer is not an object with such an array.
std::optional<std::vector<std::vector<float>>> parse_vectors(std::string_view json_text);

// The text of embed.py (compiled in from morvex/src/embed.py).
std::string_view embed_script();

// Writes embed.py (mode 0600, in a 0700 directory) under the per-user cache directory
// and runs it with the `python3` of the absolute PATH entries; the vectors in answer
// order, or none after a warning.
std::optional<std::vector<std::vector<float>>> run_embed_script(const std::vector<std::string>& texts,
                                                                std::chrono::seconds limit = kBatchLimit);

// The last vector of the script's answer to one text.
std::optional<std::vector<float>> embed_query(const std::string& text);

// The pairs with a non-empty text, embedded in one run and paired with the answer in
// order as far as both reach; none when no text is left or the script fails.
std::optional<std::vector<EmbeddingEntry>> embed_rows(const std::vector<std::pair<std::string, std::string>>& rows);

// Embeds the rows and saves the store; the number of entries built (0, the file left
// as it was, when there is no text or the script fails). `save_failed`, when given, is
// set when the store could not be written.
std::size_t build_and_save(const std::filesystem::path& index_dir,
                           const std::vector<std::pair<std::string, std::string>>& rows,
                           bool* save_failed = nullptr);

}  // namespace morvex::embeddings
