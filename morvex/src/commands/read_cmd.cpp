/*
 * Looks up one symbol in a file parsed afresh and prints its lines. read_cmd turns the argument
 * into a path through resolve_file_arg, reads the text, and passes the line span of the first
 * match to print_span. An argument the index cannot place goes on as typed, so a missing index
 * does not stop the command; an ambiguous one does.
 */
#include "morvex/src/commands/read_cmd.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/index/files.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace morvex::commands::read_cmd {

namespace fs = std::filesystem;

base::Result<std::string> resolve_file_arg(const fs::path& root, std::string_view file) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return std::string(file);
  const auto entries = index::files::or_empty(index::files::read_file_entries(dir));
  if (entries.empty()) return std::string(file);
  const std::string wanted = index::normalize_lookup_path(file);
  std::vector<std::string> normal;
  normal.reserve(entries.size());
  for (const index::FileEntry& e : entries) {
    normal.push_back(index::normalize_lookup_path(e.path));
    // An exact match returns at once, so it wins even when longer indexed paths end with the same
    // text. The stored spelling is returned, not the normalised one.
    if (normal.back() == wanted) return e.path;
  }
  // The leading slash makes a match begin at a path component: "cmd.cpp" becomes "/cmd.cpp", which
  // fits "src/cmd.cpp" but not "src/read_cmd.cpp".
  const std::string suffix = wanted.starts_with('/') ? wanted : "/" + wanted;
  std::vector<std::string_view> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (normal[i].ends_with(suffix)) candidates.push_back(entries[i].path);
  }
  if (candidates.size() == 1) return std::string(candidates.front());
  if (candidates.size() > 1) {
    return base::error(fmt::format("file '{}' is ambiguous in index: {}", file, fmt::join(candidates, ", ")));
  }
  return std::string(file);
}

void print_span(std::string_view file, std::string_view content, std::uint64_t first, std::uint64_t last) {
  std::vector<std::string_view> lines;
  // A final line feed opens no extra line: "a\nb\n" and "a\nb" both give two lines, the second
  // text leaving through the break.
  for (std::size_t pos = 0; pos < content.size();) {
    const std::size_t lf = content.find('\n', pos);
    std::string_view line = content.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    // A carriage return is dropped only as part of a CRLF ending; one at the end of an
    // unterminated last line is kept.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  std::string out = fmt::format("// {}:{}-{}\n", file, first, last);
  // Turns the 1-based inclusive span into a 0-based half-open one: 3 to 5 becomes indices 2, 3 and
  // 4. A first line of 0 is read as 1. The heading above keeps the numbers as given.
  const std::uint64_t s = first > 0 ? first - 1 : 0;
  const std::uint64_t e = std::min<std::uint64_t>(last, lines.size());
  for (std::uint64_t i = s; i < e; ++i) {
    out += lines[i];
    out += '\n';
  }
  file_views::print(out);
}

base::Status read_cmd(const fs::path& root, std::string_view file, std::string_view symbol) {
  auto resolved = resolve_file_arg(root, file);
  if (!resolved) return resolved.error();
  const fs::path path = fs::path(*resolved).is_absolute() ? fs::path(*resolved) : root / *resolved;
  auto text = file_views::read_text_inside(root, path);
  if (!text) return base::error(fmt::format("cannot read {}: {}", path.string(), text.message()));

  // Functions are searched before types, so a function hides a type of the same name.
  const auto functions = tarnwick::functions::extract::extract_functions(path.native(), *text);
  for (const auto& f : functions) {
    if (f.name == symbol) {
      print_span(*resolved, *text, f.start_line, f.end_line);
      return base::ok();
    }
  }
  const auto types = tarnwick::types::extract::extract_types(path.native(), *text);
  for (const auto& t : types) {
    if (t.name == symbol) {
      print_span(*resolved, *text, t.span.start_line, t.span.end_line);
      return base::ok();
    }
  }
  std::vector<std::string_view> names;
  names.reserve(functions.size() + types.size());
  for (const auto& f : functions) names.push_back(f.name);
  for (const auto& t : types) names.push_back(t.name);
  return base::error(fmt::format("symbol '{}' not found in live parse of {}. Available: {}", symbol, *resolved,
                                 fmt::join(names, ", ")));
}

}  // namespace morvex::commands::read_cmd
