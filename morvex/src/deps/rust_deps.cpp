/*
 * Works out where a Rust module's source may lie from path text alone, without looking at the
 * disk. Each crate import or mod declaration yields two candidates, one for each file layout Rust
 * allows. Imports are resolved from the crate's source root, declarations from the place of the
 * declaring file.
 */
#include "morvex/src/deps/rust_deps.hpp"

#include <algorithm>

namespace morvex::deps::rust_deps {

std::string source_root(std::string_view file_path) {
  // A workspace member's crate root lies in its own src directory (crates/app/src).
  const std::size_t first = file_path.find('/');
  if (first != std::string_view::npos) {
    for (std::size_t start = first + 1;;) {
      const std::size_t slash = file_path.find('/', start);
      if (slash == std::string_view::npos) break;
      // "crates/app/src/net/a.rs" gives "crates/app/src". The last component is never tested, as
      // the loop ends once no slash follows.
      if (file_path.substr(start, slash - start) == "src") return std::string(file_path.substr(0, slash));
      start = slash + 1;
    }
  }
  // Without such a directory, "crates/app/tests/a.rs" gives "crates" and "/a.rs" gives "src".
  const std::string_view head = file_path.substr(0, first);
  return head.empty() ? std::string("src") : std::string(head);
}

std::pair<std::string, std::string> resolve_crate_import(std::string_view file_path, std::string_view module) {
  const std::string root = source_root(file_path);
  const std::string base = root + "/" + std::string(module);
  return {base + ".rs", base + "/mod.rs"};
}

std::pair<std::string, std::string> resolve_declared_module(std::string_view file_path, std::string_view module) {
  const std::size_t slash = file_path.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? std::string_view{} : file_path.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? file_path : file_path.substr(slash + 1);
  std::string dir(parent);
  // These three files keep their modules beside them; another file's modules lie in a directory
  // named after it. "src/main.rs" declaring net gives "src/net.rs", while "src/net.rs" declaring
  // tcp gives "src/net/tcp.rs".
  if (name != "mod.rs" && name != "lib.rs" && name != "main.rs") {
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
    dir = dir.empty() ? std::string(stem) : dir + "/" + std::string(stem);
  }
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // An empty directory must not add a slash: "main.rs" declaring net gives "net.rs".
  const std::string base = dir.empty() ? std::string(module) : dir + "/" + std::string(module);
  return {base + ".rs", base + "/mod.rs"};
}

adapter::Imports extract_rust_imports(std::string_view content, std::string_view file_path,
                                      const lang_rust::CratePatterns& patterns) {
  adapter::Imports out;
  for (const std::string& module : lang_rust::extract_crate_imports(content, patterns)) {
    auto [rs, mod] = resolve_crate_import(file_path, module);
    out.emplace_back(std::move(rs), types::DepKind::Import);
    out.emplace_back(std::move(mod), types::DepKind::Import);
  }
  for (const std::string& module : lang_rust::extract_mod_declarations(content)) {
    auto [rs, mod] = resolve_declared_module(file_path, module);
    out.emplace_back(std::move(rs), types::DepKind::Import);
    out.emplace_back(std::move(mod), types::DepKind::Import);
  }
  // std::unique drops only adjacent repeats, so the sort has to come first. "src/main.rs" with
  // both `mod net;` and a crate import of net yields "src/net.rs" twice.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

adapter::Imports extract_rust_imports(std::string_view content, std::string_view file_path,
                                      const std::vector<std::string>& crate_names) {
  // Compiles the patterns on each call; for many files, one compiled set can be passed to the
  // other overload.
  return extract_rust_imports(content, file_path, lang_rust::compile_crate_patterns(crate_names));
}

}  // namespace morvex::deps::rust_deps
