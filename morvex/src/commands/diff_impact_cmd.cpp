/*
 * Reports which indexed files may be affected by the commits between a git ref and HEAD. Git
 * supplies the changed paths; the index supplies their risk, subsystem and exports, and the files
 * that import them or call their symbols. Each changed path becomes one ChangedImpact, while
 * callers are also collected in shared sets for the summary. The lookup tables hold views and
 * pointers into the loaded index lists, so those lists must stay unchanged until the report is
 * written.
 */
#include "morvex/src/commands/diff_impact_cmd.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/commands/path_cmd.hpp"
#include "morvex/src/index/git.hpp"

namespace morvex::commands::diff_impact_cmd {

namespace {

namespace fs = std::filesystem;

// Kept in seconds because the timeout message prints the bare count followed by "s".
constexpr auto kGitLimit = std::chrono::seconds(90);

// Both bounds are inclusive: 0.7 is high, 0.69 is medium, and anything under 0.4 gets no tag. The
// summary counts high-risk files with its own 0.7, which has to change together with this one.
std::string_view risk_tag(float risk) {
  if (risk >= 0.7f) return " [HIGH RISK]";
  if (risk >= 0.4f) return " [MEDIUM RISK]";
  return "";
}

}  // namespace

std::vector<std::string> git_diff_args(std::string_view git_ref) {
  // With -z each path ends in a NUL, so a line feed inside a name cannot split it. After
  // --end-of-options git takes the range as a revision, not as an option. The range compares two
  // commits, so uncommitted edits do not show up.
  return {"-c", "core.quotepath=off", "diff", "--name-only", "-z", "--end-of-options", fmt::format("{}..HEAD", git_ref)};
}

std::vector<std::string> changed_files(std::string_view git_output) {
  std::vector<std::string> out;
  while (!git_output.empty()) {
    // "a\0b\0" gives {"a", "b"}: after the last NUL the view is empty and the loop ends without an
    // empty entry. Text after the last NUL, if there is any, is kept as a final path.
    const std::size_t nul = git_output.find('\0');
    out.emplace_back(git_output.substr(0, nul));
    if (nul == std::string_view::npos) break;
    git_output.remove_prefix(nul + 1);
  }
  return out;
}

std::unordered_set<std::string> interface_symbol_set(const std::vector<index::SubsystemIndex>& subsystems) {
  std::unordered_set<std::string> out;
  // The names of all subsystems are merged, so which subsystem declared a symbol is no longer
  // known.
  for (const index::SubsystemIndex& s : subsystems) out.insert(s.interface_symbols.begin(), s.interface_symbols.end());
  return out;
}

std::vector<std::string> interface_changes(const index::FileEntry& file,
                                           const std::unordered_set<std::string>& interface_symbols) {
  std::vector<std::string> out;
  for (const std::string& e : file.exports) {
    // Compared by name alone: an export counts when any subsystem lists a symbol of that name. The
    // result keeps the order of the file's exports, repeats included.
    if (interface_symbols.contains(e)) out.push_back(e);
  }
  return out;
}

std::vector<const index::SymbolEntry*> file_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                    std::string_view path) {
  std::vector<const index::SymbolEntry*> out;
  for (const index::SymbolEntry& s : symbols) {
    // The pointers refer into `symbols`. Each call scans the whole list, and the command makes one
    // call per changed path.
    if (s.file == path) out.push_back(&s);
  }
  return out;
}

