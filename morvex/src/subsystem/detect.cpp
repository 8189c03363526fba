/*
 * Decides how a repository's files are split into subsystems and fills in what is known about
 * each. Workspace and package strategies are tried in a fixed order and the first with a result
 * wins; otherwise the dependency clusters or their directory fallback answer. Enrichment then
 * derives interface symbols, hotspot files and external callers, and has to run before cluster
 * naming, which takes its words from those symbols and files. Enrichment tells subsystems apart by
 * name, so names must be unique by then. A caller's memo lets a detection with unchanged inputs
 * skip grouping, enrichment and naming.
 */
#include "morvex/src/subsystem/detect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "morvex/src/exports.hpp"
#include "morvex/src/subsystem/cluster.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace morvex::subsystem::detect {

namespace fs = std::filesystem;

std::string normalize_path(std::string_view path) {
  std::vector<std::string_view> parts;
  const bool rooted = path.starts_with('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Keeps "." only as the first component of a relative path: "./a//b/./c/" becomes "./a/b/c". A
    // ".." is an ordinary component here and is not resolved.
    if (!part.empty() && (part != "." || (start == 0 && !rooted))) parts.push_back(part);
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || rooted) out += '/';
    out += walk::lossy_utf8(parts[i]);
  }
  return out;
}

