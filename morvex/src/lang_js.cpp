/*
 * Finds the module specifiers in JavaScript and TypeScript text and resolves them to known files.
 * extract_imports first drops type-only statements, then has collect_specifiers gather the quoted
 * names from the other lines, and only after the walk resolves them: those starting with "." or
 * "/" through resolve_relative, the rest through the workspace packages. The specifiers are views
 * into the content, which must stay alive until they are resolved. extract_doc is a separate pass
 * over the same text that ends in collapse_cleaned_doc.
 */
#include "morvex/src/lang_js.hpp"

#include <array>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "morvex/src/lang_js/monorepo.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::lang_js {

namespace {

using base::unicode::trim_view;
using lang_cpp::includes::normalize_rel_path;

// The order is the precedence: with both a.ts and a.js known, "./a" means a.ts.
constexpr std::array<std::string_view, 6> kExtensionless = {"ts", "tsx", "js", "jsx", "mjs", "css"};

// One written extension and the source extensions it may stand for, best first. Unused places at
// the end stay empty, and resolve_relative stops at the first empty one.
struct TypeScriptSources {
  std::string_view written;
  std::array<std::string_view, 4> tried;
};
constexpr std::array<TypeScriptSources, 4> kTypeScriptSources = {{{"js", {"ts", "tsx", "mts", "cts"}},
                                                                  {"cjs", {"cts", "ts", "tsx", ""}},
                                                                  {"mjs", {"mts", "ts", "tsx", ""}},
                                                                  {"jsx", {"tsx", "ts", "jsx", "js"}}}};

// Looks for a quote right after each marker. In `import x from "y"` the "import " marker meets x
// and is passed over, while "from " finds y; `import "y"` is found by "import " itself. On one
// line, results are grouped by marker and not by position.
void collect_specifiers(std::string_view line, std::vector<std::string_view>& out) {
  for (const std::string_view marker : {"from ", "require(", "import(", "import "}) {
    for (std::size_t at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
      const std::string_view rest = trim_view(line.substr(at + marker.size()));
      if (rest.empty() || (rest.front() != '\'' && rest.front() != '"')) continue;
      const std::size_t close = rest.find(rest.front(), 1);
      // An empty specifier is refused here, which lets extract_imports call front() on each one.
      if (close == std::string_view::npos || close == 1) continue;
      const std::string_view specifier = rest.substr(1, close - 1);
      if (specifier.size() >= 5 && specifier.starts_with("node:")) continue;
      out.push_back(specifier);
    }
  }
}

// `import type …` and `export type { … } from …`: erased when TypeScript compiles, so no
// dependency of the running program. Whether such a statement opens on this line, and
// whether it goes on past it (a brace list that this line does not close).
struct TypeOnly {
  bool opens = false;
  bool continues = false;
};
TypeOnly type_only_statement(std::string_view line) {
  for (const std::string_view keyword : {"import type", "export type"}) {
    if (!line.starts_with(keyword)) continue;
    const std::string_view rest = line.substr(keyword.size());
    // The character after the keyword must end it, so `import typeface from "x"` is not taken for
    // type-only.
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '{' && rest.front() != '*')) continue;
    const std::string_view after = trim_view(rest);
    // `import type from './type'` imports a default binding named type.
    if (keyword == "import type" && after.starts_with("from") && after.size() > 4 &&
        (after[4] == ' ' || after[4] == '\'' || after[4] == '"')) {
      continue;
    }
    if (keyword == "export type" && !after.starts_with('{') && !after.starts_with('*')) continue;  // a type alias
    // `import type {` alone goes on to the next lines; `import type { A } from "./a"` ends here.
    return {true, after.starts_with('{') && after.find('}') == std::string_view::npos};
  }
  return {};
}

