/*
 * Builds the layered map document of a repository from its root directory. generate_with_cache is
 * the main path: it collects the files, drops cached facts of files no longer collected, has the
 * rest analysed and sorted into layers, and marks entry points last, on the finished document. The
 * FactsCache travels through all of this and may come from an earlier run, in which case unchanged
 * files keep their records. FactsCache::load is the way to refresh a single file outside such a
 * pass.
 */
#include "morvex/src/generator.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/exports.hpp"
#include "morvex/src/generator/collect.hpp"
#include "morvex/src/generator/entry_points.hpp"
#include "morvex/src/tag_vocab.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::generator {

CachedFileFacts extract_file_facts(std::string_view path, std::string source,
                                   const std::array<unsigned char, 32>& digest) {
  CachedFileFacts out;
  out.facts = tarnwick::facts::Facts::extract(path, source);
  out.linked_docs = out.facts.doc_comments;
  // With no declarations the function list is passed as it is, which saves a copy. Otherwise
  // functions and declarations are joined first, so that a symbol that is only declared can also
  // be reported as undocumented.
  if (out.facts.declarations.empty()) {
    out.undocumented = tarnwick::doc_linker::undocumented_public_symbols(out.facts.functions, out.facts.types,
                                                                        out.facts.statics, out.linked_docs);
  } else {
    std::vector<tarnwick::functions::model::FunctionDef> all = out.facts.functions;
    all.insert(all.end(), out.facts.declarations.begin(), out.facts.declarations.end());
    out.undocumented =
        tarnwick::doc_linker::undocumented_public_symbols(all, out.facts.types, out.facts.statics, out.linked_docs);
  }
  out.has_file_doc = tarnwick::doc_linker::extract_file_doc_comment(path, source).has_value();
  // While this thread's parse memo still holds the text's tree.
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  // For other languages export_names stays unset, which differs from a list that was taken and
  // came out empty.
  if (ext == "go" || ext == "swift") out.export_names = exports::extract_exports_from_content(path, source);
  out.digest = digest;
  // Moved only here, because every extractor above still reads `source`.
  out.source = std::move(source);
  return out;
}

std::uint64_t documented_symbol_count(const CachedFileFacts& facts) {
  return static_cast<std::uint64_t>(std::count_if(facts.linked_docs.begin(), facts.linked_docs.end(),
                                                  [](const auto& d) { return d.symbol_name.has_value(); }));
}

base::Result<std::string> read_source(const std::filesystem::path& path) {
  base::Result<std::string> text = base::atomic_file::read_regular_file(path, kMaxSourceBytes);
  if (!text) return text;
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Failed to read {}: not valid UTF-8 text", path.string()));
  }
  return text;
}

// The key is the path's exact spelling, so "./a.cpp" and "a.cpp" are two records. The returned
// pointer survives the insertion of other records, but not the removal of this one.
const CachedFileFacts* FactsCache::find(const std::filesystem::path& path) const {
  const auto at = records.find(path.native());
  return at == records.end() ? nullptr : &at->second;
}

base::Result<const CachedFileFacts*> FactsCache::load(const std::filesystem::path& path) {
  base::Result<std::string> source = read_source(path);
  if (!source) return source.error();
  const base::sha256::Digest digest = base::sha256::digest(*source);
  const auto at = records.find(path.native());
  // The digest of the text decides, not the time of change: a file that was merely touched keeps
  // its record.
  if (at != records.end() && at->second.digest == digest) return &at->second;
  CachedFileFacts record = extract_file_facts(path.native(), std::move(*source), digest);
  // The old stamp vouched for the text of the record being replaced. Were it kept, a later pass
  // that met the same stamp would take the new record as current without reading the file.
  stamps.erase(path.native());
  // A record already there is overwritten in place, so a pointer handed out earlier for this path
  // now shows the new facts.
  return &records.insert_or_assign(path.native(), std::move(record)).first->second;
}

