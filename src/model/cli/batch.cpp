#include "src/model/cli/batch.hpp"

#include "base/src/unicode.hpp"

namespace olvet::model::cli::batch {

std::vector<std::string> parse_csv(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = base::unicode::trim_view(text.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

}  // namespace olvet::model::cli::batch
