/*
 * Answers a symbol lookup from the stored index alone, without reading source files for the
 * definitions. where_cmd loads the symbols, file entries and quality rows, narrows the symbols by
 * name and optionally by file, and collects pointers to the matches. A single match is printed
 * directly; several are first put in order by rank_matches and then numbered. File kind, quality,
 * hotspot flag and description are all joined to a symbol through its file path, and a path
 * missing from one of those lookups has a fallback instead of failing the command.
 */
#include "morvex/src/commands/where_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/total_order.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/find_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"

namespace morvex::commands::where_cmd {

namespace {

namespace fs = std::filesystem;
using tarnwick::file_context::FileContextKind;
using base::total_order::total_order_less;

// Linear scan in which the first entry wins when a path is listed twice. Null means the path has
// no entry; kind_rank and context_label both accept that null.
const index::FileEntry* first_entry(const std::vector<index::FileEntry>& files, std::string_view path) {
  for (const index::FileEntry& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

// The lowest rank is listed first. A file without an entry shares rank 3 with the kinds not named
// here, so they end up together at the bottom.
int kind_rank(const index::FileEntry* entry) {
  if (entry == nullptr) return 3;
  switch (entry->file_kind) {
    case FileContextKind::Production: return 0;
    case FileContextKind::Benchmark: return 1;
    case FileContextKind::Test: return 2;
    default: return 3;
  }
}

std::string_view context_label(const index::FileEntry* entry) {
  if (entry == nullptr) return "unknown";
  switch (entry->file_kind) {
    case FileContextKind::Production: return "production";
    case FileContextKind::Test: return "test";
    case FileContextKind::Benchmark: return "benchmark";
    default: return "unknown";
  }
}

// A file without a quality row competes as if it had scored 0.
float quality_of(const QualityMap& quality, const std::string& file) {
  const auto it = quality.find(file);
  return it == quality.end() ? 0.0f : it->second;
}

}  // namespace

HotspotMap hotspot_map(const std::vector<index::FileEntry>& files) {
  HotspotMap out;
  for (const index::FileEntry& f : files) out[f.path] = f.hotspot;
  return out;
}

QualityMap quality_map(const std::vector<index::QualityEntry>& rows) {
  QualityMap out;
  for (const index::QualityEntry& q : rows) out[q.file] = q.quality_score;
  return out;
}

// A file missing from `files` is shown as `[unknown]` and one missing from `hotspots` gets no
// mark, so a symbol can be printed even when the file entries are empty.
std::string render_match(const index::SymbolEntry& symbol, const std::vector<index::FileEntry>& files,
                         const HotspotMap& hotspots) {
  const auto hot = hotspots.find(symbol.file);
  return fmt::format("{}:{}-{} [{}] [{}]{}", symbol.file, symbol.start_line, symbol.end_line,
                     base::unicode::ascii_lower(base::enum_words::word(symbol.kind)), context_label(first_entry(files, symbol.file)),
                     hot != hotspots.end() && hot->second ? " [HOTSPOT]" : "");
}

void rank_matches(std::vector<const index::SymbolEntry*>& matches, const std::vector<index::FileEntry>& files,
                  const QualityMap& quality) {
  // With no file entries every match would get rank 3, so the scans in the comparator are skipped
  // and quality decides first.
  const bool kinds = !files.empty();
  std::stable_sort(matches.begin(), matches.end(), [&](const index::SymbolEntry* a, const index::SymbolEntry* b) {
    if (kinds) {
      const int ka = kind_rank(first_entry(files, a->file));
      const int kb = kind_rank(first_entry(files, b->file));
      if (ka != kb) return ka < kb;
    }
    const float qa = quality_of(quality, a->file);
    const float qb = quality_of(quality, b->file);
    // The arguments are swapped to put the higher score first: with 0.9 for a and 0.4 for b, 0.4
    // is less than 0.9 and a wins. Both directions are asked so that only a tie moves on to path
    // and line. stable_sort needs a strict weak ordering, which a plain `<` on floats no longer
    // gives once a NaN is among them.
    if (total_order_less(qb, qa)) return true;
    if (total_order_less(qa, qb)) return false;
    if (a->file != b->file) return a->file < b->file;
    return a->start_line < b->start_line;
  });
}

bool names_symbol(std::string_view indexed, std::string_view symbol) {
  if (indexed == symbol) return true;
  // A definition written with its owner (`struct Outer::Inner {`) answers its own name.
  if (!symbol.empty() && indexed.size() > symbol.size() + 2 && indexed.ends_with(symbol) &&
      indexed.substr(indexed.size() - symbol.size() - 2, 2) == "::" && symbol.find("::") == std::string_view::npos) {
    // "Outer::Inner" answers "Inner", but "A::B::C" does not answer "B::C", because a symbol that
    // itself contains "::" has to match in full. The size test demands at least one character of
    // owner before the "::".
    return true;
  }
  // For "Codec" and "Codec<bool>" the character at position 5 is '<' and the last one is '>', so
  // they match. The size test guarantees that a character follows the '<' before it is read.
  return !symbol.empty() && symbol.find('<') == std::string_view::npos && indexed.size() > symbol.size() + 1 &&
         indexed.starts_with(symbol) && indexed[symbol.size()] == '<' && indexed.ends_with('>') &&
         std::string_view("<=>").find(indexed[symbol.size() + 1]) == std::string_view::npos;  // not "operator<=>"
}

base::Status where_cmd(const fs::path& root, std::string_view symbol, const std::optional<std::string>& file) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) {
    return base::error("No index found - run morvex generate first");
  }
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const QualityMap quality = quality_map(index::files::or_empty(index::files::read_quality(dir)));
  const HotspotMap hotspots = hotspot_map(files);
  const auto descriptions = find_cmd::description_map(files);

