/*
 * Finds Go declarations that begin a line with one pattern and reads the visibility from the
 * name's first byte, so an uppercase ASCII letter gives Public and anything else, `_` included,
 * Internal.
 */
#include "tarnwick/src/language/go.hpp"

#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::language::go {

namespace re = base::regex;

namespace {

// `func (s *Server) Run()` fails the first branch at the parenthesis and yields `Run` through
// group 2.
constexpr std::string_view kDecl = R"((?m)^(?:func|type)\s+([A-Za-z_]\w*)|^(?:func\s+\([^)]*\)\s+)([A-Za-z_]\w*))";

}  // namespace

VisibilityMap extract_symbol_visibilities(std::string_view text) {
  static const std::optional<re::Regex> decl = patterns::compile(kDecl);
  if (!decl) return {};
  VisibilityPairs pairs;
  for (const re::Match& m : re::find_all(*decl, text)) {
    std::optional<std::string> name = patterns::group(m, text, 1);
    if (!name) name = patterns::group(m, text, 2);  // a method, after its receiver
    if (!name || name->empty()) continue;
    // The pattern starts every name with an ASCII letter or "_".
    const char first = (*name)[0];
    pairs.emplace_back(std::move(*name), first >= 'A' && first <= 'Z' ? Visibility::Public : Visibility::Internal);
  }
  return build_map(std::move(pairs));
}

}  // namespace tarnwick::language::go
