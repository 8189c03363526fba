/*
 * Turns the quoted includes of a C or C++ file into import edges to files the map already knows.
 * extract_imports takes the file's directory, find_quoted_includes picks the names by pattern, and
 * resolve_include matches each against the known set after normalize_rel_path has cleaned it. One
 * include may yield several edges, since suffix matches are kept beside exact ones. Nothing is
 * read from disk here, and no compiler search path is consulted.
 */
#include "morvex/src/lang_cpp/includes.hpp"

#include <optional>

#include "base/src/unicode.hpp"
#include "tarnwick/src/language/patterns.hpp"

namespace morvex::lang_cpp::includes {

std::vector<std::string> find_quoted_includes(std::string_view content) {
  static const std::optional<base::regex::Regex> re =
      tarnwick::language::patterns::compile(R"re((?m)^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  // A pattern that does not compile yields no includes instead of an error; being static, it is
  // compiled once.
  if (!re) return out;
  for (const base::regex::Match& m : base::regex::find_all(*re, content)) out.emplace_back(m.text(content, 1));
  return out;
}

std::string normalize_rel_path(std::string_view path) {
  const std::string text = base::unicode::to_valid_utf8(path);
  // These views point into text, so text must outlive them.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  const std::string_view view = text;
  while (start <= view.size()) {
    std::size_t end = view.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view part = view.substr(start, end - start);
    if (part == "..") {
      // A ".." with nothing before it vanishes: "../x.h" becomes "x.h", and "a/../b" becomes "b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::set<std::string> resolve_include(std::string_view dir, std::string_view include,
                                      const deps::adapter::KnownFiles& known) {
  const std::string plain = normalize_rel_path(include);
  // From "src/a", "../b/c.h" gives "src/b/c.h" here and "b/c.h" in plain, which also finds
  // "lib/b/c.h" by suffix.
  const std::string relative = normalize_rel_path(include.starts_with('/') || dir.empty()
                                                      ? std::string(include)
                                                      : std::string(dir) + "/" + std::string(include));
  std::set<std::string> out;
  if (known.contains(relative)) out.insert(relative);
  if (known.contains(plain)) out.insert(plain);
  for (const std::string_view path : known.ending_with(plain)) out.emplace(path);
  return out;
}

deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known) {
  const std::size_t slash = file_path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view{} : file_path.substr(0, slash);
  deps::adapter::Imports out;
  for (const std::string& include : find_quoted_includes(content)) {
    for (const std::string& path : resolve_include(dir, include, known)) out.emplace_back(path, types::DepKind::Import);
  }
  return out;
}

bool is_build_only_path(std::string_view path) {
  std::string normal(path);
  for (char& ch : normal) {
    if (ch == '\\') ch = '/';
  }
  normal = base::unicode::to_lower(normal);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = std::string_view(normal).substr(normal.rfind('/') + 1);
  return name == "resource.h" || name == "framework.h" || name == "targetver.h" || name.starts_with("pch.") ||
         name.starts_with("stdafx.") || name.find("precomp") != std::string_view::npos;
}

}  // namespace morvex::lang_cpp::includes
