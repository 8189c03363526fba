// The facts bundle and the export extractor on arbitrary text: the first byte picks a
// grammar's extension (or one without a grammar), the rest is the file. The doc passes
// run beside it, and the source evaluation over the bundle.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/src/doc_concepts.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/exports/extract.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kExts[] = {"rs", "go", "py", "ts", "tsx", "js", "jsx", "mjs", "c",
                                               "h",  "cc", "cpp", "hpp", "swift", "java", ""};
  if (size == 0) return 0;
  const std::string_view ext = kExts[data[0] % (sizeof(kExts) / sizeof(kExts[0]))];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = ext.empty() ? std::string("fuzz") : "fuzz." + std::string(ext);
  const auto facts = tarnwick::facts::Facts::extract_for_ext_uncached(path, text, ext);
  const auto exports = tarnwick::exports::extract::extract_exports(path, text);
  const auto links = tarnwick::doc_linker::link_doc_to_symbols(path, text, facts.functions, facts.types, facts.statics);
  const auto file_doc = tarnwick::doc_linker::extract_file_doc_comment(path, text);
  const auto concepts = tarnwick::doc_concepts::extract_doc_concepts(ext.empty() ? "fuzz.md" : path, text);
  static const tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::rules::built_in_taxonomy();
  const auto badges = taxonomy.evaluate_source(path, text, facts.fingerprint);
  const std::size_t n = facts.functions.size() + exports.size() + links.size() + (file_doc ? 1 : 0) +
                        badges.functions.size() + concepts.terms.size();
  return n > 1u << 30 ? 1 : 0;
}