std::string shared_dir_prefix_name(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string_view>> dirs;
  for (const std::string& path : paths) {
    const std::size_t last = path.rfind('/');
    // Files at the root have no directory to compare and are left out; when no others remain the
    // name is "core".
    if (last == std::string::npos || last == 0) continue;
    std::vector<std::string_view> segments;
    const std::string_view dir = std::string_view(path).substr(0, last);
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = dir.find('/', start);
      segments.push_back(dir.substr(start, slash == std::string_view::npos ? slash : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    dirs.push_back(std::move(segments));
  }
  if (dirs.empty()) return "core";
  std::size_t shortest = dirs[0].size();
  for (const auto& d : dirs) shortest = std::min(shortest, d.size());
  // k counts the leading segments that all directories share. For "src/net/a.cpp" and
  // "src/net/tcp/b.cpp" it stops at 2, the length of the shorter directory, and the name is "net";
  // for "src/a.cpp" and "lib/b.cpp" it is 0 and the name is "src".
  std::size_t k = 0;
  while (k < shortest && std::all_of(dirs.begin(), dirs.end(), [&](const auto& d) { return d[k] == dirs[0][k]; })) {
    ++k;
  }
  const std::string_view segment = dirs[0][k == 0 ? 0 : k - 1];
  // Paths that begin with "/" have an empty first segment, which cannot serve as a name.
  return segment.empty() ? "core" : std::string(segment);
}

void make_names_unique(std::vector<index::SubsystemIndex>& subsystems) {
  // Collects all names before any renaming, so that a new name cannot take one that stands later
  // in the list: "a", "a", "a-2" becomes "a", "a-3", "a-2".
  std::set<std::string> all;
  for (const auto& s : subsystems) all.insert(s.name);
  std::set<std::string> given;
  for (auto& s : subsystems) {
    if (given.insert(s.name).second) continue;
    std::size_t n = 2;
    while (all.contains(fmt::format("{}-{}", s.name, n))) ++n;
    s.name = fmt::format("{}-{}", s.name, n);
    all.insert(s.name);
    given.insert(s.name);
  }
}

// ----- enrichment --------------------------------------------------------------------

std::vector<std::string> collect_interface_symbols(const std::map<std::string_view, std::uint32_t>& incoming,
                                                   const std::map<std::string_view, const std::vector<std::string>*>& exports) {
  std::vector<std::string> out;
  for (const auto& [path, count] : incoming) {
    if (count < 3) continue;
    const auto it = exports.find(path);
    if (it == exports.end()) continue;
    for (const std::string& name : *it->second) {
      // The parameter named exports does not hide the namespace here, because a name before "::"
      // is looked up among namespaces and types, not variables.
      if (!exports::is_cpp_macro_interface_symbol(path, name)) out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> top_hotspot_files(const std::set<std::string_view>& members,
                                           const std::map<std::string_view, std::uint32_t>& fan_in) {
  std::vector<std::pair<std::uint32_t, std::string_view>> ranked;
  for (const std::string_view path : members) {
    const auto it = fan_in.find(path);
    // A member without a fan-in record ranks as 0, and the check below then keeps it out even when
    // fewer than two others qualify.
    ranked.emplace_back(it == fan_in.end() ? 0 : it->second, path);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranked.size() && i < 2; ++i) {
    if (ranked[i].first > 0) out.emplace_back(ranked[i].second);
  }
  return out;
}

void enrich_subsystems(std::vector<index::SubsystemIndex>& subsystems, const std::vector<index::FileEntry>& files,
                       const types::DependencyMap& deps) {
  if (subsystems.empty()) return;
  // The tables view names and paths, which enrichment leaves alone.
  std::map<std::string_view, std::string_view> owner;
  // A path listed by two subsystems is owned by the later one.
  for (const auto& s : subsystems) {
    for (const std::string& path : s.files) owner.insert_or_assign(path, s.name);
  }
  std::map<std::string_view, const std::vector<std::string>*> exports;
  std::map<std::string_view, std::uint32_t> fan_in;
  for (const index::FileEntry& f : files) {
    exports.insert_or_assign(f.path, &f.exports);
    fan_in.insert_or_assign(f.path, f.fan_in);
  }
  // An edge counts for its target in every subsystem that lists the target, unless
  // both ends have one owner: so each target's count is the same in all of them.
  std::map<std::string_view, std::uint32_t> incoming_by_path;
  for (const types::DepEdge& e : deps.edges) {
    const auto to = owner.find(e.to);
    const auto from = owner.find(e.from);
    // An end that no subsystem owns counts as outside, so an edge from an unlisted file still
    // counts for its target.
    if (to != owner.end() && from != owner.end() && to->second == from->second) continue;
    // Counts edges and not files: a file with two edges to the target adds 2.
    ++incoming_by_path[e.to];
  }
  for (auto& s : subsystems) {
    // A set, so a path that a subsystem lists twice adds its incoming edges once.
    const std::set<std::string_view> members(s.files.begin(), s.files.end());
    std::map<std::string_view, std::uint32_t> incoming;
    std::uint64_t total = 0;
    for (const std::string_view path : members) {
      const auto it = incoming_by_path.find(path);
      if (it == incoming_by_path.end()) continue;
      incoming.emplace(path, it->second);
      total += it->second;
    }
    if (s.interface_symbols.empty()) s.interface_symbols = collect_interface_symbols(incoming, exports);
    // Keeps the larger of the count already there and the edge total, so a cluster with 2 distinct
    // callers and 5 incoming edges ends at 5. The total is summed in 64 bits and capped before
    // narrowing, as it could otherwise wrap to a small number.
    s.external_callers = std::max<std::uint32_t>(s.external_callers, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));
    // Hotspots flagged in the index take precedence; the fan-in ranking steps in when the
    // subsystem has none.
    if (s.hotspot_files.empty()) s.hotspot_files = top_hotspot_files(members, fan_in);
  }
}

// ----- cluster naming ----------------------------------------------------------------

namespace {

constexpr std::string_view kStopWords[] = {"is", "do", "get", "set", "has", "run"};

// Takes words from the file name up to its first dot and from the innermost directory:
// "src/net/pool.test.cpp" passes on "pool" and "net", and leaves out "src" and "test".
void add_path_tokens(std::string_view path, std::uint32_t weight, std::map<std::string, std::uint32_t>& weights) {
  const std::size_t last = path.rfind('/');
  const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  add_swum_tokens(name.substr(0, name.find('.')), weight, weights);
  if (last == std::string_view::npos) return;
  const std::string_view dir = path.substr(0, last);
  const std::string_view dir_name = dir.substr(dir.rfind('/') == std::string_view::npos ? 0 : dir.rfind('/') + 1);
  if (!dir_name.empty()) add_swum_tokens(dir_name, weight, weights);
}

// Splits at dots first, because add_swum_tokens drops everything after a "<" or "::". In
// "Pool<int>.acquire" the cut then affects the first part alone, and "acquire" still counts.
void add_symbol_tokens(std::string_view symbol, std::uint32_t weight, std::map<std::string, std::uint32_t>& weights) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = symbol.find('.', start);
    add_swum_tokens(symbol.substr(start, dot == std::string_view::npos ? dot : dot - start), weight, weights);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

std::vector<std::string> strongest_first(const std::map<std::string, std::uint32_t>& weights) {
  std::vector<std::pair<std::string, std::uint32_t>> ranked(weights.begin(), weights.end());
  // The map yields its words in ascending order and the sort is stable, so words of equal weight
  // stay alphabetical and the names come out the same each time.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  out.reserve(ranked.size());
  for (auto& [token, weight] : ranked) out.push_back(std::move(token));
  return out;
}

}  // namespace

void add_swum_tokens(std::string_view text, std::uint32_t weight, std::map<std::string, std::uint32_t>& weights) {
  // When a marker is absent, find gives npos and the whole text stays. "std::vector<int>" is cut
  // to "std::vector" and then to "std".
  text = text.substr(0, text.find('<'));
  text = text.substr(0, text.find('>'));
  text = text.substr(0, text.find("::"));
  for (std::string& word : tarnwick::swum::splitter::split_identifier(text)) {
    if (word.empty() || std::find(std::begin(kStopWords), std::end(kStopWords), word) != std::end(kStopWords)) continue;
    // Weights add up over calls that share the map, so a word found in two hotspot files at weight
    // 2 reaches 4.
    weights[std::move(word)] += weight;
  }
}

std::vector<std::string> cluster_tokens(const index::SubsystemIndex& subsystem) {
  std::map<std::string, std::uint32_t> weights;
  for (const std::string& path : subsystem.hotspot_files) add_path_tokens(path, 2, weights);
  for (const std::string& symbol : subsystem.interface_symbols) add_symbol_tokens(symbol, 1, weights);
  return strongest_first(weights);
}

// With the tokens "net", "pool" and "tcp", skip 1 and take 2 give "pool-tcp". A skip past the end
// leaves nothing and gives "core".
std::string name_from_tokens(const std::vector<std::string>& tokens, std::size_t skip, std::size_t take) {
  std::string out;
  for (std::size_t i = skip; i < tokens.size() && i < skip + take; ++i) {
    if (!out.empty()) out += '-';
    out += tokens[i];
  }
  return out.empty() ? "core" : out;
}

std::string derive_cluster_name(const index::SubsystemIndex& subsystem) {
  const std::vector<std::string> tokens = cluster_tokens(subsystem);
  // Without any token, as when there are neither hotspot files nor interface symbols, the name
  // comes from the directories of the files.
  return tokens.empty() ? shared_dir_prefix_name(subsystem.files) : name_from_tokens(tokens, 0, 2);
}

void name_cluster_subsystems(std::vector<index::SubsystemIndex>& subsystems) {
  // Holds the names handed out in this pass with a counter for each; subsystems without the
  // "cluster-" prefix are not entered.
  std::map<std::string, std::uint32_t> given;
  for (auto& s : subsystems) {
    if (!s.name.starts_with("cluster-")) continue;
    const std::vector<std::string> tokens = cluster_tokens(s);
    const std::string preferred = derive_cluster_name(s);
    std::string chosen;
    // Tries the first two words, then the second and third, then the first three, and takes the
    // first name still free: "net-pool", "pool-tcp", "net-pool-tcp".
    for (const std::string& option : {preferred, name_from_tokens(tokens, 1, 2), name_from_tokens(tokens, 0, 3)}) {
      if (given.emplace(option, 1).second) {
        chosen = option;
        break;
      }
    }
    // All three were taken. The counter of the preferred name starts at 1, so the first number
    // given is 2, as in "net-pool-2". No option is ever empty, so an empty choice can mean nothing
    // else.
    if (chosen.empty()) chosen = fmt::format("{}-{}", preferred, ++given[preferred]);
    s.name = std::move(chosen);
  }
}

std::string derive_cluster_description(const index::SubsystemIndex& subsystem) {
  std::map<std::string, std::uint32_t> weights;
  for (const std::string& path : subsystem.hotspot_files) add_path_tokens(path, 2, weights);
  for (const std::string& symbol : subsystem.interface_symbols) add_symbol_tokens(symbol, 1, weights);
  // Unlike the name, the description also draws on every file of the subsystem, at weight 1. A
  // hotspot file that is listed there too therefore counts 3 in all.
  for (const std::string& path : subsystem.files) add_path_tokens(path, 1, weights);
  const std::vector<std::string> tokens = strongest_first(weights);
  std::string label;
  for (std::size_t i = 0; i < tokens.size() && i < 3; ++i) {
    if (!label.empty()) label += ' ';
    label += tokens[i];
  }
  // The files themselves gave no words either, so the label falls back to their shared directory.
  if (tokens.empty()) label = shared_dir_prefix_name(subsystem.files);
  return fmt::format("{} ({} files)", label, subsystem.files.size());
}

// ----- detection ---------------------------------------------------------------------

namespace {

SubsystemDetection detect_uncached(std::vector<index::SubsystemIndex> list, const std::vector<index::FileEntry>& files,
                                   const types::DependencyMap& deps) {
  // Workspace members and packages keep their own names; a repeated one is numbered so
  // that the tables keyed on names keep them apart.
  if (!list.empty()) {
    make_names_unique(list);
    // Runs after the renaming, because its owner table compares names: two subsystems of one name
    // would pass for one, and the edges between them would not count as external.
    enrich_subsystems(list, files, deps);
    return {std::move(list), std::nullopt};
  }
  SubsystemDetection found = cluster::clusters_or_directory_fallback(files, deps);
  // Must come before the naming below, which reads the interface symbols and hotspot files filled
  // in here.
  enrich_subsystems(found.subsystems, files, deps);
  name_cluster_subsystems(found.subsystems);
  for (auto& s : found.subsystems) {
    // Tests the purpose and not the name, since the "cluster-" prefix is gone by now. Directory
    // and flat fallbacks keep their own purpose.
    if (s.purpose.starts_with("Dense dependency cluster")) s.purpose = derive_cluster_description(s);
  }
  return found;
}

}  // namespace

SubsystemDetection detect_subsystems(const fs::path& root, const std::vector<index::FileEntry>& files,
                                     const types::DependencyMap& deps, DetectMemo* memo) {
  std::vector<index::SubsystemIndex> members;
  // A monorepo's packages, of whichever kind, before the dependency clusters.
  for (const auto strategy : {cargo_workspace_subsystems, js_workspace_subsystems, go_package_subsystems,
                              python_project_subsystems, python_package_subsystems}) {
    // Runs on every call, memo or not, since the strategies are given the root and their answer is
    // one of the inputs compared below.
    members = strategy(root, files);
    if (!members.empty()) break;
  }
  if (memo == nullptr) return detect_uncached(std::move(members), files, deps);
  std::vector<DetectedFile> read;
  read.reserve(files.size());
  // Copies the fields of a record that grouping and enrichment use. If either comes to read
  // another field, it must be added to DetectedFile too, or a change in it would go unnoticed and
  // the old result would be returned.
  for (const index::FileEntry& f : files) read.push_back({f.path, f.file_kind, f.exports, f.fan_in, f.hotspot});
  // The lists are compared in order, so the same files in another order are grouped again. The
  // root is not compared, so a memo must serve a single root.
  if (memo->filled && memo->members == members && memo->files == read && memo->deps == deps) return memo->result;
  // Members are copied here because the call below still moves them away. The memo is replaced
  // once the result is complete, so an exception on the way leaves the old inputs and result
  // together.
  DetectMemo next{true, members, std::move(read), deps, {}};
  next.result = detect_uncached(std::move(members), files, deps);
  *memo = std::move(next);
  return memo->result;
}

}  // namespace morvex::subsystem::detect