  // Unset means all files. Otherwise it holds the path of the resolved index entry, or the
  // caller's own text when no entry fits, which then has to equal a symbol's file exactly.
  std::optional<std::string> restriction;
  if (file) {
    if (const index::FileEntry* entry = index::resolve_file_entry(*file, files)) {
      // The project record is needed only for the freshness check, so it is read only when a file
      // was given and resolved. A failed read still ends the command here.
      auto project = index::files::read_project(dir);
      if (auto* failure = std::get_if<index::files::ReadFailure>(&project)) {
        const bool parse = failure->kind == index::files::FailureKind::Undecodable;
        return base::error(fmt::format("failed to {} project.json: {}", parse ? "parse" : "read", failure->cause));
      }
      index::freshness::print_freshness_warning(
          index::freshness::check_file_freshness(root, entry->path, std::get<index::ProjectIndex>(project)));
      restriction = entry->path;
    } else {
      restriction = *file;
    }
  }

  // The pointers refer into `symbols`, which must stay alive and unchanged until the output has
  // been built; sorting moves only the pointers.
  std::vector<const index::SymbolEntry*> matches;
  for (const index::SymbolEntry& s : symbols) {
    if (names_symbol(s.name, symbol) && (!restriction || s.file == *restriction)) matches.push_back(&s);
  }
  if (matches.empty()) {
    if (restriction) return base::error(fmt::format("symbol '{}' not found in {}", symbol, *restriction));
    return base::error(fmt::format("symbol '{}' not found in index", symbol));
  }
  auto description = [&](std::string_view path) -> std::string_view {
    const auto it = descriptions.find(path);
    return it == descriptions.end() ? std::string_view{} : it->second;
  };
  std::string out;
  // One match gets no number or indent, and its description goes on a line of its own; in a
  // numbered list the description follows on the same line.
  if (matches.size() == 1) {
    out = render_match(*matches[0], files, hotspots) + "\n";
    if (const std::string_view d = description(matches[0]->file); !d.empty()) out += fmt::format("{}\n", d);
  } else {
    rank_matches(matches, files, quality);
    out = fmt::format("{} matches for '{}':\n(use --file to select one)\n\n", matches.size(), symbol);
    for (std::size_t i = 0; i < matches.size(); ++i) {
      const std::string_view d = description(matches[i]->file);
      out += fmt::format("  {}. {}{}\n", i + 1, render_match(*matches[i], files, hotspots),
                         d.empty() ? std::string() : fmt::format("   {}", d));
    }
  }
  std::fflush(stdout);
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::where_cmd