std::optional<std::string> known_candidate(const std::string& raw, const deps::adapter::KnownFiles& known) {
  std::string candidate = normalize_rel_path(raw);
  if (known.contains(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::string> resolve_relative(std::string_view specifier, std::string_view base,
                                            const deps::adapter::KnownFiles& known) {
  // A bundler's query ("./shader.glsl?raw", "./logo.svg?url", "./w.ts?worker") loads the
  // file as text, a URL or a worker, not as code the importer runs.
  if (specifier.find('?') != std::string_view::npos) return std::nullopt;
  // Without a "#" find gives npos and the whole specifier is kept.
  specifier = specifier.substr(0, specifier.find('#'));
  const std::string joined = specifier.starts_with('/') || base.empty()
                                 ? std::string(specifier)
                                 : std::string(base) + "/" + std::string(specifier);
  const std::string ext = tarnwick::semantic_language::extension_of(joined);
  if (ext.empty()) {
    // All six file forms are tried before any index file, so a.css wins over a/index.ts.
    for (const char* form : {".", "/index."}) {
      for (const std::string_view e : kExtensionless) {
        if (auto hit = known_candidate(joined + form + std::string(e), known)) return hit;
      }
    }
    return std::nullopt;
  }
  const std::string exact = normalize_rel_path(joined);
  if (known.contains(exact)) return exact;
  for (const TypeScriptSources& row : kTypeScriptSources) {
    if (row.written != ext) continue;
    // The stem keeps its dot: from "src", "./util.js" becomes "src/util.js", its stem is
    // "src/util.", and "src/util.ts" is tried first.
    const std::string stem = exact.substr(0, exact.size() - ext.size());
    for (const std::string_view alternative : row.tried) {
      if (alternative.empty()) break;
      std::string candidate = stem + std::string(alternative);
      if (known.contains(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known,
                                       const std::vector<std::string>& package_roots) {
  const std::size_t slash = file_path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? std::string_view{} : file_path.substr(0, slash);
  std::vector<std::string_view> specifiers;
  bool in_type_only = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = trim_view(raw);
    if (in_type_only) {
      // The line with the closing brace belongs to the statement too, so its `from` is skipped
      // with it.
      in_type_only = line.find('}') == std::string_view::npos;
      continue;
    }
    if (const TypeOnly type_only = type_only_statement(line); type_only.opens) {
      in_type_only = type_only.continues;
      continue;
    }
    collect_specifiers(line, specifiers);
  }
  deps::adapter::Imports out;
  for (const std::string_view specifier : specifiers) {
    std::optional<std::string> target = specifier.front() == '.' || specifier.front() == '/'
                                            ? resolve_relative(specifier, base, known)
                                            : monorepo::resolve_bare(specifier, known, package_roots);
    if (target) out.emplace_back(std::move(*target), types::DepKind::Import);
  }
  return out;
}

// Scans the known files for package roots on each call; with many importers to map, compute the
// roots once and use the other overload.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known) {
  return extract_imports(content, file_path, known, monorepo::collect_package_roots(known));
}

std::optional<std::string> collapse_cleaned_doc(const std::vector<std::string>& lines) {
  std::string text = doc_extractor::collapse_doc_lines(lines);
  // A text of a lone "." holds no words, so it counts as no description.
  if (trim_view(text) == ".") return std::nullopt;
  return text;
}

std::optional<std::string> extract_doc(std::string_view content) {
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(content);
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = trim_view(lines[i]);
    if (line.empty() || line.starts_with("//")) continue;
    if (line.size() == 1) return std::nullopt;
    if (line.starts_with("/**")) break;
    if (!line.starts_with("/*")) return std::nullopt;
    // An ordinary block comment (a licence) is passed over.
    while (i < lines.size() && lines[i].find("*/") == std::string_view::npos) ++i;
  }
  // An ordinary comment that never closes leaves i one past the size after the loop's own step, so
  // the test is >= and not ==.
  if (i >= lines.size()) return std::nullopt;
  std::vector<std::string_view> block;
  const std::string_view rest = trim_view(lines[i]).substr(3);
  if (const std::size_t close = rest.find("*/"); close != std::string_view::npos) {
    block.push_back(rest.substr(0, close));
  } else {
    block.push_back(rest);
    for (++i; i < lines.size(); ++i) {
      const std::string_view line = trim_view(lines[i]);
      if (const std::size_t close = line.find("*/"); close != std::string_view::npos) {
        block.push_back(line.substr(0, close));
        break;
      }
      block.push_back(line);
    }
  }
  std::vector<std::string> kept;
  for (const std::string_view raw : block) {
    std::string_view line = trim_view(raw);
    if (line.starts_with('*')) line.remove_prefix(1);
    line = trim_view(line);
    // Tag lines such as "@param" are dropped, but text that runs on below one is kept.
    if (!line.empty() && !line.starts_with('@')) kept.emplace_back(line);
  }
  return collapse_cleaned_doc(kept);
}

}  // namespace morvex::lang_js
