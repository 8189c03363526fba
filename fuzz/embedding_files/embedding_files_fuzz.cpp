// Arbitrary bytes as the three model files and a text: the input is split at lines
// "----" into a weights file, "config.json", "tokenizer.json" and a text. Each reader
// must refuse what it cannot use with a message, never read out of bounds or size an
// allocation by the file alone; whatever builds is run on the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/issue_search/embed_bert.hpp"
#include "src/model/issue_search/embed_safetensors.hpp"
#include "src/model/issue_search/embed_tokenizer.hpp"

namespace {

namespace bert = olvet::model::issue_search::embed_bert;
namespace st = olvet::model::issue_search::embed_safetensors;
namespace tok = olvet::model::issue_search::embed_tokenizer;

std::vector<std::string_view> split(std::string_view in) {
  std::vector<std::string_view> parts;
  constexpr std::string_view sep = "\n----\n";
  while (parts.size() < 3) {
    const auto at = in.find(sep);
    if (at == std::string_view::npos) break;
    parts.push_back(in.substr(0, at));
    in.remove_prefix(at + sep.size());
  }
  parts.push_back(in);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The whole input through each reader alone.
  (void)st::parse_header(in);
  (void)bert::parse_config(in);
  if (auto t = tok::parse_tokenizer(in)) (void)tok::encode(*t, in, 256);

  const auto parts = split(in);
  if (parts.size() < 4) return 0;
  auto header = st::parse_header(parts[0]);
  auto config = bert::parse_config(parts[1]);
  auto tokenizer = tok::parse_tokenizer(parts[2]);
  if (!tokenizer) return 0;
  const std::size_t max_tokens = 256;
  auto ids = tok::encode(*tokenizer, parts[3], max_tokens);
  if (!header || !config) return 0;
  auto model = bert::build_model(*config, st::from_bytes(std::string(parts[0]), std::move(*header)));
  if (!model) return 0;
  if (ids.empty() || tokenizer->max_id() >= config->vocab_size) return 0;
  // The program refuses models with fewer positions than a text may have tokens.
  if (ids.size() > config->max_position_embeddings) ids.resize(config->max_position_embeddings);
  auto out = bert::embed_pooled(*model, {ids, {ids.front()}});
  if (out.size() != 2 || out[0].size() != config->hidden_size) std::abort();
  return 0;
}
