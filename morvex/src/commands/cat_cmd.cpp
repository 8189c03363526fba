/*
 * Prints what the code index holds about one subsystem, file or symbol as plain text. cat_index
 * chooses the view and checks that an index exists; the view then reads the index lists it needs,
 * finds its entry and builds its text in one string before printing it. Lookup errors are
 * therefore returned before any of that text appears, and they often list the names that would
 * have matched. The file and symbol views also need the project record, which feeds the freshness
 * warning printed ahead of their text.
 */
#include "morvex/src/commands/cat_cmd.hpp"

#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/provenance.hpp"

namespace morvex::commands::cat_cmd {

namespace fs = std::filesystem;
namespace files = index::files;
using file_views::kComputed;

namespace {

// Stands in for the subsystem of a caller whose file no subsystem lists.
constexpr std::string_view kNoSubsystem = "\u2014";

// Called only after the entry and the project record were found, so a failed lookup returns its
// error without a freshness warning in front.
void print_stale_banner(const fs::path& root, const std::string& path, const index::ProjectIndex& project) {
  index::freshness::print_freshness_warning(index::freshness::check_file_freshness(root, path, project));
}

// An empty list gives an empty string, so cat_file tests the list first to avoid a label with
// nothing after it.
template <class T>
std::string joined_words(const std::vector<T>& values) {
  std::vector<std::string_view> words;
  words.reserve(values.size());
  for (const T& v : values) words.push_back(base::enum_words::word(v));
  return fmt::format("{}", fmt::join(words, ", "));
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  for (const std::string& s : list) {
    if (s == item) return true;
  }
  return false;
}

}  // namespace

// Turns the reader's variant into a Result, so the file and symbol views report an unreadable
// project record in the same words. The record is moved out of the local variant, not copied.
base::Result<index::ProjectIndex> read_project(const fs::path& index_dir) {
  auto read = files::read_project(index_dir);
  if (auto* failure = std::get_if<files::ReadFailure>(&read))
    return file_views::index_file_error(files::kProjectFile, *failure);
  return std::move(std::get<index::ProjectIndex>(read));
}

namespace render {

// The complexity follows the first tag only: two tags A and B with a maximum of 17 give "A (max
// CC=17), B". A maximum of 0 is treated like none, so without tags the text is empty and cat_file
// leaves the line out.
std::string quality_text(const std::vector<types::QualityTag>& tags, std::optional<std::uint32_t> max_complexity) {
  const std::string suffix =
      max_complexity && *max_complexity != 0 ? fmt::format(" (max CC={})", *max_complexity) : std::string();
  // The suffix begins with a space meant to follow a tag; with no tag it is trimmed, giving "(max
  // CC=17)".
  if (tags.empty()) return base::unicode::trim(suffix);
  std::string out;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) out += ", ";
    out += base::enum_words::word(tags[i]);
    if (i == 0) out += suffix;
  }
  return out;
}

// Each bound belongs to the higher label, so 0.4 is "medium" and 0.7 is "high". The label uses the
// unrounded score while cat_file prints two decimals, so 0.396 appears as "0.40 (low)".
std::string_view risk_label(float risk_score) {
  if (risk_score < 0.4f) return "low";
  if (risk_score < 0.7f) return "medium";
  return "high";
}

}  // namespace render

base::Status cat_region(const fs::path& root, const fs::path& index_dir, std::string_view region) {
  const auto subsystems = files::or_empty(files::read_subsystems(index_dir));
  const index::SubsystemIndex* found = nullptr;
  std::vector<std::string_view> names;
  // The loop runs on after a match because it also gathers the names for the error text. The match
  // is exact and the first of two equal names wins. Both found and names point into subsystems,
  // which must stay unchanged until the end.
  for (const auto& s : subsystems) {
    names.push_back(s.name);
    if (found == nullptr && s.name == region) found = &s;
  }
  if (found == nullptr) {
    return base::error(fmt::format("subsystem '{}' not found. Available: {}", region, fmt::join(names, ", ")));
  }
  const bool declared = summary_cmd::declared_subsystem_names(root).contains(found->name);
  std::string out = fmt::format("{} {} \u2014 {}\n", found->name, file_views::authorship_tag(declared), found->purpose);
  out += fmt::format("{} Files: {} | Density: {:.2f}\n", kComputed, found->files.size(), found->internal_edge_density);
  if (!found->hotspot_files.empty()) {
    out += fmt::format("\n{} Hotspots:\n", kComputed);
    for (const std::string& h : found->hotspot_files) out += fmt::format("  [HOTSPOT] {}\n", file_views::base_name(h));
  }
  if (!found->interface_symbols.empty()) {
    out += fmt::format("\n{} Interface: {}\n", kComputed, fmt::join(found->interface_symbols, ", "));
  }
  file_views::print(out);
  return base::ok();
}