std::vector<types::LegendEntry> map_legend() {
  std::vector<types::LegendEntry> legend = {
      tag_vocab::legend("ENTRY", "Application entry point"),
      tag_vocab::legend("CORE", "Core business logic"),
      tag_vocab::legend("TYPE", "Data structures and types"),
      tag_vocab::legend("UTIL", "Utility functions"),
      tag_vocab::legend("HOTSPOT", "High fan-in file imported by 4+ others - request this file early in any task"),
      tag_vocab::legend("GLOBAL-UTIL", "High fan-in utility imported from 3+ distinct domains"),
      tag_vocab::legend("DOMAIN-CONTRACT", "Shared contract imported mostly by one subsystem"),
  };
  for (types::LegendEntry& e : tag_vocab::parameterized_legend_entries()) legend.push_back(std::move(e));
  return legend;
}

std::string resolve_project_name(const std::filesystem::path& root, const config::GeneratorConfig& settings) {
  if (!settings.project_name.empty()) return settings.project_name;
  // A manifest may give a description and no name. It then does not end the search: a
  // pyproject.toml without a name passes the turn to Cargo.toml.
  auto named = [](const std::optional<ProjectMetadata>& m) { return m && !m->name.empty(); };
  if (auto m = read_pyproject_metadata(root); named(m)) return m->name;
  if (auto m = read_cargo_metadata(root); named(m)) return m->name;
  if (auto m = read_package_json_metadata(root); named(m)) return m->name;
  if (auto name = read_go_module_name(root); name && !name->empty()) return *name;
  if (auto m = read_cmake_metadata(root); named(m)) return m->name;
  std::error_code ec;
  // Resolving the root first lets "." yield the real directory name. On failure the error code is
  // set instead of an exception thrown, and the root is used as given.
  const std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  const std::filesystem::path& named_root = ec ? root : canonical;
  // The last component as a path library names it: none for "/" or a path ending in "..".
  const std::string_view last = tarnwick::semantic_language::file_name_of(named_root.native());
  if (last.empty()) return "project";
  return walk::lossy_utf8(last);
}

std::pair<types::MorvexFile, FactsCache> generate_with_facts(const std::filesystem::path& root,
                                                             config::GeneratorConfig settings, PassWorkers workers) {
  FactsCache cache;
  types::MorvexFile doc = generate_with_cache(root, std::move(settings), cache, workers);
  return {std::move(doc), std::move(cache)};
}

types::MorvexFile generate_with_cache(const std::filesystem::path& root, config::GeneratorConfig settings,
                                      FactsCache& cache, PassWorkers workers, collect::EntryMemo* entries) {
  // Collection appends to this list, so the folders of an earlier run must go first.
  cache.excluded_dirs.clear();
  const std::vector<std::filesystem::path> files = collect::collect_files(root, settings, &cache.excluded_dirs);
  if (!cache.records.empty()) {
    // The views point into the strings of `files`, which stays unchanged while the set is in use.
    std::unordered_set<std::string_view> collected;
    for (const std::filesystem::path& f : files) collected.insert(f.native());
    std::erase_if(cache.records, [&](const auto& record) { return !collected.contains(record.first); });
    std::erase_if(cache.stamps, [&](const auto& stamp) { return !collected.contains(stamp.first); });
  }
  std::map<std::uint8_t, std::vector<types::FileEntry>> by_layer =
      collect::classify_by_layer(files, root, cache, workers, entries);
  types::MorvexFile doc;
  doc.project_name = resolve_project_name(root, settings);
  // `settings` is this function's own copy, so its purpose can be moved out; collection and name
  // lookup are done with it by now.
  doc.purpose = std::move(settings.purpose);
  doc.legend = map_legend();
  // Layers come out in ascending number, and empty ones are left out. Only numbers with a name in
  // kLayerNames are visited, so each layer that placement can return needs its entry in that
  // table.
  for (std::uint8_t number = 0; number < types::kLayerNames.size(); ++number) {
    const auto at = by_layer.find(number);
    if (at == by_layer.end() || at->second.empty()) continue;
    types::Layer layer{number, std::string(types::kLayerNames[number]), std::move(at->second)};
    std::stable_sort(layer.entries.begin(), layer.entries.end(),
                     [](const types::FileEntry& a, const types::FileEntry& b) { return a.path < b.path; });
    doc.layers.push_back(std::move(layer));
  }
  entry_points::mark(root, doc, cache);
  return doc;
}

}  // namespace morvex::generator
