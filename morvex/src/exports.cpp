/*
 * Reads a source file and reduces its extracted exports to a sorted list of names. Each definition
 * is expanded to its display names first, and the wildcard and macro filters then run on every one
 * of those. An empty result is reported as none, just like a failed read.
 */
#include "morvex/src/exports.hpp"

#include <algorithm>
#include <set>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/lang_cpp.hpp"

namespace morvex::exports {

namespace ex = tarnwick::exports::extract;

std::vector<std::string> export_display_names(ex::ExportDef export_def) {
  std::vector<std::string> out;
  if (export_def.name != "*") out.push_back(export_def.name);
  // The empty check must come before front(), since a "*" export has put nothing in the list.
  // Equal names are listed once.
  if (export_def.kind == ex::ExportKind::Default && export_def.origin_name && !export_def.origin_name->empty() &&
      *export_def.origin_name != "*" && (out.empty() || *export_def.origin_name != out.front())) {
    out.push_back(std::move(*export_def.origin_name));
  }
  return out;
}

bool is_cpp_macro_interface_symbol(std::string_view path, std::string_view name) {
  if (name.empty() || !lang_cpp::is_cpp_path(path)) return false;
  if (name.front() == '_') return true;
  bool upper = false;
  // MAX_SIZE passes, MaxSize fails at its first lower-case letter, and a name without any letter
  // is refused at the end.
  for (const char ch : name) {
    if (ch >= 'A' && ch <= 'Z') {
      upper = true;
    } else if (!(ch >= '0' && ch <= '9') && ch != '_') {
      return false;
    }
  }
  return upper;
}

std::optional<std::vector<std::string>> extract_exports_from_content(std::string_view path, std::string_view content) {
  std::set<std::string> names;
  for (ex::ExportDef& def : ex::extract_exports(path, content)) {
    for (std::string& name : export_display_names(std::move(def))) {
      if (name.empty() || name == "*" || is_cpp_macro_interface_symbol(path, name)) continue;
      names.insert(std::move(name));
    }
  }
  if (names.empty()) return std::nullopt;
  return std::vector<std::string>(names.begin(), names.end());
}

std::optional<std::vector<std::string>> extract_exports(const std::filesystem::path& path) {
  auto text = base::atomic_file::read_regular_file(path);
  if (!text || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return extract_exports_from_content(path.string(), *text);
}

}  // namespace morvex::exports
