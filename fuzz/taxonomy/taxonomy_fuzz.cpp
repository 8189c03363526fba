// Feeds arbitrary bytes to the reader of the project taxonomy file; what reads is merged
// over the built-in rules and evaluated on a fingerprint made of the same bytes. Nothing
// may crash, hang or grow without bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/src/taxonomy/project_file.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace tx = tarnwick::taxonomy;
  base::Result<tx::ProjectTaxonomyFile> file = tx::parse_project_taxonomy(text);
  if (!file) return 0;
  tx::rules::Taxonomy taxonomy = tx::rules::built_in_taxonomy();
  tx::rules::merge_project_rules(taxonomy, std::move(file).value());
  tarnwick::harvester::SemanticFingerprint fp;
  const std::string all(text);
  fp.exports = fp.param_types = fp.annotations = fp.strings = fp.imports = {all};
  (void)tx::rules::evaluate(taxonomy, fp);
  return 0;
}
