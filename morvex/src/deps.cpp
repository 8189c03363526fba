#include "morvex/src/deps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/src/unicode.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::deps {

namespace {

using types::DepEdge;
using types::TopologyTag;

constexpr std::array<std::string_view, 22> kContractStems = {
    "type",      "types",      "error",   "errors",   "config",    "options",   "header",    "headers",
    "schema",    "model",      "models",  "interface", "interfaces", "adapter", "adapters",  "protocol",
    "contracts", "contract",   "defaults", "state",   "token",     "transitional"};

bool is_counted(const DepEdge& e) { return !e.intra_package && !lang_cpp::includes::is_build_only_path(e.to); }

std::string with_slashes(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The importing file's first two directory levels, "_root" without a directory.
std::string domain_of(std::string_view path) {
  const std::string normal = with_slashes(path);
  const std::size_t last = normal.rfind('/');
  if (last == std::string::npos) return "_root";
  const std::size_t first = normal.find('/');
  if (first == last) return normal.substr(0, first);
  return normal.substr(0, normal.find('/', first + 1));
}

// A crate, package or module root gathers its children whatever their layer.
bool is_module_root(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == "lib.rs" || name == "mod.rs" || name == "__init__.py" || name == "index.ts" || name == "index.js" ||
         name == "mod.ts";
}

constexpr std::uint8_t kDomainLayer = 1;
constexpr std::uint8_t kEngineLayer = 2;
constexpr std::uint8_t kAppLayer = 3;
constexpr std::uint8_t kTestsLayer = 4;

}  // namespace

std::map<std::string, std::uint32_t> compute_fan_in(const types::DependencyMap& graph) {
  std::map<std::string, std::uint32_t> out;
  for (const DepEdge& e : graph.edges) {
    if (is_counted(e)) ++out[e.to];
  }
  return out;
}

std::map<std::string, std::uint32_t> compute_weighted_fan_in(const types::DependencyMap& graph) {
  std::map<std::string, std::uint32_t> out;
  for (const DepEdge& e : graph.edges) {
    if (is_counted(e)) out[e.to] += e.kind == types::DepKind::Call ? 2 : 1;
  }
  return out;
}

std::optional<std::pair<std::string, TopologyTag>> classify_target_topology(std::string_view target,
                                                                            const std::set<std::string>& importers) {
  const std::size_t n = importers.size();
  if (n <= 2) return std::nullopt;
  std::map<std::string, std::size_t> per_domain;
  for (const std::string& importer : importers) ++per_domain[domain_of(importer)];
  const std::size_t d = per_domain.size();
  std::size_t m = 0;
  for (const auto& [domain, count] : per_domain) m = std::max(m, count);
  if (n >= 4 && d >= 3) return std::make_pair(std::string(target), TopologyTag::GlobalUtil);
  if (4 * m < 3 * n && d != 1) return std::nullopt;
  const std::string lower = base::unicode::to_lower(with_slashes(target));
  const std::string_view stem =
      base::unicode::is_valid_utf8(target) ? tarnwick::semantic_language::stem_of(lower) : std::string_view{};
  for (const std::string_view contract : kContractStems) {
    if (stem.find(contract) != std::string_view::npos ||
        lower.find("/" + std::string(contract) + "/") != std::string::npos) {
      return std::make_pair(std::string(target), TopologyTag::DomainContract);
    }
  }
  return std::nullopt;
}

std::map<std::string, TopologyTag> classify_topology(const types::DependencyMap& graph) {
  std::map<std::string, std::set<std::string>> importers;
  for (const DepEdge& e : graph.edges) {
    if (is_counted(e)) importers[e.to].insert(e.from);
  }
  std::map<std::string, TopologyTag> out;
  for (const auto& [target, from] : importers) {
    if (auto tag = classify_target_topology(target, from)) out.emplace(std::move(tag->first), tag->second);
  }
  return out;
}

void apply_dependency_tags(types::MorvexFile& map, const types::DependencyMap& graph) {
  const auto weighted = compute_weighted_fan_in(graph);
  const auto topology = classify_topology(graph);
  for (types::Layer& layer : map.layers) {
    for (types::FileEntry& entry : layer.entries) {
      const file_classify::FileCategory category = file_classify::classify(entry.path);
      if (category != file_classify::FileCategory::Source && category != file_classify::FileCategory::Test) {
        entry.hotspot = false;
        entry.topology.reset();
        entry.risk_score = 0.0f;
        continue;
      }
      const auto w_it = weighted.find(entry.path);
      const std::uint32_t w = w_it == weighted.end() ? 0 : w_it->second;
      entry.hotspot = w > 3;
      const auto t_it = topology.find(entry.path);
      entry.topology = t_it == topology.end() ? std::nullopt : std::optional<TopologyTag>(t_it->second);
      float risk = static_cast<float>(w);
      if (entry.analysis) {
        const types::FileAnalysis& a = *entry.analysis;
        if (a.functions) risk += static_cast<float>(a.functions->max_cognitive_complexity) / 5.0f;
        if (a.error_handling) risk += static_cast<float>(a.error_handling->total_sites) / 3.0f;
        if (a.concurrency) {
          const int flags = int{a.concurrency->has_async} + int{a.concurrency->has_locks} + int{a.concurrency->has_spawn};
          risk += 2.0f * static_cast<float>(flags);
        }
      }
      entry.risk_score = risk;
    }
  }
}

namespace {

// A style sheet or a page a component loads is no code it builds on: it places no layer
// on its importer.
bool is_markup_or_style(std::string_view path) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  return ext == "css" || ext == "scss" || ext == "sass" || ext == "less" || ext == "html" || ext == "htm";
}

}  // namespace

