#include "src/model/issue_search/embed.hpp"

namespace olvet::model::issue_search::embed {

base::Result<EmbeddingBackend> EmbeddingBackend::load() {
  return base::error("init failed: the embedding backend is not built yet");
}

base::Result<std::vector<std::vector<float>>> EmbeddingBackend::embed(
    const std::vector<std::string>& texts) const {
  if (texts.empty()) return std::vector<std::vector<float>>{};
  return base::error("model forward: the embedding backend is not built yet");
}

std::size_t EmbeddingBackend::dim() const { return 0; }

}  // namespace olvet::model::issue_search::embed
