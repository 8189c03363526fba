// The incremental refresh: the records of a few changed files made again from their
// text and put in their places in the index files, everything else left as written.
// files.json and symbols.json are handled as the writer laid them out, element by
// element, so that a refresh of one file costs a copy of the text rather than a read and
// a write of every record.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "base/src/json/reader.hpp"
#include "base/src/json/writer.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/generate_cmd_refresh.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/embeddings.hpp"
#include "morvex/src/generator/entry.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/inference/layer.hpp"
#include "morvex/src/inference/topology.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/taxonomy.hpp"

namespace morvex::commands::generate_cmd {

namespace {

namespace fs = std::filesystem;
namespace codec = base::json::codec;
namespace writer = base::json::writer;
namespace reader = base::json::reader;
using refresh::Change;
using refresh::FileSlot;
using refresh::ListText;
using refresh::decode;
using refresh::refreshed_symbols;
using refresh::string_of;

// Whether two lists of element texts are the same text.
bool same_elements(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // An element left as it was is still a view into the text that was read, so equal address and
    // length settle it without comparing characters. Only elements made again reach the comparison
    // below.
    if (a[i].data() == b[i].data() && a[i].size() == b[i].size()) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The order of the map: by layer first, then by path within a layer. Layer 1 "src/z.cpp" comes
// before layer 2 "src/a.cpp". Equal pairs give false both ways, as std::sort requires.
bool before_in_map(std::uint8_t layer_a, std::string_view a, std::uint8_t layer_b, std::string_view b) {
  return layer_a != layer_b ? layer_a < layer_b : a < b;
}

// Records of a file list in map order (quality.json, style.json's entries): the changed
// files' records out, their new ones in where the map puts them.
template <class R, class FileOf>
void replace_in_map_order(std::vector<R>& records, const std::vector<FileSlot>& files,
                          const std::set<std::string>& changed, std::map<std::string, R> made, FileOf file_of) {
  // The keys are views into the paths of files, so that list must not change while this map is in
  // use.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < files.size(); ++i) position.emplace(files[i].path, i);
  const auto place = [&](const std::string& path) {
    const auto at = position.find(path);
    // A path that is not in the file list gets the position after the last one, so its record
    // sorts to the end instead of being dropped.
    return at == position.end() ? files.size() : at->second;
  };
  std::vector<std::pair<std::size_t, R>> fresh;
  for (auto& [path, r] : made) fresh.emplace_back(place(path), std::move(r));
  std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<R> out;
  out.reserve(records.size() + fresh.size());
  std::size_t next = 0;
  for (R& r : records) {
    if (changed.contains(file_of(r))) continue;
    const std::size_t p = place(file_of(r));
    // New records with a smaller position go out before the kept one. With files a, b, c at
    // positions 0, 1, 2, kept records of a and c and a new one of b, a goes out first, then b
    // because 1 < 2, then c.
    for (; next < fresh.size() && fresh[next].first < p; ++next) out.push_back(std::move(fresh[next].second));
    out.push_back(std::move(r));
  }
  for (; next < fresh.size(); ++next) out.push_back(std::move(fresh[next].second));
  records = std::move(out);
}

// Only the edges are filled in; the nodes stay empty. An edge that is neither a call nor a trait
// becomes an import, and the presence of an annotation stands for intra_package.
types::DependencyMap graph_of(const std::vector<index::EdgeRecord>& edges) {
  types::DependencyMap g;
  g.edges.reserve(edges.size());
  for (const index::EdgeRecord& e : edges) {
    types::DepKind kind = types::DepKind::Import;
    if (e.kind == index::EdgeKind::Call) kind = types::DepKind::Call;
    if (e.kind == index::EdgeKind::Trait) kind = types::DepKind::Trait;
    g.edges.push_back(types::DepEdge{e.from, e.to, kind, e.annotation.has_value()});
  }
  return g;
}

// The refresh with the index lock held.
base::Result<bool> refresh_locked(const fs::path& root, const std::vector<std::string>& listed) {
  const fs::path dir = root / index::kIndexDirName;
  auto project_read = index::files::read_project(dir);
  if (const auto* f = std::get_if<index::files::ReadFailure>(&project_read)) {
    if (f->kind == index::files::FailureKind::Undecodable) return base::error("Cannot parse project.json: " + f->cause);
    return base::error(fmt::format("Cannot read {}: {}", "project.json", f->cause));
  }
  index::ProjectIndex project = std::move(std::get<index::ProjectIndex>(project_read));

  // What each path is now; one already as recorded (another refresh did it) is passed over.
  std::vector<Change> changes;
  std::set<std::string> seen;
  for (const std::string& path : listed) {
    if (!seen.insert(path).second) continue;
    // A refusal returns from the whole refresh, not just from this path. It comes before anything
    // is written, so the other listed paths are left as they were too.
    const auto refused = [&] { return base::error(fmt::format("Cannot refresh {}: only a generation can follow it", path)); };
    if (!index::freshness::names_a_file_inside(path) || index::freshness::is_whole_tree_setting(path)) {
      return refused();
    }
    // A generation maps regular files alone (no links, no directories).
    std::error_code ec;
    // symlink_status does not follow links, so a path that has become a link or a directory has no
    // current fingerprint and is treated like a deleted file.
    const bool regular = fs::is_regular_file(fs::symlink_status(root / path, ec));
    const std::optional<std::string> now =
        regular ? index::freshness::hash_current_file(root / path) : std::optional<std::string>();
    const auto recorded = project.file_hashes.find(path);
    const auto skipped = project.skipped_files.find(path);
    const bool indexed = recorded != project.file_hashes.end();
    // The path is neither on disk nor in either record, for example a file created and deleted
    // between two refreshes, so there is nothing to change.
    if (!now && !indexed && skipped == project.skipped_files.end()) continue;
    if (now && indexed && *now == recorded->second) continue;
    if (now && skipped != project.skipped_files.end() && *now == skipped->second) continue;
    // A manifest that comes or goes changes the sub-projects every entry is made in.
    if ((!now || !indexed) && index::freshness::reaches_beyond_itself(path)) return refused();
    Change c;
    c.path = path;
    if (now) {
      base::Result<std::string> source = generator::read_source(root / path);
      if (!source) {
        std::fputs(fmt::format("warning: skipping {}: {}\n", path, source.message()).c_str(), stderr);
        c.kind = Change::Kind::Skipped;
        // The fallback word matches no real fingerprint, so a later refresh that can hash the file
        // sees it as changed and tries it again.
        c.fingerprint = index::freshness::hash_current_file(root / path).value_or("unreadable");
      } else {
        c.kind = Change::Kind::Mapped;
        c.digest = base::sha256::digest(*source);
        // Fingerprint and digest come from the bytes just read, not from the earlier hash. If the
        // file changed between the two reads, the recorded fingerprint still belongs to the text
        // the records are made from.
        c.fingerprint = index::freshness::fingerprint_bytes(*source, c.digest, index::freshness::ZeroByteTest::Apply);
        c.facts.source = std::move(*source);
      }
    }
    changes.push_back(std::move(c));
  }
  // Nothing differs from what is recorded, so the other index files are not even read.
  if (changes.empty()) return false;

  // The index as it stands.
  auto now = refresh::read_index(dir);
  if (!now) return now.error();
  auto* const symbols = &now->symbols;
  auto* const file_list = &now->files;
  auto* const edges = &now->edges;
  auto* const quality = &now->quality;
  auto* const style = &now->style;
  auto* const subsystems = &now->subsystems;

  std::set<std::string> changed_paths;
  std::set<std::string> gone_paths;  // no longer in the map
  for (const Change& c : changes) {
    changed_paths.insert(c.path);
    // Gone and skipped files are treated alike from here on: both leave the map. They part again
    // only in project.json, where a skipped file keeps a fingerprint.
    if (c.kind != Change::Kind::Mapped) gone_paths.insert(c.path);
  }

  // files.json as it stands, and the old records of the changed files.
  std::vector<FileSlot> files;
  std::map<std::string, index::FileEntry> old_records;
  static const writer::PrettyMember kPath("path");
  static const writer::PrettyMember kLayer("layer");
  for (const std::string_view e : file_list->elements) {
    const auto path_token = kPath.in(e);
    const auto layer_token = kLayer.in(e);
    std::optional<std::string> path = path_token ? string_of(*path_token) : std::nullopt;
    if (!path || !layer_token) return base::error("Cannot parse files.json: a record without its path or layer");
    // The old record of a changed file is decoded only for its layer, which is needed further
    // down. The other elements stay undecoded views into the text.
    if (changed_paths.contains(*path)) {
      auto r = decode<index::FileEntry>(e, "files.json");
      if (!r) return r.error();
      old_records.insert_or_assign(*path, std::move(*r));
      continue;
    }
    // The token is a view without a terminating zero, so it is copied to a string for atoi. The
    // clamp keeps the number within a byte: 300 would become 255 rather than wrap to 44.
    const int layer = std::atoi(std::string(*layer_token).c_str());
    files.push_back(FileSlot{std::move(*path), static_cast<std::uint8_t>(std::clamp(layer, 0, 255)), e, nullptr});
  }

  // The edges without the files that left the map; what they say of every file lags.
  std::vector<index::EdgeRecord> kept_edges;
  // Edges are only taken away here, never added: those of a file that is still mapped stay as
  // recorded, even if its imports have changed. The kept ones are moved out, so after this loop
  // only the size of the old list is of use.
  for (index::EdgeRecord& e : *edges) {
    if (!gone_paths.contains(e.from) && !gone_paths.contains(e.to)) kept_edges.push_back(std::move(e));
  }
  const bool edges_changed = kept_edges.size() != edges->size();
  const types::DependencyMap graph = graph_of(kept_edges);

  // The map entries of the files read: as a generation builds them, then tagged from the graph.
  std::vector<fs::path> manifests;
  // The manifests are gathered from the recorded paths rather than by walking the tree. A manifest
  // can also stand among the skipped files, so both lists are searched, and the sort merges them
  // into one order by path.
  for (const auto& [key, fingerprint] : project.file_hashes) {
    if (path_utils::is_subproject_manifest(fs::path(key).filename().native())) manifests.push_back(root / key);
  }
  for (const auto& [key, fingerprint] : project.skipped_files) {
    if (path_utils::is_subproject_manifest(fs::path(key).filename().native())) manifests.push_back(root / key);
  }
  std::sort(manifests.begin(), manifests.end());
  const std::vector<path_utils::Subproject> subprojects = path_utils::find_subprojects(manifests, root);
  const tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::load_taxonomy(root);
  // The tagging passes work on a whole map, so the new entries are put into a temporary one with a
  // single layer. That layer does not decide where the entries end up.
  types::MorvexFile tagged;
  tagged.layers.emplace_back();
  for (Change& c : changes) {
    if (c.kind != Change::Kind::Mapped) continue;
    const fs::path file = root / c.path;
    // Each file analysed from its parse to its symbols in one go, while this thread's
    // memo of the parse holds its tree.
    c.facts = generator::extract_file_facts(file.native(), std::move(c.facts.source), c.digest);
    const path_utils::SubprojectMatch match = path_utils::match_subproject(c.path, subprojects);
    const inference::layer::Placement placement = inference::layer::infer_placement(match.inner, file.native(), c.facts.source);
    c.entry = generator::entry::create_entry_for_record(c.path, match.inner, file, c.facts, placement.layer, match.dir,
                                                        taxonomy);
    c.entry.library_layer = placement.library_layer;
    c.entry.engine_by_stereotype = placement.engine_by_stereotype;
    const auto old = old_records.find(c.path);
    // A generation settles layers from the full graph, a step the refresh does not take. A file
    // already in the map therefore keeps its recorded layer, and only a new one gets the layer
    // inferred from its path and text.
    c.layer = old != old_records.end() ? old->second.layer : placement.layer;
    tagged.layers.front().entries.push_back(c.entry);
    c.symbols = extract_file_symbols(file.native(), c.path, c.facts);
    c.calls = file_calls(c.path, c.facts);
  }
  deps::apply_dependency_tags(tagged, graph);
  inference::topology::apply_topology_inference(tagged);
  const std::map<std::string, std::uint32_t> fan_in = deps::compute_fan_in(graph);
  const std::map<std::string, std::uint32_t> weighted = deps::compute_weighted_fan_in(graph);
  const auto lookup = [](const std::map<std::string, std::uint32_t>& m, const std::string& key) {
    const auto at = m.find(key);
    // A file that no remaining edge points to has no key in the map, which means a count of zero.
    return at == m.end() ? 0u : at->second;
  };
  {
    // The tagged entries go back by counting: the n-th entry of the layer belongs to the n-th
    // mapped change. This holds only while the passes above leave the order of the entries alone.
    std::size_t i = 0;
    for (Change& c : changes) {
      if (c.kind != Change::Kind::Mapped) continue;
      c.entry = std::move(tagged.layers.front().entries[i++]);
    }
  }

  // files.json: each new record where its layer and path put it.
  std::vector<Change*> made;
  for (Change& c : changes) {
    if (c.kind == Change::Kind::Mapped) made.push_back(&c);
  }
  std::sort(made.begin(), made.end(), [](const Change* a, const Change* b) {
    return before_in_map(a->layer, a->path, b->layer, b->path);
  });
  {
    std::vector<FileSlot> merged;
    merged.reserve(files.size() + made.size());
    std::size_t next = 0;
    for (FileSlot& f : files) {
      // A merge of two lists in the same order. With (1, a) and (2, b) in the index and (1, c)
      // made new, a goes first, then c because layer 1 is before layer 2, then b. The new slots
      // carry their change and no text yet.
      for (; next < made.size() && before_in_map(made[next]->layer, made[next]->path, f.layer, f.path); ++next) {
        merged.push_back(FileSlot{made[next]->path, made[next]->layer, {}, made[next]});
      }
      merged.push_back(std::move(f));
    }
    for (; next < made.size(); ++next) merged.push_back(FileSlot{made[next]->path, made[next]->layer, {}, made[next]});
    files = std::move(merged);
  }
  std::vector<std::string_view> file_elements;
  file_elements.reserve(files.size());
  for (FileSlot& f : files) {
    if (f.change != nullptr) {
      const index::FileEntry record =
          file_record(f.change->entry, f.layer, lookup(fan_in, f.path), lookup(weighted, f.path));
      // The slot keeps only a view, and the string made here ends with the statement, so its text
      // is handed to the list, which gives back the view to use.
      f.element = file_list->add(codec::to_pretty_element(record));
    }
    file_elements.push_back(f.element);
  }
  // The check stands before the first write, so a refresh that would empty the map leaves the
  // index on disk untouched.
  if (files.empty()) return base::error("Generated map would be empty; run a full generation");

  // symbols.json.
  std::vector<Change*> all;
  for (Change& c : changes) all.push_back(&c);
  // All changes are passed, not only the mapped ones, since the symbols of files that left the map
  // have to go as well.
  auto symbol_elements = refreshed_symbols(*symbols, all, files);
  if (!symbol_elements) return symbol_elements.error();

  // quality.json and style.json: per-file records, what other files give them from the graph.
  const ImportCounts imports = import_counts(graph);
  std::map<std::string, index::QualityEntry> new_quality;
  std::map<std::string, index::StyleExcerpt> new_style;
  for (const Change* c : made) {
    new_quality.emplace(c->path, quality_record(c->path, c->facts, imports));
    // A file may yield no excerpt. Its old one is dropped all the same, because
    // replace_in_map_order removes the records of all changed paths before it puts the new ones
    // in.
    if (auto excerpt = style_excerpt(root, c->entry, c->facts)) new_style.emplace(c->path, std::move(*excerpt));
  }
  replace_in_map_order(*quality, files, changed_paths, std::move(new_quality),
                       [](const index::QualityEntry& q) -> const std::string& { return q.file; });
  replace_in_map_order(style->entries, files, changed_paths, std::move(new_style),
                       [](const index::StyleExcerpt& s) -> const std::string& { return s.file; });

  // subsystems.json: no file that left the map.
  bool subsystems_changed = false;
  // Only the two lists of paths shrink. Names, densities and callers stay as recorded, and a
  // subsystem whose list becomes empty is kept.
  for (index::SubsystemIndex& s : *subsystems) {
    for (std::vector<std::string>* list : {&s.files, &s.hotspot_files}) {
      const std::size_t before = list->size();
      std::erase_if(*list, [&](const std::string& p) { return gone_paths.contains(p); });
      subsystems_changed = subsystems_changed || list->size() != before;
    }
  }

  // project.json: the fingerprints, the left-out files, the count, the entry points.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < files.size(); ++i) position.emplace(files[i].path, i);
  // Every changed path is taken out first and added again below only if its new entry is still an
  // ENTRY, so none is listed twice and a file that lost that role disappears.
  std::erase_if(project.entry_points, [&](const std::string& p) { return changed_paths.contains(p); });
  for (const Change& c : changes) {
    // Each case leaves the path in at most one of the two fingerprint lists, which the comparison
    // at the start of a refresh relies on.
    switch (c.kind) {
      case Change::Kind::Gone:
        project.file_hashes.erase(c.path);
        project.skipped_files.erase(c.path);
        break;
      case Change::Kind::Skipped:
        project.file_hashes.erase(c.path);
        project.skipped_files.insert_or_assign(c.path, c.fingerprint);
        break;
      case Change::Kind::Mapped:
        project.file_hashes.insert_or_assign(c.path, c.fingerprint);
        project.skipped_files.erase(c.path);
        if (c.entry.stereotype && *c.entry.stereotype == "ENTRY") project.entry_points.push_back(c.path);
        break;
    }
  }
  // The entry points follow the order of the map. Paths that are not in the map compare as equal
  // at the end, and the stable sort keeps their order among themselves.
  std::stable_sort(project.entry_points.begin(), project.entry_points.end(),
                   [&](const std::string& a, const std::string& b) {
                     const auto pa = position.find(a);
                     const auto pb = position.find(b);
                     return (pa == position.end() ? files.size() : pa->second) <
                            (pb == position.end() ? files.size() : pb->second);
                   });
  project.total_files = static_cast<std::uint32_t>(std::min<std::size_t>(files.size(), UINT32_MAX));
  std::tie(project.language_primary, project.languages) = project_languages(root);

  // Written in the order of a generation, project.json last: until it is written the
  // files count as changed, and a refresh made again gives the same index.
  const auto put = [&](std::string_view name, const std::string& text, bool known_changed = false) -> base::Status {
    if (base::Status s = known_changed ? replace_index_file(dir / name, text) : write_atomic(dir / name, text); !s) {
      return base::error(fmt::format("Cannot write {}: {}", name, s.message()));
    }
    return base::ok();
  };
  // Both lists are compared by their elements first, so a change that leaves all records alike
  // does not even join the text again.
  if (!same_elements(file_elements, file_list->elements)) {
    if (base::Status s = put(index::files::kFilesFile, writer::join_pretty_list(file_elements), true); !s) return s.error();
  }
  if (subsystems_changed) {
    if (base::Status s = put(index::files::kSubsystemsFile, codec::to_json(*subsystems)); !s) return s.error();
  }
  if (!same_elements(*symbol_elements, symbols->elements)) {
    if (base::Status s = put(index::files::kSymbolsFile, writer::join_pretty_list(*symbol_elements), true); !s) return s.error();
  }
  if (edges_changed) {
    if (base::Status s = put(index::files::kEdgesFile, codec::to_json(kept_edges)); !s) return s.error();
  }
  if (base::Status s = put(index::files::kQualityFile, codec::to_json(*quality)); !s) return s.error();
  if (base::Status s = put(index::files::kStyleFile, codec::to_json(*style)); !s) return s.error();
  if (!gone_paths.empty()) {
    // No vector stands for a file that left the map; the others lag until a generation.
    embeddings::EmbeddingStore store = embeddings::EmbeddingStore::load(dir);
    const std::size_t before = store.entries.size();
    std::erase_if(store.entries, [&](const embeddings::EmbeddingEntry& e) { return gone_paths.contains(e.path); });
    // The store is saved only if a vector was really removed, since a file that left the map may
    // never have had one.
    if (store.entries.size() != before) {
      if (base::Status s = store.save(dir); !s) {
        return base::error(fmt::format("Cannot write {}: {}", embeddings::kStoreFile, s.message()));
      }
    }
  }
  if (base::Status s = put(index::files::kProjectFile, codec::to_json(project)); !s) return s.error();
  return true;
}

}  // namespace

base::Result<std::chrono::nanoseconds> incremental_refresh(const fs::path& root, const std::vector<std::string>& changed) {
  // The clock starts before the lock is taken, so the time returned includes any wait for another
  // run.
  const auto start = std::chrono::steady_clock::now();
  const fs::path dir = root / index::kIndexDirName;
  std::error_code ec;
  // Taking the index lock creates the index directory when it is missing. Without this check, a
  // refresh of a tree that was never generated would leave an empty one behind.
  if (!fs::is_directory(dir, ec)) {
    return base::error(fmt::format("Cannot read {}: {}", "project.json", "No such file or directory"));
  }
  base::Result<bool> done = false;
  // The lock function returns nothing, so the result comes out through the captured variable. The
  // body runs with the root's mutex held, and that mutex is not recursive: code called from it
  // must not take the index lock of the same root again.
  with_index_lock(root, [&] { done = refresh_locked(root, changed); });
  // This tests for an error, not for the value inside: a refresh that found nothing to do gives
  // false and still counts as a success.
  if (!done) return done.error();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::fputs(fmt::format("! Incrementally refreshed {} file(s) in {}ms\n", changed.size(),
                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())
                 .c_str(),
             stderr);
  return elapsed;
}

}  // namespace morvex::commands::generate_cmd