std::vector<std::string> check_layer_violations(const types::DependencyMap& graph, const types::MorvexFile& map) {
  const auto layer_of = map.semantic_path_to_layer();
  std::vector<std::string> out;
  if (layer_of.empty()) return out;
  for (const DepEdge& e : graph.edges) {
    if (is_module_root(e.from)) continue;
    const auto from = layer_of.find(e.from);
    const auto to = layer_of.find(e.to);
    if (from == layer_of.end() || to == layer_of.end()) continue;
    if (from->second < to->second && !is_markup_or_style(e.to)) {
      out.push_back(fmt::format("Layer violation: {} (L{}) depends on {} (L{})", e.from, from->second, e.to, to->second));
    }
  }
  // An import and a call between the same two files are one fault.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void settle_layers(types::MorvexFile& map, types::DependencyMap& graph) {
  std::map<std::string, std::uint8_t> layer_of;
  std::map<std::string_view, const types::FileEntry*> entry_of;
  for (const types::Layer& l : map.layers) {
    for (const types::FileEntry& e : l.entries) {
      layer_of.insert_or_assign(e.path, l.number);
      entry_of.insert_or_assign(e.path, &e);
    }
  }
  if (layer_of.empty()) return;
  struct Link {
    std::uint8_t* from;
    std::uint8_t* to;
    bool to_root;
    bool to_tests;
    // Engine code by presumption: its stereotype alone, or configuration that imports code.
    bool to_engine;
    std::optional<std::uint8_t> to_library;
    bool from_configuration;
  };
  // The edges the layer check reads: from a file that is not a module root, both ends mapped.
  std::vector<Link> links;
  for (const DepEdge& e : graph.edges) {
    if (is_module_root(e.from) || e.from == e.to) continue;
    const auto from = layer_of.find(e.from);
    const auto to = layer_of.find(e.to);
    if (from == layer_of.end() || to == layer_of.end()) continue;
    const types::FileEntry& target = *entry_of.at(e.to);
    links.push_back({&from->second, &to->second, is_module_root(e.to), to->second == kTestsLayer,
                     target.engine_by_stereotype || to->second == 0, target.library_layer, from->second == 0});
  }
  const std::map<std::string, std::uint8_t> inferred = layer_of;
  const auto clamp_to_code = [](std::uint8_t layer) {
    return std::clamp(layer, kDomainLayer, static_cast<std::uint8_t>(kTestsLayer - 1));
  };
  // Configuration that imports code is code itself: it rises to the first engine layer, or
  // to the layer of what it imports. Layers only rise here, so this ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (const Link& k : links) {
      const std::uint8_t to = clamp_to_code(*k.to);
      if (k.from_configuration && *k.from < to) {
        *k.from = to;
        changed = true;
      }
    }
  }
  // Layers only fall here, so this ends. Every other edge keeps its layers, so an ordinary
  // file depending on a higher layer is still reported.
  for (bool changed = true; changed;) {
    changed = false;
    // Risen configuration follows what it imports down.
    std::map<std::uint8_t*, std::uint8_t> highest_import;
    for (const Link& k : links) {
      if (!k.from_configuration) continue;
      std::uint8_t& highest = highest_import.try_emplace(k.from, kDomainLayer).first->second;
      highest = std::max(highest, clamp_to_code(*k.to));
    }
    for (auto& [from, highest] : highest_import) {
      if (highest < *from) {
        *from = highest;
        changed = true;
      }
    }
    for (const Link& k : links) {
      // A file's structural role moves it down to its importer's layer (never below the
      // first engine layer): a module root defines what its modules use, and a
      // tests-layer file that runtime code imports is not test code.
      if (*k.from != kTestsLayer && (k.to_root || k.to_tests)) {
        const std::uint8_t floor = std::max(*k.from, kDomainLayer);
        if (floor < *k.to) {
          *k.to = floor;
          changed = true;
        }
        continue;
      }
      if (*k.from >= *k.to) continue;
      // An entry point only by its name or its command-line library, that a lower
      // layer imports, is library code: it takes the layer the other rules give it.
      if (*k.to == kAppLayer && k.to_library) {
        const std::uint8_t library = std::clamp(*k.to_library, kDomainLayer, kEngineLayer);
        if (library < *k.to) {
          *k.to = library;
          changed = true;
          continue;
        }
      }
      // A utility, parser or formatter that domain files build on is part of their
      // engine; one that they and it depend on each other is one unit with them.
      if (*k.from == kDomainLayer && *k.to == kEngineLayer && k.to_engine) {
        *k.to = kDomainLayer;
        changed = true;
      }
    }
  }
  if (layer_of == inferred) return;
  for (types::DepNode& n : graph.nodes) {
    if (const auto at = layer_of.find(n.path); at != layer_of.end()) n.layer = at->second;
  }
  std::map<std::uint8_t, std::vector<types::FileEntry>> by_layer;
  for (types::Layer& l : map.layers) {
    for (types::FileEntry& e : l.entries) {
      const std::uint8_t number = layer_of.at(e.path);
      by_layer[number].push_back(std::move(e));
    }
  }
  map.layers.clear();
  for (auto& [number, entries] : by_layer) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const types::FileEntry& a, const types::FileEntry& b) { return a.path < b.path; });
    map.layers.push_back({number, std::string(types::kLayerNames.at(number)), std::move(entries)});
  }
}

}  // namespace morvex::deps
