// Arbitrary bytes as an embeddings.bin and as the embedding script's answer. A store
// loads whole or empty, never in part; its memory stays bounded by the input (the
// sanitizer's allocation limit catches a count that reserves beyond it); and what loads
// saves to bytes that load back and save the same. The answer's vectors parse without a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "morvex/src/embeddings.hpp"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace emb = morvex::embeddings;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const emb::EmbeddingStore store = emb::EmbeddingStore::from_bytes(bytes);
  std::size_t held = 0;
  for (const auto& e : store.entries) held += 8 + e.path.size() + 4 * e.vector.size();
  if (held > size) finding("a store larger than its file");
  auto saved = store.to_bytes();
  if (!saved) finding("a loaded store does not save");
  // Compared as bytes: a vector may hold a NaN, which equals nothing, not even itself.
  const emb::EmbeddingStore reloaded = emb::EmbeddingStore::from_bytes(*saved);
  const auto resaved = reloaded.to_bytes();
  if (reloaded.entries.size() != store.entries.size() || !resaved || *resaved != *saved) {
    finding("load(save(store)) differs");
  }
  if (!store.entries.empty() && !bytes.starts_with(std::string_view(*saved).substr(0, 89))) {
    finding("a store loaded without its header");
  }
  (void)emb::parse_vectors(bytes);
  return 0;
}