base::Status diff_impact_cmd(const fs::path& root, std::string_view git_ref) {
  const fs::path dir = index::index_dir(root);
  if (!index::files::has_project(dir)) return base::error("No index found \u2014 run morvex generate first");
  // Rejected before git is started, since an argument with a leading dash has the form of an
  // option.
  if (git_ref.starts_with('-')) {
    return base::error(fmt::format("refusing git ref '{}': a ref may not begin with '-'", git_ref));
  }
  // The outcome is a failure to run, a timeout or a finished process. The first two return early,
  // so the std::get below finds a finished one; its exit status is then checked separately.
  const base::process::Outcome outcome = index::git::run(root, git_diff_args(git_ref), kGitLimit);
  if (const auto* failed = std::get_if<base::process::Failed>(&outcome)) {
    return base::error(fmt::format("failed to run git diff: {}", failed->message));
  }
  if (std::holds_alternative<base::process::TimedOut>(outcome)) {
    return base::error(fmt::format("failed to run git diff: no answer within {} s", kGitLimit.count()));
  }
  const auto& done = std::get<base::process::Finished>(outcome);
  if (!done.success()) return base::error(fmt::format("git diff failed: {}", base::unicode::to_valid_utf8(done.err)));
  std::vector<std::string> changed = changed_files(base::unicode::to_valid_utf8(done.out));
  // The report lists the changed files in this order, whatever order git used.
  std::sort(changed.begin(), changed.end());
  // Answered before the index lists are loaded, as an empty diff needs none of them. This is a
  // success, not an error.
  if (changed.empty()) {
    const std::string out = fmt::format("No changed files between {} and HEAD.\n", git_ref);
    (void)std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return base::ok();
  }

  const auto files = index::files::or_empty(index::files::read_file_entries(dir));
  const auto subsystems = index::files::or_empty(index::files::read_subsystems(dir));
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  const auto edges = index::files::or_empty(index::files::read_edges(dir));
  std::unordered_map<std::string_view, const index::FileEntry*> file_table;
  file_table.reserve(files.size());
  for (const index::FileEntry& f : files) file_table[f.path] = &f;
  std::unordered_map<std::string_view, std::string_view> subsystem_of;
  for (const index::SubsystemIndex& s : subsystems) {
    // A file listed by several subsystems is shown under the last of them.
    for (const std::string& f : s.files) subsystem_of[f] = s.name;
  }
  const std::unordered_set<std::string> interface = interface_symbol_set(subsystems);
  std::unordered_map<std::string_view, const index::SymbolEntry*> symbol_table;
  symbol_table.reserve(symbols.size());
  // Callers are recorded as symbol ids; this table leads from an id to the file that holds the
  // calling symbol.
  for (const index::SymbolEntry& s : symbols) symbol_table[s.stable_id] = &s;
  // Importers are looked up for the changed paths only, so only theirs are kept.
  std::unordered_map<std::string_view, std::vector<std::string_view>> importers;
  for (const std::string& path : changed) importers.try_emplace(path);
  for (const index::EdgeRecord& e : edges) {
    if (const auto it = importers.find(e.to); it != importers.end()) it->second.push_back(e.from);
  }
  auto entry_of = [&](std::string_view path) -> const index::FileEntry* {
    const auto it = file_table.find(path);
    return it == file_table.end() ? nullptr : it->second;
  };
  // `none` is the text for a file outside all subsystems: changed files and callers use different
  // ones. The result is a view of that text or of a name in `subsystems`.
  auto subsystem_name = [&](std::string_view path, std::string_view none) {
    const auto it = subsystem_of.find(path);
    return it == subsystem_of.end() ? none : it->second;
  };

  // Sets shared by all changed files, so a file that calls into two of them is counted once in the
  // summary.
  std::set<std::string> production, tests;
  std::size_t hotspots = 0, high_risk = 0, interface_files = 0;
  std::vector<ChangedImpact> impacts;
  for (const std::string& path : changed) {
    ChangedImpact impact;
    impact.path = path;
    impact.subsystem = subsystem_name(path, "(no subsystem)");
    // A changed path that the index does not know, such as a deleted file, still gets its row,
    // only without data from an entry.
    if (const index::FileEntry* entry = entry_of(path)) {
      impact.hotspot = entry->hotspot;
      impact.risk_score = entry->risk_score;
      impact.interface_changes = interface_changes(*entry, interface);
    }
    hotspots += impact.hotspot ? 1 : 0;
    high_risk += impact.risk_score >= 0.7f ? 1 : 0;
    interface_files += impact.interface_changes.empty() ? 0 : 1;
    // Callers come from two sources, symbol references and import edges. The set merges them, so a
    // file found both ways is listed once.
    std::set<std::string_view> callers;
    for (const index::SymbolEntry* s : file_symbols(symbols, path)) {
      for (const std::string& id : s->callers) {
        // An id that the symbol table does not hold is skipped, as no file can be named for it.
        if (const auto it = symbol_table.find(id); it != symbol_table.end()) callers.insert(it->second->file);
      }
    }
    if (const auto it = importers.find(path); it != importers.end()) {
      for (std::string_view from : it->second) {
        if (from != path) callers.insert(from);
      }
    }
    for (std::string_view caller : callers) {  // a set of views: ascending byte order
      const index::FileEntry* entry = entry_of(caller);
      // A caller counts as a test only if its index entry says so; one without an entry is counted
      // as production.
      const bool test = entry != nullptr && entry->file_kind == tarnwick::file_context::FileContextKind::Test;
      (test ? impact.test_callers : impact.production_callers).emplace_back(caller);
      (test ? tests : production).emplace(caller);
    }
    impacts.push_back(std::move(impact));
  }

  const std::size_t without = static_cast<std::size_t>(std::count_if(impacts.begin(), impacts.end(), [](const auto& i) {
    return i.production_callers.empty() && i.test_callers.empty();
  }));
  // A caller's kind depends on its path alone, so the two sets do not overlap and this union has
  // exactly as many files as both together.
  std::set<std::string> affected = production;
  affected.insert(tests.begin(), tests.end());
  std::string out = fmt::format("Impact analysis: {}..HEAD\n\n", git_ref);
  out += "Impact summary:\n";
  out += fmt::format("  Changed files: {}\n", changed.size());
  out += fmt::format("  Direct callers: {} production, {} tests\n", production.size(), tests.size());
  out += fmt::format("  Files without direct callers: {}\n", without);
  out += "  Caller resolution: static-analysis candidates (import edges + name-matched symbol refs); no LSP type "
         "resolution applied\n";
  out += fmt::format("  Risk flags: {} hotspots, {} high-risk, {} interface changes\n", hotspots, high_risk,
                     interface_files);
  if (affected.empty()) {
    out += "  Affected files: none found\n";
  } else {
    out += fmt::format("  Affected files: {}\n", fmt::join(affected, ", "));
  }
  out += "\n";
  for (const ChangedImpact& i : impacts) {
    out += fmt::format("  {}{}{}   subsystem: {}\n", i.path, i.hotspot ? " [HOTSPOT]" : "", risk_tag(i.risk_score),
                       i.subsystem);
    if (!i.interface_changes.empty()) {
      out += fmt::format("    [INTERFACE CHANGE] {}\n", fmt::join(i.interface_changes, ", "));
    }
    if (!i.production_callers.empty()) {
      out += "    Callers:\n";
      for (const std::string& c : i.production_callers) {
        out += fmt::format("      {}   ({})\n", path_cmd::file_name(c), subsystem_name(c, "\u2014"));
      }
    }
    if (!i.test_callers.empty()) {
      out += "    Tests covering changed path:\n";
      for (const std::string& c : i.test_callers) out += fmt::format("      {}\n", path_cmd::file_name(c));
    }
  }
  // Repeats the empty result at the end, where it can be seen after a long list of changed files.
  if (affected.empty()) out += "\nNo direct callers found for changed files.\n";
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::diff_impact_cmd
