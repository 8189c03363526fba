/*
 * Links Go and Swift files by the exported names they mention. A pass over the file list first
 * fills one name-to-path table per language, plus a side index of the names that a single word
 * lookup cannot find. For each source file, comments and strings are then blanked, the remaining
 * words are matched against its language's table, and an edge goes to the file behind each
 * accepted name. The Go step reads the import edges already in the list it is given, so those must
 * be collected beforehand.
 */
#include "morvex/src/deps/exports_wiring.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "morvex/src/exports.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::deps::exports_wiring {

namespace {

bool is_plain_word(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_word_char);
}

bool is_test_code(std::string_view path) {
  return file_classify::classify(path) == file_classify::FileCategory::Test;
}

// A path without a slash gives an empty directory, so files at the root count as sharing one.
std::string_view dir_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

using Entry = ExportTable::value_type;

// The entries of the table that the text mentions as whole words, by name. One pass
// over the text's runs of word characters: a plain name is one of those runs, an
// irregular one starts at a run that is its leading run.
std::vector<const Entry*> mentioned(std::string_view text, const ExportTable& table, const IrregularNames& irregular) {
  std::vector<const Entry*> out;
  if (table.empty()) return out;
  std::unordered_set<const Entry*> found;
  std::unordered_set<std::string_view> seen_runs;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string_view run = text.substr(i, end - i);
    // Each distinct run is looked up in the table once. The irregular check below repeats at every
    // occurrence, since what follows the run can differ each time.
    if (seen_runs.insert(run).second) {
      if (const auto it = table.find(run); it != table.end()) found.insert(&*it);
    }
    if (const auto lead = irregular.by_lead.find(run); lead != irregular.by_lead.end()) {
      for (const std::string& name : lead->second) {
        // Only the end needs a boundary check, because i already starts a run. For the name "a+b",
        // the text "a+bc" is rejected for the "c" that follows.
        const std::size_t after = i + name.size();
        if (text.compare(i, name.size(), name) != 0 || (after < text.size() && is_word_char(text[after]))) continue;
        // The result is dereferenced unchecked, so the irregular names must come from this same
        // table.
        found.insert(&*table.find(name));
      }
    }
    // Resumes after the run, not after a matched irregular name, so words inside that name are
    // still looked up.
    i = end;
  }
  for (const std::string& name : irregular.unled) {
    if (is_word_match(text, name)) found.insert(&*table.find(name));
  }
  out.assign(found.begin(), found.end());
  // The set's order depends on pointers; sorting by name keeps the order of the edges stable
  // between runs.
  std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
  return out;
}

// The text with its comments and string literals blanked (Go's and Swift's: "//", "/* */",
// quoted, raw and triple-quoted strings): a name mentioned there is no dependency.
std::string code_text(std::string_view text) {
  // Works on a copy of equal length and overwrites with spaces, so words on either side of a
  // comment never join into one.
  std::string out(text);
  const auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < out.size(); ++i) {
      if (out[i] != '\n') out[i] = ' ';
    }
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    std::size_t end = i;
    if (rest.starts_with("//")) {
      end = std::min(text.find('\n', i), text.size());
    } else if (rest.starts_with("/*")) {
      // An unclosed block comment, triple-quoted or raw string runs to the end of the text. The
      // triple quote is tested before the single one, which would read its first two quotes as an
      // empty string.
      const std::size_t close = text.find("*/", i + 2);
      end = close == std::string_view::npos ? text.size() : close + 2;
    } else if (rest.starts_with(R"(""")")) {
      const std::size_t close = text.find(R"(""")", i + 3);
      end = close == std::string_view::npos ? text.size() : close + 3;
    } else if (rest.front() == '`') {
      const std::size_t close = text.find('`', i + 1);
      end = close == std::string_view::npos ? text.size() : close + 1;
    } else if (rest.front() == '"' || rest.front() == '\'') {
      const char quote = rest.front();
      end = i + 1;
      while (end < text.size() && text[end] != quote && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      // Steps over the closing quote, or over the newline that ends an unclosed string, so a stray
      // quote costs one line. A backslash skips two characters: "a\"b" ends at its sixth. The
      // clamp covers a skip past the end of the text.
      end = std::min(end + 1, text.size());
    } else {
      ++i;
      continue;
    }
    blank(i, end);
    i = end;
  }
  return out;
}

void insert_into(ExportTable& table, const std::vector<std::string>& names,
                 const std::string& path) {
  // A name exported by several files keeps the last path, so the order of the file list decides.
  for (const std::string& name : names) table.insert_or_assign(name, path);
}

}  // namespace