// Describes one file and, with source, appends its content. An unreadable file list or project
// record is returned as an error, so nothing is printed until both have been read.
base::Status cat_file(const fs::path& root, const fs::path& index_dir, std::string_view file, bool source) {
  auto read = files::read_file_entries(index_dir);
  if (auto* failure = std::get_if<files::ReadFailure>(&read))
    return file_views::index_file_error(files::kFilesFile, *failure);
  // A reference into the variant, so read must outlive entry, which points at one of these
  // elements and is used to the end of the function.
  const auto& entries = std::get<std::vector<index::FileEntry>>(read);
  const index::FileEntry* entry = index::resolve_file_entry(file, entries);
  if (entry == nullptr) return base::error(file_views::not_in_index(file));
  std::unordered_map<std::string, std::uint32_t> max_complexity;
  for (const index::QualityEntry& q : files::or_empty(files::read_quality(index_dir))) {
    max_complexity[q.file] = q.cognitive_complexity_max;  // a later row replaces an earlier one
  }
  auto project = read_project(index_dir);
  if (!project) return project.error();

  print_stale_banner(root, entry->path, *project);
  // Markers appear in a fixed order, each with its own trailing space, so a hotspot that is also
  // an entry point starts with "[HOTSPOT] [ENTRY] " and a file with neither starts with its name.
  std::string prefix;
  if (entry->hotspot) prefix += "[HOTSPOT] ";
  if (contains(project->entry_points, entry->path)) prefix += "[ENTRY] ";
  if (entry->role) prefix += fmt::format("[ROLE:{}] ", base::enum_words::word(*entry->role));
  const provenance::Provenance marker = provenance::file_description(root, entry->path, entry->description);
  std::string out = fmt::format("{}{} [{}] \u2014 {}\n", prefix, file_views::base_name(entry->path),
                                base::enum_words::word(marker), entry->description);
  if (entry->subsystem) out += fmt::format("{} Subsystem: {}\n", kComputed, *entry->subsystem);
  if (!entry->exports.empty()) out += fmt::format("{} Exports: {}\n", kComputed, fmt::join(entry->exports, ", "));
  if (!entry->surface_tags.empty())
    out += fmt::format("{} Surface: {}\n", kComputed, joined_words(entry->surface_tags));
  if (!entry->evidence_lines.empty()) {
    out += fmt::format("{} Evidence:\n", kComputed);
    for (const std::string& line : entry->evidence_lines) out += fmt::format("  - {}\n", line);
  }
  // A file without a quality row passes no maximum, so its tags are shown without a complexity.
  const auto row = max_complexity.find(entry->path);
  const std::string quality = render::quality_text(
      entry->quality_tags, row == max_complexity.end() ? std::nullopt : std::optional<std::uint32_t>(row->second));
  if (!quality.empty()) out += fmt::format("{} Quality: {}\n", kComputed, quality);
  // A hotspot gets this line even with a fan-in of 0; other files need at least 1. The weighted
  // figure is optional in the entry, and its absence is stated instead of being shown as 0.
  if (entry->hotspot || entry->fan_in > 0) {
    if (entry->weighted_fan_in) {
      out +=
          fmt::format("{} Fan-in: {} architectural, {} weighted\n", kComputed, entry->fan_in, *entry->weighted_fan_in);
    } else {
      out += fmt::format("{} Fan-in: {} architectural, weighted unavailable; regenerate index\n", kComputed,
                         entry->fan_in);
    }
  }
  if (entry->risk_score > 0.0f) {
    out += fmt::format("{} Risk score: {:.2f} ({})\n", kComputed, entry->risk_score,
                       render::risk_label(entry->risk_score));
  }
  if (entry->semantic_summary) out += fmt::format("{} Semantic: \"{}\"\n", kComputed, *entry->semantic_summary);
  file_views::print(out);

  // The description is already printed here, so a source file that cannot be read returns an error
  // after that output, and the "---" separator appears only once the text is in hand.
  if (!source) return base::ok();
  const fs::path path = fs::path(entry->path).is_absolute() ? fs::path(entry->path) : root / entry->path;
  auto text = file_views::read_text_inside(root, path);
  if (!text) return base::error(fmt::format("cannot read {}: {}", path.string(), text.message()));
  file_views::print("---\n");
  file_views::print(*text);
  return base::ok();
}

