// The dependency adapters, the fallback scanner and the doc extractors on arbitrary
// text. The first byte picks the file's path; then come the known paths (lines
// beginning "@"), the crate names (lines beginning "!", the first one also the Go
// module path), and the rest is the file's text. Every target must be a known path,
// and the Rust candidates sorted and unique.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"
#include "morvex/src/deps/fallback.hpp"
#include "morvex/src/deps/rust_deps.hpp"
#include "morvex/src/doc_filter.hpp"
#include "morvex/src/exports.hpp"
#include "morvex/src/exports/go.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "morvex/src/lang_go.hpp"
#include "morvex/src/lang_html.hpp"
#include "morvex/src/lang_js.hpp"
#include "morvex/src/lang_js/monorepo.hpp"
#include "morvex/src/lang_python.hpp"
#include "morvex/src/lang_rust.hpp"
#include "tarnwick/src/exports/extract.hpp"

namespace {

using morvex::deps::adapter::Imports;
using morvex::deps::adapter::KnownFiles;

// Stops at the first import whose target is not in `known`. The kind beside it is not judged, and
// an empty result passes.
void require_known(const Imports& imports, const KnownFiles& known) {
  for (const auto& [target, kind] : imports) {
    if (!known.contains(target)) std::abort();
  }
}

// The overload for resolvers that give at most one target. No target at all is a legal answer, so
// only a present one is looked up.
void require_known(const std::optional<std::string>& target, const KnownFiles& known) {
  if (target && !known.contains(*target)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is taken modulo the number of entries, so adding, removing or moving an entry
  // changes the path that a saved input selects. With these 18 entries a byte of 20 gives index 2,
  // "build.rs".
  static constexpr std::string_view kPaths[] = {
      "src/lib.rs",     "crates/app/src/m.rs", "build.rs",        "pkg/a/b.py",   "m.py",        "web/src/x.ts",
      "packages/ui/i.tsx", "a.mjs",           "docs/index.html", "index.htm",    "cmd/x/main.go", "x_test.go",
      "base/src/a.cpp", "inc/a.h",            "a.hpp",           "/abs/x.rs",    "../up.py",    "",
  };
  // Without this, data[0] would be read out of bounds and `size - 1` would wrap to a huge length.
  if (size == 0) return 0;
  const std::string_view path = kPaths[data[0] % (sizeof(kPaths) / sizeof(kPaths[0]))];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> known_paths;
  std::vector<std::string> crates;
  // Takes one marked line per round and stops at the first line that begins otherwise, or at the
  // end. After the path byte, "@a.py\n!foo\nimport a" leaves the known path "a.py", the crate
  // "foo" and the text "import a". A file text that itself begins with "@" therefore loses those
  // lines to the known paths.
  while (!rest.empty() && (rest.front() == '@' || rest.front() == '!')) {
    const std::size_t nl = rest.find('\n');
    // The marker sits at index 0, so `nl` is at least 1 and `nl - 1` cannot wrap. For "@a.py\n"
    // the line feed is at 5, and the four characters after the marker are kept. A bare marker adds
    // an empty entry.
    const std::string_view line = rest.substr(1, nl == std::string_view::npos ? std::string_view::npos : nl - 1);
    (rest.front() == '@' ? known_paths : crates).emplace_back(line);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  const std::string_view text = rest;
  const KnownFiles known(known_paths);
  // No "!" line means no module, while a bare "!" gives a module that is present but empty. The Go
  // calls below meet both cases.
  const std::optional<std::string> module = crates.empty() ? std::nullopt : std::optional<std::string>(crates[0]);

  // Every adapter gets the same text whatever extension the path has, so each also meets text in
  // other languages.
  require_known(morvex::lang_python::extract_imports(text, path, known), known);
  require_known(morvex::lang_js::extract_imports(text, path, known), known);
  require_known(morvex::lang_go::extract_imports(text, module, known), known);
  require_known(morvex::lang_cpp::includes::extract_imports(text, path, known), known);
  require_known(morvex::lang_html::extract_imports(text, path, known), known);
  require_known(morvex::deps::fallback::extract_imports(text, known), known);

  const Imports rust = morvex::deps::rust_deps::extract_rust_imports(text, path, crates);
  // Strictly rising neighbours prove both promises at once, since two equal targets would fail the
  // comparison. These targets are not held against `known`, which the extractor is never given.
  for (std::size_t i = 1; i < rust.size(); ++i) {
    if (!(rust[i - 1].first < rust[i].first)) std::abort();
  }

  // The first line of the text also serves as a specifier, an include and a path.
  const std::string_view first = text.substr(0, text.find('\n'));
  // The roots come from the same known paths that `resolve_bare` is given, so its answer can be
  // checked against them.
  const std::vector<std::string> roots = morvex::lang_js::monorepo::collect_package_roots(known);
  require_known(morvex::lang_js::monorepo::resolve_bare(first, known, roots), known);
  // One include may resolve to several candidates, and each of them must be known.
  for (const std::string& target : morvex::lang_cpp::includes::resolve_include("src", first, known)) {
    if (!known.contains(target)) std::abort();
  }
  // From here on results are only summed into `n`. Nothing is asserted about their content, so
  // these calls are tested for crashes alone.
  std::size_t n = morvex::lang_cpp::includes::normalize_rel_path(first).size();
  n += morvex::lang_cpp::includes::find_quoted_includes(text).size();
  n += morvex::lang_cpp::includes::is_build_only_path(first) ? 1 : 0;

  using DocExtractor = std::optional<std::string> (*)(std::string_view);
  for (const DocExtractor doc : {&morvex::lang_python::extract_doc, &morvex::lang_js::extract_doc,
                                 &morvex::lang_go::extract_doc, &morvex::lang_cpp::extract_doc}) {
    if (const auto d = doc(text)) n += d->size();
  }
  if (const auto symbol = morvex::lang_cpp::primary_symbol(text, path)) n += symbol->size();
  n += morvex::doc_filter::looks_like_item_doc(first) + morvex::doc_filter::is_truncated(first) +
       morvex::doc_filter::references_internals(first);

  n += morvex::lang_rust::extract_crate_imports(text, crates).size();
  n += morvex::lang_rust::extract_prefixed_imports(text, "crate", false).size();
  n += morvex::lang_rust::extract_mod_declarations(text).size();
  n += morvex::lang_rust::parse_brace_group(first).size();
  n += morvex::lang_rust::has_inline_tests(text) ? 1 : 0;
  n += morvex::deps::rust_deps::source_root(first).size();
  n += morvex::deps::rust_deps::resolve_crate_import(path, first).first.size();
  n += morvex::deps::rust_deps::resolve_declared_module(path, first).second.size();

  // The directory lookup needs a module path, so it runs only when the input had a "!" line.
  if (module) {
    if (const auto dir = morvex::lang_go::quoted_local_dir(text, *module)) n += dir->size();
  }
  if (const auto constraint = morvex::exports::go::go_build_constraint(text)) n += constraint->size();
  n += morvex::exports::go::capture_exported_interface_names(text).size();
  n += morvex::exports::go::go_has_exported_interface(text) ? 1 : 0;

  // The names serve for their extensions: the text goes through the extractor as Rust and as
  // TypeScript, independent of the path byte.
  for (const char* ext : {"x.rs", "x.ts"}) {
    for (const auto& def : tarnwick::exports::extract::extract_exports(ext, text)) {
      n += morvex::exports::export_display_names(def).size();
    }
  }
  // The shift binds tighter than the comparison, so the bound is 2^40. Returning a value that
  // depends on `n` keeps the summed results in use.
  return n > std::size_t{1} << 40 ? 1 : 0;
}
