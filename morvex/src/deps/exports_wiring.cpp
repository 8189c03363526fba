#include "morvex/src/deps/exports_wiring.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "morvex/src/exports.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::deps::exports_wiring {

namespace {

bool is_word_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

bool is_plain_word(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_word_char);
}

std::string_view dir_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

// A plain-word name is a whole-word match exactly when it is one of the text's runs
// of word characters: one pass over the text instead of one search per name.
std::unordered_set<std::string_view> word_runs(std::string_view text) {
  std::unordered_set<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    out.insert(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// The (name, exporter) entries of the table that the text mentions, by name.
std::vector<const std::pair<const std::string, std::string>*> mentioned(std::string_view text,
                                                                        const std::map<std::string, std::string>& table,
                                                                        const std::vector<std::string>& irregular) {
  std::vector<const std::pair<const std::string, std::string>*> out;
  if (table.empty()) return out;
  for (const std::string_view run : word_runs(text)) {
    const auto it = table.find(std::string(run));
    if (it != table.end()) out.push_back(&*it);
  }
  for (const std::string& name : irregular) {
    if (is_word_match(text, name)) out.push_back(&*table.find(name));
  }
  std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return out;
}

void insert_into(std::map<std::string, std::string>& table, const std::vector<std::string>& names,
                 const std::string& path) {
  for (const std::string& name : names) table.insert_or_assign(name, path);
}

void irregular_of(const std::map<std::string, std::string>& table, std::vector<std::string>& out) {
  out.clear();
  for (const auto& [name, path] : table) {
    if (!is_plain_word(name)) out.push_back(name);
  }
}

}  // namespace

ExportTables populate_exports(const std::vector<std::string_view>& files, const ExportNames& names_of) {
  ExportTables tables;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files[i];
    const bool go = path.ends_with(".go");
    if ((!go && !path.ends_with(".swift")) || !path_utils::names_a_file_inside(path)) continue;
    const auto names = names_of(i, path);
    if (!names) continue;
    insert_into(go ? tables.go : tables.swift, *names, std::string(path));
  }
  irregular_of(tables.go, tables.go_irregular);
  irregular_of(tables.swift, tables.swift_irregular);
  return tables;
}

ExportTables populate_exports(const std::filesystem::path& root, const std::vector<std::string_view>& files) {
  return populate_exports(files, [&](std::size_t, std::string_view path) {
    return exports::extract_exports(root / std::string(path));
  });
}

bool is_word_match(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool before = at > 0 && is_word_char(text[at - 1]);
    const std::size_t end = at + name.size();
    const bool after = end < text.size() && is_word_char(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

void add_export_edges(std::vector<types::DepEdge>& edges, std::string_view text, std::string_view path,
                      const ExportTables& tables) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (ext == "swift") {
    for (const auto* entry : mentioned(text, tables.swift, tables.swift_irregular)) {
      if (entry->second != path) edges.push_back({std::string(path), entry->second, types::DepKind::Call, false});
    }
    return;
  }
  if (ext != "go") return;
  const std::string_view dir = dir_of(path);
  std::set<std::string_view> imported;
  for (const types::DepEdge& e : edges) {
    if (e.kind == types::DepKind::Import) imported.insert(e.to);
  }
  std::vector<types::DepEdge> added;
  for (const auto* entry : mentioned(text, tables.go, tables.go_irregular)) {
    if (entry->second == path) continue;
    const bool same_package = dir_of(entry->second) == dir;
    if (!same_package && !imported.contains(entry->second)) continue;
    added.push_back({std::string(path), entry->second, types::DepKind::Call, same_package});
  }
  for (types::DepEdge& e : added) edges.push_back(std::move(e));
}

}  // namespace morvex::deps::exports_wiring