// Prints every symbol of that exact name in the file, in index order, so overloads or methods
// sharing a name each get a block.
base::Status cat_symbol(const fs::path& root, const fs::path& index_dir, std::string_view file,
                        std::string_view symbol) {
  const auto entries = files::or_empty(files::read_file_entries(index_dir));
  const index::FileEntry* entry = index::resolve_file_entry(file, entries);
  if (entry == nullptr) return base::error(file_views::not_in_index(file));
  auto project = read_project(index_dir);
  if (!project) return project.error();
  const auto symbols = files::or_empty(files::read_symbols(index_dir));
  std::vector<const index::SymbolEntry*> matches;
  std::vector<std::string_view> names;
  for (const index::SymbolEntry& s : symbols) {
    // Compares with the path the index recorded, not the caller's argument, which
    // resolve_file_entry may have matched in another form.
    if (s.file != entry->path) continue;
    names.push_back(s.name);
    if (s.name == symbol) matches.push_back(&s);
  }
  if (matches.empty()) {
    return base::error(
        fmt::format("symbol '{}' not found in {}. Available: {}", symbol, entry->path, fmt::join(names, ", ")));
  }

  print_stale_banner(root, entry->path, *project);
  // Keys and values are views into symbols, and file_subsystem below likewise views subsystems;
  // neither vector may change while the maps are in use. A repeated stable_id keeps the file of
  // its last symbol.
  std::unordered_map<std::string_view, std::string_view> symbol_file;
  for (const index::SymbolEntry& s : symbols) symbol_file[s.stable_id] = s.file;
  const auto subsystems = files::or_empty(files::read_subsystems(index_dir));
  std::unordered_map<std::string_view, std::string_view> file_subsystem;
  for (const index::SubsystemIndex& s : subsystems) {
    // A file listed by several subsystems ends up with the last one, since each assignment
    // replaces the one before.
    for (const std::string& path : s.files) file_subsystem[path] = s.name;
  }
  // An id that no indexed symbol carries maps to "?", so the line is still printed and the number
  // of lines agrees with the count above them.
  const auto file_of = [&](const std::string& id) -> std::string_view {
    const auto found = symbol_file.find(id);
    return found == symbol_file.end() ? std::string_view("?") : found->second;
  };

  std::string out;
  for (const index::SymbolEntry* s : matches) {
    out +=
        fmt::format("{} [{}] [{}] lines {}-{}\n", s->name, base::unicode::ascii_lower(base::enum_words::word(s->kind)),
                    base::unicode::ascii_lower(base::enum_words::word(s->visibility)), s->start_line, s->end_line);
    if (s->cognitive_complexity != 0) out += fmt::format("Cognitive complexity: {}\n", s->cognitive_complexity);
    if (!s->callers.empty()) {
      out += fmt::format("Callers: {}\n", s->callers.size());
      // One line per caller symbol, not per file: two callers in the same file give two identical
      // lines and count as 2.
      for (const std::string& id : s->callers) {
        const std::string_view caller_file = file_of(id);
        const auto owner = file_subsystem.find(caller_file);
        out += fmt::format("  {} ({})\n", file_views::base_name(caller_file),
                           owner == file_subsystem.end() ? kNoSubsystem : owner->second);
      }
    }
    if (!s->callees.empty()) {
      out += fmt::format("Callees: {}\n", s->callees.size());
      for (const std::string& id : s->callees) out += fmt::format("  {}\n", file_views::base_name(file_of(id)));
    }
    out += fmt::format("Guards: {} | Panic sites: {}\n", s->has_guard_coverage ? "yes" : "no", s->panic_sites);
  }
  file_views::print(out);
  return base::ok();
}

// A region takes precedence over a file and symbol given with it, and a symbol over source, which
// then has no effect.
base::Status cat_index(const fs::path& root, const std::optional<std::string>& file,
                       const std::optional<std::string>& region, const std::optional<std::string>& symbol,
                       bool source) {
  const fs::path dir = index::index_dir(root);
  // A lambda so that the index is looked up only when needed: a call with neither file nor region
  // gets the usage error even where no index exists.
  const auto no_index = [&] { return !files::has_project(dir); };
  if (region) {
    if (no_index()) return base::error(std::string(file_views::kNoIndex));
    return cat_region(root, dir, *region);
  }
  if (!file) return base::error("provide a file path or --region <subsystem>");
  if (no_index()) return base::error(std::string(file_views::kNoIndex));
  if (symbol) return cat_symbol(root, dir, *file, *symbol);
  return cat_file(root, dir, *file, source);
}

}  // namespace morvex::commands::cat_cmd