bool is_word_char(char ch) {
  // ASCII only: a name with an accented letter is not a plain word and goes through the irregular
  // index.
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

// The views point into the text, which must outlive the set.
std::unordered_set<std::string_view> words_of(std::string_view text) {
  std::unordered_set<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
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

// Files each irregular name under its leading word, "a+b" under "a"; one that starts with another
// character, such as "==", has no leading word and needs a search of the whole text.
IrregularNames irregular_names(const ExportTable& table) {
  IrregularNames out;
  for (const auto& [name, path] : table) {
    if (is_plain_word(name)) continue;
    std::size_t lead = 0;
    while (lead < name.size() && is_word_char(name[lead])) ++lead;
    if (lead == 0) {
      out.unled.push_back(name);
    } else {
      out.by_lead[name.substr(0, lead)].push_back(name);
    }
  }
  return out;
}

ExportTables populate_exports(const std::vector<std::string_view>& files, const ExportNames& names_of) {
  ExportTables tables;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files[i];
    const bool go = path.ends_with(".go");
    if ((!go && !path.ends_with(".swift")) || !path_utils::names_a_file_inside(path)) continue;
    // The index is the file's place in the list, so a caller can fetch names it already holds; an
    // empty result leaves the file out.
    const auto names = names_of(i, path);
    if (!names) continue;
    insert_into(go ? tables.go : tables.swift, *names, std::string(path));
  }
  // Built only once the tables are complete, so that every irregular name is a key of its table.
  tables.go_irregular = irregular_names(tables.go);
  tables.swift_irregular = irregular_names(tables.swift);
  return tables;
}

ExportTables populate_exports(const std::filesystem::path& root, const std::vector<std::string_view>& files) {
  return populate_exports(files, [&](std::size_t, std::string_view path) {
    return exports::extract_exports(root / std::string(path));
  });
}

bool is_word_match(std::string_view text, std::string_view name) {
  // Moves on by one after a rejected hit: for "flush" in "flushed flush", the hit at 0 fails on
  // the "e" and the one at 8 matches.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool before = at > 0 && is_word_char(text[at - 1]);
    const std::size_t end = at + name.size();
    const bool after = end < text.size() && is_word_char(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

void add_export_edges(std::vector<types::DepEdge>& edges, std::string_view raw_text, std::string_view path,
                      const ExportTables& tables) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (ext != "swift" && ext != "go") return;
  const std::string code = code_text(raw_text);
  const std::string_view text = code;
  // A name that test code exports is never what production code means by it.
  const bool from_test = is_test_code(path);
  // Remembers the classification per target, as one file often exports several of the mentioned
  // names.
  std::unordered_map<std::string_view, bool> test_target;
  const auto into_test = [&](std::string_view to) {
    const auto [it, added] = test_target.try_emplace(to, false);
    if (added) it->second = is_test_code(to);
    return it->second;
  };
  if (ext == "swift") {
    for (const auto* entry : mentioned(text, tables.swift, tables.swift_irregular)) {
      if (!from_test && into_test(entry->second)) continue;
      // Swift files of one module see each other without an import, so a mention is enough. Each
      // mentioned name adds its own edge, repeats included.
      if (entry->second != path) edges.push_back({std::string(path), entry->second, types::DepKind::Import, false});
    }
    return;
  }
  if (ext != "go") return;
  const std::string_view dir = dir_of(path);
  std::set<std::string_view> imported;
  for (const types::DepEdge& e : edges) {
    // The source of an edge is not checked, so the list should hold the edges of this file alone.
    if (e.kind == types::DepKind::Import) imported.insert(e.to);
  }
  // New edges wait here because the imported set views strings inside the edge list, and growing
  // that list during the loop could leave those views dangling.
  std::vector<types::DepEdge> added;
  for (const auto* entry : mentioned(text, tables.go, tables.go_irregular)) {
    if (entry->second == path || (!from_test && into_test(entry->second))) continue;
    const bool same_package = dir_of(entry->second) == dir;
    // Go files in one directory need no import: "net/a.go" reaches "net/b.go" by mention alone,
    // while a file in another directory must already be imported.
    if (!same_package && !imported.contains(entry->second)) continue;
    added.push_back({std::string(path), entry->second, types::DepKind::Import, same_package});
  }
  for (types::DepEdge& e : added) edges.push_back(std::move(e));
}

}  // namespace morvex::deps::exports_wiring
