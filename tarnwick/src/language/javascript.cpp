/*
 * Matches a fixed set of patterns against the raw text to label names. Plain declarations go into
 * the map first as Internal, and the names found by the export patterns are then inserted as
 * Public, so the second pass must follow the first. The compiled patterns are built once, on the
 * first call, and shared by later ones; if one of them fails to compile, the result is empty.
 */
#include "tarnwick/src/language/javascript.hpp"

#include <array>
#include <optional>

#include "tarnwick/src/language/patterns.hpp"

namespace tarnwick::language::javascript {

namespace {

namespace re = base::regex;

constexpr std::string_view kExportDecl =
    R"((?m)^\s*export\s+(?:default\s+)?(?:async\s+)?(?:function|class|const|let|var|type|interface|enum)\s+([A-Za-z_$][\w$]*))";
// `export function run` does not match here, since `export` is not among the optional prefixes; it
// reaches the map through kExportDecl.
constexpr std::string_view kDecl =
    R"((?m)^\s*(?:async\s+)?(?:function|class|const|let|var|type|interface|enum)\s+([A-Za-z_$][\w$]*))";
constexpr std::string_view kPropertyExport = R"((?m)^\s*exports\.([A-Za-z_$][\w$]*)\s*=)";
// For `exports.run = start;` this captures `start`, while kPropertyExport captures `run`, so both
// names become Public. A right side such as `make()` is rejected, because only an optional
// semicolon and whitespace may follow the identifier.
constexpr std::string_view kReexportedLocal =
    R"((?m)^\s*exports\.[A-Za-z_$][\w$]*\s*=\s*([A-Za-z_$][\w$]*)\s*;?\s*$)";
constexpr std::string_view kModuleReplacement = R"((?m)^\s*(?:exports\s*=\s*)?module\.exports\s*=\s*([A-Za-z_$][\w$]*))";
constexpr std::string_view kModuleProperty = R"((?m)^\s*module\.exports\.([A-Za-z_$][\w$]*)\s*=)";
constexpr std::string_view kModuleReexportedLocal =
    R"((?m)^\s*module\.exports\.[A-Za-z_$][\w$]*\s*=\s*([A-Za-z_$][\w$]*)\s*;?\s*$)";

struct Patterns {
  std::optional<re::Regex> export_decl, decl, property_export, reexported_local, module_replacement, module_property,
      module_reexported_local;
  bool complete = false;
};

const Patterns& patterns_once() {
  static const Patterns p = [] {
    Patterns out;
    out.export_decl = patterns::compile(kExportDecl);
    out.decl = patterns::compile(kDecl);
    out.property_export = patterns::compile(kPropertyExport);
    out.reexported_local = patterns::compile(kReexportedLocal);
    out.module_replacement = patterns::compile(kModuleReplacement);
    out.module_property = patterns::compile(kModuleProperty);
    out.module_reexported_local = patterns::compile(kModuleReexportedLocal);
    out.complete = out.export_decl && out.decl && out.property_export && out.reexported_local &&
                   out.module_replacement && out.module_property && out.module_reexported_local;
    return out;
  }();
  return p;
}

}  // namespace

VisibilityMap extract_symbol_visibilities(std::string_view text) {
  const Patterns& p = patterns_once();
  if (!p.complete) return {};
  VisibilityPairs declared;
  for (const re::Match& m : re::find_all(*p.decl, text)) {
    if (auto name = patterns::group(m, text, 1)) declared.emplace_back(std::move(*name), Visibility::Internal);
  }
  VisibilityMap map = build_map(std::move(declared));
  // The optionals are dereferenced here without a test, which the `complete` check above makes
  // valid.
  const std::array<const re::Regex*, 6> exporting = {&*p.export_decl,        &*p.property_export,
                                                     &*p.reexported_local,   &*p.module_replacement,
                                                     &*p.module_property,    &*p.module_reexported_local};
  for (const re::Regex* pattern : exporting) {
    for (const re::Match& m : re::find_all(*pattern, text)) {
      if (auto name = patterns::group(m, text, 1)) insert(map, std::move(*name), Visibility::Public);
    }
  }
  return map;
}

}  // namespace tarnwick::language::javascript
