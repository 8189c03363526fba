/*
 * Links a Go file to the known files of the packages it imports from its own module, and reads the
 * comment over its package clause. extract_imports walks trimmed lines with one flag for an open
 * import group, lets quoted_local_dir turn each quoted path into a directory, and only then looks
 * up the files of each distinct directory. extract_doc is independent of that walk and stops at
 * the package clause or at the first line that cannot come before it.
 */
#include "morvex/src/lang_go.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/doc_filter.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::lang_go {

namespace {

using base::unicode::trim_view;

// The importer is judged by its text alone, as no path is passed in: either "_test.go" stands
// anywhere in it or a package line holds "_test".
bool is_test_importer(std::string_view content, const std::vector<std::string_view>& lines) {
  if (content.find("_test.go") != std::string_view::npos) return true;
  return std::any_of(lines.begin(), lines.end(), [](std::string_view raw) {
    const std::string_view line = trim_view(raw);
    return line.starts_with("package ") && line.find("_test") != std::string_view::npos;
  });
}

}  // namespace

std::optional<std::string> quoted_local_dir(std::string_view text, std::string_view module_path) {
  text = trim_view(text);
  if (text.empty() || text.starts_with("//")) return std::nullopt;
  const std::size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view path = text.substr(open + 1, close - open - 1);
  if (!path.starts_with(module_path)) return std::nullopt;
  // What follows the module path must be empty or begin with "/". For module "mod/app",
  // "mod/app/store" gives "store", "mod/app" gives "", and "mod/apple" leaves "le" and is refused.
  const std::string_view rest = path.substr(module_path.size());
  if (rest.empty() || rest == "/") return std::string();
  if (rest.starts_with('/')) return std::string(rest.substr(1));
  return std::nullopt;
}

deps::adapter::Imports extract_imports(std::string_view content, const std::optional<std::string>& module_path,
                                       const deps::adapter::KnownFiles& known) {
  deps::adapter::Imports out;
  if (!module_path) return out;
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(content);
  std::set<std::string> dirs;
  bool in_group = false;
  for (const std::string_view raw : lines) {
    const std::string_view line = trim_view(raw);
    std::optional<std::string> dir;
    if (line.starts_with("import (")) {
      in_group = true;
    } else if (in_group) {
      if (line == ")") {
        in_group = false;
      } else {
        dir = quoted_local_dir(line, *module_path);
      }
    } else if (line.starts_with("import ")) {
      dir = quoted_local_dir(line.substr(7), *module_path);
    }
    if (dir) dirs.insert(std::move(*dir));
  }
  if (dirs.empty()) return out;
  const bool test = is_test_importer(content, lines);
  for (const std::string& dir : dirs) {
    for (const std::string_view path : known.in_dir(dir)) {
      if (test || !path.ends_with("_test.go")) out.emplace_back(std::string(path), types::DepKind::Import);
    }
  }
  // Ordered directories do not give ordered paths: the root "" comes first, yet its "main.go"
  // sorts after "api/a.go".
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> extract_doc(std::string_view content) {
  std::vector<std::string> comments;
  bool in_block = false;
  for (const std::string_view raw : tarnwick::lines::split_lines(content)) {
    const std::string_view line = trim_view(raw);
    if (in_block) {
      if (line.find("*/") != std::string_view::npos) in_block = false;
      continue;
    }
    if (line.empty()) {
      // Only comments touching the package clause count, so a blank line discards what was
      // gathered.
      comments.clear();
    } else if (line.size() == 1) {
      return std::nullopt;
    } else if (line.starts_with("/*")) {
      comments.clear();
      in_block = line.find("*/") == std::string_view::npos;
    } else if (line.starts_with("//")) {
      const std::string_view text = trim_view(line.substr(2));
      const bool directive = text.starts_with("+build") || text.starts_with("go:build") || text.starts_with("go:generate");
      if (!directive && !text.empty() && base::unicode::to_lower(text).find("copyright") == std::string::npos) {
        comments.emplace_back(text);
      }
    } else if (line.starts_with("package ") || line.starts_with("package\t")) {
      if (comments.empty()) return std::nullopt;
      std::string doc = doc_extractor::collapse_doc_lines(comments);
      if (doc_filter::looks_like_item_doc(doc)) return std::nullopt;
      return doc;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace morvex::lang_go
