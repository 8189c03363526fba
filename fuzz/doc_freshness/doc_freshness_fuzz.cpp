// Builds a file's doc history from a source text, a blame text and a log text (split at
// 0xFF bytes, which UTF-8 never holds; the first byte picks the extension), without
// git, then judges every symbol the extractors find under each of the eight index kinds.
// Nothing may crash, every verdict is one of the three, an unavailable one has its
// reason, and every proven doc span lies inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/unicode.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace {

namespace ds = morvex::commands::doc_staleness;
namespace idx = morvex::index;

void check(bool ok) {
  if (!ok) std::abort();
}

// The next part up to a 0xFF byte (or the end); the part is taken off `rest`.
std::string_view take_part(std::string_view& rest) {
  const std::size_t cut = rest.find('\xff');
  const std::string_view part = rest.substr(0, cut);
  rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kExtensions[] = {"rs", "go", "swift", "cpp", "h",  "js",
                                                     "ts", "tsx", "mjs",  "py",  "cjs", "jsx"};
  const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string source = base::unicode::to_valid_utf8(take_part(rest));
  const std::string_view blame = take_part(rest);
  const std::string_view log = take_part(rest);
  const std::string path = "/fuzz/src/file." + std::string(extension);

  const ds::FileDocHistory history = ds::FileDocHistory::from_texts(path, source, blame, log);
  for (const auto& commit : history.line_commits) check(commit.size() == 40);
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  for (const auto& doc : history.docs) {
    const auto end = ds::documentation_span_end(ext, history.lines, doc.line);
    if (end) check(doc.line >= 1 && doc.line <= *end && *end <= history.lines.size());
  }

  auto symbols = morvex::commands::generate_cmd::extract_file_symbols(
      path, "src/file." + std::string(extension), morvex::generator::extract_file_facts(path, source, {}));
  for (idx::SymbolEntry& symbol : symbols) {
    for (std::uint8_t k = 0; k < 8; ++k) {
      symbol.kind = static_cast<idx::SymbolKind>(k);
      const ds::DocFreshness verdict = history.assess(symbol);
      if (const auto* u = std::get_if<ds::DocFreshness::Unavailable>(&verdict.value)) check(!u->reason.empty());
    }
  }
  return 0;
}
