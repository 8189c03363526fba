// The dependencies between subsystems that the index's edges show, and what the
// dependency analysis makes of them.
//
// The edges are many (hundreds of thousands) and name few files and fewer subsystems:
// each distinct path is looked up once (owner, hash, test path, module facade, rank in
// byte order), the edges are walked by number, and the evidence is sorted by numbers
// that follow evidence order before any record is made.

#include <algorithm>
#include <unordered_map>

#include "base/src/enum_words.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"

namespace morvex::commands::chapters_cmd {

namespace {

using index::EdgeKind;
using index::EdgeRecord;
using types::ArchitectureDependencyEvidence;

// Provenance word for results derived from the index's edges. Boundary violations carry a
// different word, because they also depend on the declared rules.
constexpr std::string_view kComputed = "computed";

// The classifications, in the byte order of their words.
enum class Classification : std::uint8_t {
  // The numeric value fills the low byte of Cited::rest and settles the last tie of the evidence
  // order. A new enumerator must go in at its word's place in byte order, with the word added at
  // the same position in kWords.
  ArchitectureCandidate,
  CallReference,
  ImplementationImport,
  ModuleFacade,
  SamePackageReference,
  TestReference,
  TraitReference,
};

// Indexes kWords by the enumerator's value, so the value must be one of those declared above. The
// returned view points at a literal and stays valid after the call.
std::string_view word(Classification c) {
  static constexpr std::string_view kWords[] = {"architecture-candidate", "call-reference",
                                                "implementation-import",  "module-facade",
                                                "same-package-reference", "test-reference",
                                                "trait-reference"};
  return kWords[static_cast<std::size_t>(c)];
}

// The edge kinds in the byte order of their words ("call", "import", "trait").
std::uint8_t kind_order(EdgeKind kind) {
  // The result becomes bits 16 and up of Cited::rest, so it must stay ascending in the kinds'
  // words. A value that matches no case returns 1 and sorts as an import.
  switch (kind) {
    case EdgeKind::Call:
      return 0;
    case EdgeKind::Import:
      return 1;
    case EdgeKind::Trait:
      return 2;
  }
  return 1;
}

bool is_intra_package(const EdgeRecord& edge) { return edge.annotation == index::kIntraPackageAnnotation; }

// Owns no text: path views a string inside an EdgeRecord and hash points into the file hashes map.
// Both the edge list and that map must outlive the table and stay unmodified while it is in use.
struct FileInfo {
  std::string_view path;
  const std::string* hash = nullptr;  // in the file hashes
  std::int32_t owner = -1;            // index into the owner names, -1 without exactly one
  std::uint32_t rank = 0;             // of the path among all paths, in byte order
  bool test = false;
  bool facade = false;
};

// The edges by number: each end a file, each file looked up once.
struct EdgeTable {
  // Marks an empty slot. Real ids count up from 0 in the order in which paths are first seen, and
  // they index files directly.
  static constexpr std::uint32_t kNoId = ~std::uint32_t{0};
  std::vector<FileInfo> files;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;  // per edge: from, to
  // Views of the names held in the membership map, without duplicates. FileInfo::owner is a
  // position in this list, so comparing two owner numbers compares the names.
  std::vector<std::string_view> owners;                      // ascending by bytes

  // Works in passes: number the paths, rank them, look up hash and owner, then turn owner names
  // into positions. The last pass has to wait, because positions are final only after the owners
  // are sorted and deduplicated.
  EdgeTable(const std::vector<EdgeRecord>& edges, const FileMembership& membership, const FileHashes& file_hashes) {
    // Open addressing over the paths' hashes: an edge list names few distinct paths
    // many times, and a node-based map costs two cache misses a lookup.
    struct Slot {
      std::size_t hash = 0;
      std::uint32_t id = kNoId;
    };
    // The size must be a power of two, since size - 1 serves as the bit mask for the probe. Growth
    // doubles it, which keeps that true.
    std::vector<Slot> slots(1024);
    // Kept so that growing the table can place each file again without rehashing its path.
    std::vector<std::size_t> hashes_of;  // per file
    ends.reserve(edges.size());
    const std::hash<std::string_view> hasher;
    // Puts an id into the first free slot from its hash onwards. It doesn't look for an equal
    // path, so it may be called only for ids not yet in the table, and a free slot must exist.
    auto place = [&](std::size_t h, std::uint32_t id) {
      const std::size_t mask = slots.size() - 1;
      std::size_t i = h & mask;
      while (slots[i].id != kNoId) i = (i + 1) & mask;
      slots[i] = {h, id};
    };
    // Returns the number of a path and adds the path when it is new. The argument must refer to a
    // string in the edge list, because files keeps a view of it.
    auto id_of = [&](const std::string& path) {
      const std::size_t h = hasher(path);
      const std::size_t mask = slots.size() - 1;
      for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        // Slots are never emptied one by one, so an empty slot on the probe path proves that the
        // path is absent.
        if (slot.id == kNoId) break;
        // The stored hash is compared first, so the text is read only when the full hashes agree.
        // The text comparison is still needed, as different paths can share a hash.
        if (slot.hash == h && files[slot.id].path == path) return slot.id;
      }
      const auto id = static_cast<std::uint32_t>(files.size());
      files.push_back({path});
      hashes_of.push_back(h);
      // Keeps the table at most half full, which also guarantees that a probe meets an empty slot
      // and ends. With 1024 slots, the 513th file gives 1026 > 1024 and the table grows to 2048.
      // The loop places the new file too, since it is already in files and hashes_of.
      if (files.size() * 2 > slots.size()) {
        slots.assign(slots.size() * 2, Slot{});
        for (std::uint32_t k = 0; k < files.size(); ++k) place(hashes_of[k], k);
      } else {
        place(h, id);
      }
      return id;
    };
    for (const EdgeRecord& e : edges) {
      const std::uint32_t from = id_of(e.from);
      ends.emplace_back(from, id_of(e.to));
    }
    // Sorts the ids by path, then inverts the result into ranks. Files numbered b, a, c give
    // by_path {1, 0, 2}, so b gets rank 1, a rank 0 and c rank 2.
    std::vector<std::uint32_t> by_path(files.size());
    for (std::uint32_t i = 0; i < by_path.size(); ++i) by_path[i] = i;
    std::sort(by_path.begin(), by_path.end(),
              [&](std::uint32_t a, std::uint32_t b) { return files[a].path < files[b].path; });
    for (std::uint32_t r = 0; r < by_path.size(); ++r) files[by_path[r]].rank = r;

    std::vector<const std::string*> owner_of(files.size(), nullptr);
    for (std::size_t i = 0; i < files.size(); ++i) {
      FileInfo& f = files[i];
      if (const auto h = file_hashes.find(std::string(f.path)); h != file_hashes.end()) f.hash = &h->second;
      // A path that belongs to no subsystem, or to several, keeps owner -1, and its edges are left
      // out wherever an owner pair is needed.
      if (const auto m = membership.find(f.path); m != membership.end() && m->second.size() == 1) {
        owner_of[i] = &m->second.front();
        owners.push_back(m->second.front());
      }
      f.test = is_test_path(f.path);
      f.facade = is_module_facade(f.path);
    }
    // Owners core, api, core become the list api, core, so the first and third file get 1 and the
    // second gets 0.
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (owner_of[i] == nullptr) continue;
      // The search finds an exact match, because each name in owner_of was also pushed into
      // owners.
      files[i].owner = static_cast<std::int32_t>(
          std::lower_bound(owners.begin(), owners.end(), std::string_view(*owner_of[i])) - owners.begin());
    }
  }

  const FileInfo& from(std::size_t edge) const { return files[ends[edge].first]; }
  const FileInfo& to(std::size_t edge) const { return files[ends[edge].second]; }
};

// One edge cited with a classification, with the numbers that put it in evidence order
// (the hash of a path is the same wherever the path stands, so the ranks decide).
struct Cited {
  // Holds a pair_key where results are grouped by subsystem pair. It stays 0 otherwise, which
  // leaves the files and rest fields to decide the order.
  std::uint64_t group = 0;  // what the caller groups by before evidence order
  std::uint64_t files = 0;  // from rank, to rank
  std::uint32_t rest = 0;   // kind, intra-package, classification
  std::uint32_t edge = 0;

  // The edge number takes no part. Edges that tie share both files, the kind order, the
  // intra-package flag and the classification, and std::sort may leave them in either order.
  friend bool operator<(const Cited& a, const Cited& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.files != b.files) return a.files < b.files;
    return a.rest < b.rest;
  }
};

// Packs the sort fields into integers, most significant first, so that sorting compares no
// strings. An intra-package import cited as SamePackageReference gets rest = 65536 + 256 + 4 =
// 65796.
Cited cite(const EdgeTable& table, const std::vector<EdgeRecord>& edges, std::size_t edge, Classification c,
           std::uint64_t group = 0) {
  const EdgeRecord& e = edges[edge];
  Cited out;
  out.group = group;
  // The from rank is widened to 64 bits before the shift, so it fills the upper half. Ranks 2 and
  // 5 give 2 * 2^32 + 5, which sorts after any edge whose from rank is 0 or 1.
  out.files = (std::uint64_t{table.from(edge).rank} << 32) | table.to(edge).rank;
  out.rest = (std::uint32_t{kind_order(e.kind)} << 16) | (std::uint32_t{is_intra_package(e)} << 8) |
             static_cast<std::uint32_t>(c);
  out.edge = static_cast<std::uint32_t>(edge);
  return out;
}

// Turns a citation back into a full record. It needs the same table and edge list that cite was
// given, because it goes by the edge number.
ArchitectureDependencyEvidence evidence_of(const EdgeTable& table, const std::vector<EdgeRecord>& edges,
                                           const Cited& cited) {
  const EdgeRecord& e = edges[cited.edge];
  const FileInfo& from = table.from(cited.edge);
  const FileInfo& to = table.to(cited.edge);
  ArchitectureDependencyEvidence out;
  // The first edge naming a path lends the text: the same few bytes stay in the cache.
  out.from_file = from.path;
  // A file without a known hash leaves the field as the record initialises it.
  if (from.hash != nullptr) out.from_source_hash = *from.hash;
  out.to_file = to.path;
  if (to.hash != nullptr) out.to_source_hash = *to.hash;
  out.kind = std::string(base::enum_words::word(e.kind));
  out.provenance = std::string(kComputed);
  out.intra_package = is_intra_package(e);
  // Only the low byte of rest is the classification; the mask removes the kind and the
  // intra-package bit.
  out.classification = std::string(word(static_cast<Classification>(cited.rest & 0xff)));
  return out;
}

// The evidence of the cited edges, sorted into evidence order.
std::vector<ArchitectureDependencyEvidence> sorted_evidence(const EdgeTable& table,
                                                            const std::vector<EdgeRecord>& edges,
                                                            std::vector<Cited>& cited) {
  // Reorders the caller's vector in place. The strings are built only after this, so the sort
  // moves small fixed-size entries.
  std::sort(cited.begin(), cited.end());
  std::vector<ArchitectureDependencyEvidence> out;
  out.reserve(cited.size());
  for (const Cited& c : cited) out.push_back(evidence_of(table, edges, c));
  return out;
}

// Puts the source in the upper half, so keys sort by source and then by target. Source 3 and
// target 1 give 3 * 2^32 + 1. Callers rule out -1 first. The target passes through 32 bits so that
// a sign can't spread into the source half.
std::uint64_t pair_key(std::int32_t source, std::int32_t target) {
  return (static_cast<std::uint64_t>(source) << 32) | static_cast<std::uint32_t>(target);
}

// An import edge between owned files of two subsystems, neither a test path nor a facade.
bool is_architecture_import(const EdgeRecord& e, const FileInfo& from, const FileInfo& to) {
  // Owners aren't tested here; both callers drop edges without two different owners themselves.
  return e.kind == EdgeKind::Import && !from.facade && !to.facade && !from.test && !to.test;
}

}  // namespace

bool is_module_facade(std::string_view path) {
  // The slash in the suffix keeps names such as src/mylib.rs out, and the two plain comparisons
  // cover a file with no directory in front.
  return path.ends_with("/lib.rs") || path.ends_with("/mod.rs") || path == "lib.rs" || path == "mod.rs";
}

// Looks only at the two paths: neither the edge's kind nor test paths affect the result. An empty
// result means that one end is a module facade.
std::optional<std::string_view> architecture_dependency_kind(const EdgeRecord& edge) {
  if (is_module_facade(edge.from) || is_module_facade(edge.to)) return std::nullopt;
  return "implementation-import";
}

// Builds the record for a single edge without an EdgeTable, looking both hashes up directly. The
// classification is copied as the caller gives it and isn't checked against the edge.
ArchitectureDependencyEvidence dependency_evidence(const EdgeRecord& edge, const FileHashes& file_hashes,
                                                   std::string_view classification) {
  ArchitectureDependencyEvidence out;
  out.from_file = edge.from;
  if (const auto h = file_hashes.find(edge.from); h != file_hashes.end()) out.from_source_hash = h->second;
  out.to_file = edge.to;
  if (const auto h = file_hashes.find(edge.to); h != file_hashes.end()) out.to_source_hash = h->second;
  out.kind = std::string(base::enum_words::word(edge.kind));
  out.provenance = std::string(kComputed);
  out.intra_package = is_intra_package(edge);
  out.classification = std::string(classification);
  return out;
}

// Filters the edges, sorts the citations so that each owner pair forms one run, and turns each run
// into one dependency. Without edges or membership no pair can exist, so the table isn't built.
SubsystemDependencyMap subsystem_dependency_map(const std::vector<EdgeRecord>& edges, const FileMembership& membership,
                                                const FileHashes& file_hashes) {
  SubsystemDependencyMap out;
  if (edges.empty() || membership.empty()) return out;
  const EdgeTable table(edges, membership, file_hashes);
  std::vector<Cited> kept;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const FileInfo& from = table.from(i);
    const FileInfo& to = table.to(i);
    if (!is_architecture_import(edges[i], from, to)) continue;
    if (from.owner < 0 || to.owner < 0 || from.owner == to.owner) continue;
    kept.push_back(cite(table, edges, i, Classification::ArchitectureCandidate, pair_key(from.owner, to.owner)));
  }
  // The group is compared first, so this one sort both gathers the pairs and puts the edges inside
  // each pair into evidence order.
  std::sort(kept.begin(), kept.end());
  for (std::size_t begin = 0; begin < kept.size();) {
    std::size_t end = begin;
    while (end < kept.size() && kept[end].group == kept[begin].group) ++end;
    // Reverses pair_key: the upper half is the source's position in owners, the lower half the
    // target's.
    const auto source = static_cast<std::size_t>(kept[begin].group >> 32);
    const auto target = static_cast<std::size_t>(kept[begin].group & 0xffffffffu);
    SubsystemDependency d;
    d.to_subsystem = std::string(table.owners[target]);
    d.evidence.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) d.evidence.push_back(evidence_of(table, edges, kept[i]));
    // Counts edges, not distinct file pairs: two edges that name the same two files count twice.
    d.edge_count = d.evidence.size();
    // Groups come by source name, then target name: appending keeps both orders.
    auto at = out.try_emplace(out.end(), std::string(table.owners[source]));
    // For a source already in the map, try_emplace returns the existing entry, so its next target
    // is appended there. Pairs a to b and a to c end as one entry a with the list b, c.
    at->second.push_back(std::move(d));
    begin = end;
  }
  return out;
}

// Fan-in and cycles come from the finished dependency map, while violations and exclusions come
// from a second walk over the raw edges. The map must therefore be built from the same edges and
// membership for the parts to agree.
types::ArchitectureDependencyAnalysis architecture_dependency_analysis(
    const std::filesystem::path& root, const std::vector<EdgeRecord>& edges, const FileMembership& membership,
    const FileHashes& file_hashes, const SubsystemDependencyMap& dependencies,
    const std::vector<std::string>& declared_rules) {
  types::ArchitectureDependencyAnalysis out;
  out.provenance = std::string(kComputed);
  // This is the reported figure only. The test below spells the same limit as size() > 2, so the
  // two must change together.
  out.high_fan_in_threshold = 3;

  // High fan-in: subsystems that three or more others depend on.
  std::map<std::string_view, std::pair<std::set<std::string_view>, std::uint64_t>> fan_in;
  // The set counts each dependent once, while the second number adds up edges. If a, b and c
  // depend on d with 2, 1 and 4 edges, d is reported with 3 dependents and 7 edges. With a and b
  // alone it isn't listed.
  for (const auto& [source, list] : dependencies) {
    for (const SubsystemDependency& d : list) {
      auto& [dependents, count] = fan_in[d.to_subsystem];
      dependents.insert(source);
      count += d.edge_count;
    }
  }
  for (const auto& [target, counts] : fan_in) {
    if (counts.first.size() > 2) {
      out.high_fan_in.push_back({std::string(target), counts.first.size(), counts.second, std::string(kComputed)});
    }
  }

  // Each edge goes to at most one list.
  if (!edges.empty()) {
    const EdgeTable table(edges, membership, file_hashes);
    std::vector<Cited> same_package;
    std::vector<Cited> references;
    std::vector<Cited> violations;
    // Remembers the verdict for a pair, so the rule text is built and searched for once rather
    // than for each edge.
    std::unordered_map<std::uint64_t, bool> allowed;  // by owner pair
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const EdgeRecord& e = edges[i];
      // Tested before ownership, so an intra-package edge is listed even if its files have no
      // owner or share one.
      if (is_intra_package(e)) {
        same_package.push_back(cite(table, edges, i, Classification::SamePackageReference));
        continue;
      }
      const FileInfo& from = table.from(i);
      const FileInfo& to = table.to(i);
      if (from.owner < 0 || to.owner < 0 || from.owner == to.owner) continue;
      if (is_architecture_import(e, from, to)) {
        // With no declared rules there is nothing to violate, and such imports enter none of the
        // lists.
        if (declared_rules.empty()) continue;
        const std::uint64_t pair = pair_key(from.owner, to.owner);
        auto [verdict, inserted] = allowed.try_emplace(pair, false);
        if (inserted) {
          // The rule must match in full, as in api->core. Direction and spacing count, so
          // core->api doesn't permit an import from api to core.
          const std::string rule = std::string(table.owners[static_cast<std::size_t>(from.owner)]) + "->" +
                                   std::string(table.owners[static_cast<std::size_t>(to.owner)]);
          verdict->second = std::find(declared_rules.begin(), declared_rules.end(), rule) != declared_rules.end();
        }
        if (!verdict->second) violations.push_back(cite(table, edges, i, Classification::ImplementationImport, pair));
        continue;
      }
      // An import gets here only if an end is a facade or a test path, so one of the branches
      // below replaces its initial CallReference. A facade wins over a test path when an edge has
      // both.
      Classification c = e.kind == EdgeKind::Trait ? Classification::TraitReference : Classification::CallReference;
      if (from.facade || to.facade) {
        c = Classification::ModuleFacade;
      } else if (from.test || to.test) {
        c = Classification::TestReference;
      }
      references.push_back(cite(table, edges, i, c));
    }
    // Violations carry their owner pair as group, so they come out by source, then target, then
    // evidence order.
    std::sort(violations.begin(), violations.end());
    for (const Cited& v : violations) {
      out.boundary_violations.push_back({std::string(table.owners[static_cast<std::size_t>(v.group >> 32)]),
                                         std::string(table.owners[static_cast<std::size_t>(v.group & 0xffffffffu)]),
                                         evidence_of(table, edges, v), "computed-against-authored-policy"});
    }
    out.excluded_same_package_references = sorted_evidence(table, edges, same_package);
    out.excluded_reference_references = sorted_evidence(table, edges, references);
  }

  // These last fields don't depend on the edge walk and are filled even when the edge list is
  // empty.
  out.cycles = subsystem_cycles(dependencies);
  out.declared_dependency_rules = declared_rules;
  out.external_dependencies = external_dependencies(root);
  return out;
}

// Reduces the map to names and drops counts and evidence. The targets reference is held while keys
// are added, so the graph must be a map whose inserts leave existing values in place.
DependencyGraph dependency_graph(const SubsystemDependencyMap& dependencies) {
  DependencyGraph graph;
  for (const auto& [source, list] : dependencies) {
    auto& targets = graph[source];
    for (const SubsystemDependency& d : list) {
      targets.insert(d.to_subsystem);
      // Gives a subsystem that is only depended upon a node with no targets. Numbering in
      // subsystem_cycles relies on this, since it looks up each target with at().
      graph.try_emplace(d.to_subsystem);
    }
  }
  return graph;
}

// Depth-first search with an explicit stack. A name reaches itself without any edge, even when it
// isn't in the graph.
bool reachable(std::string_view start, std::string_view target, const DependencyGraph& graph) {
  std::vector<std::string_view> stack{start};
  std::set<std::string_view> visited;
  while (!stack.empty()) {
    const std::string_view name = stack.back();
    stack.pop_back();
    if (name == target) return true;
    // A name can be pushed several times before it is visited. Skipping repeats keeps the search
    // finite on cycles.
    if (!visited.insert(name).second) continue;
    if (const auto at = graph.find(name); at != graph.end()) {
      for (const std::string& next : at->second) stack.push_back(next);
    }
  }
  return false;
}

// Keeps the names that reach the subsystem and are reached by it. The subsystem itself is kept if
// names lists it, even without a cycle, so a single member doesn't prove one.
std::vector<std::string> cycle_members(const DependencyGraph& graph, std::string_view subsystem,
                                       const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (reachable(subsystem, name, graph) && reachable(name, subsystem, graph)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<types::ArchitectureDependencyCycle> subsystem_cycles(const SubsystemDependencyMap& dependencies) {
  // The strongly connected components (Tarjan, iterative) give the same member sets
  // as the pairwise reachability test, in linear time.
  const DependencyGraph graph = dependency_graph(dependencies);
  std::vector<std::string_view> names;
  // Keys are views into the graph's strings, so graph must live as long as names and id do.
  std::unordered_map<std::string_view, std::uint32_t> id;
  for (const auto& [name, targets] : graph) {
    id.emplace(name, static_cast<std::uint32_t>(names.size()));
    names.push_back(name);
  }
  std::vector<std::vector<std::uint32_t>> next(names.size());
  for (const auto& [name, targets] : graph) {
    auto& out = next[id.at(name)];
    for (const std::string& t : targets) out.push_back(id.at(t));
  }
  constexpr std::uint32_t kUnseen = ~std::uint32_t{0};
  std::vector<std::uint32_t> order(names.size(), kUnseen);
  // The smallest visit number known to be reachable from a node within its open component; it
  // equals order only at the component's root.
  std::vector<std::uint32_t> low(names.size(), 0);
  std::vector<bool> on_stack(names.size(), false);
  std::vector<std::uint32_t> stack;
  std::vector<std::vector<std::uint32_t>> components;
  std::uint32_t counter = 0;
  // Stands in for a recursive call: the node and the position of its next unvisited edge, so work
  // resumes there when a child is done.
  struct Frame {
    std::uint32_t node;
    std::size_t next;
  };
  std::vector<Frame> frames;
  for (std::uint32_t start = 0; start < names.size(); ++start) {
    if (order[start] != kUnseen) continue;
    frames.push_back({start, 0});
    order[start] = low[start] = counter++;
    stack.push_back(start);
    on_stack[start] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      // The reference f is dead once frames.push_back runs, as the vector may move. That is why
      // the branch ends in continue, and why the node number is copied below before the pop.
      if (f.next < next[f.node].size()) {
        const std::uint32_t n = next[f.node][f.next++];
        if (order[n] == kUnseen) {
          order[n] = low[n] = counter++;
          stack.push_back(n);
          on_stack[n] = true;
          frames.push_back({n, 0});
        } else if (on_stack[n]) {
          // Only nodes still on the stack count. One that has left it belongs to a finished
          // component and must not lower this value.
          low[f.node] = std::min(low[f.node], order[n]);
        }
        continue;
      }
      const std::uint32_t node = f.node;
      frames.pop_back();
      // Hands the child's value to its parent, as a recursive version would after the call
      // returns.
      if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[node]);
      // With a to b, b to a and b to c, the visit numbers are 0, 1, 2. c closes alone, b has low 0
      // and stays on the stack, and a has low 0 = order 0 and pops both b and a.
      if (low[node] != order[node]) continue;
      std::vector<std::uint32_t> component;
      std::uint32_t member = 0;
      do {
        member = stack.back();
        stack.pop_back();
        on_stack[member] = false;
        component.push_back(member);
      } while (member != node);
      // A component of one node is no cycle here, even if the node had an edge to itself.
      if (component.size() > 1) {
        std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
      }
    }
  }
  // Node numbers follow name order, so the smallest member orders the cycles.
  std::sort(components.begin(), components.end());

  std::vector<types::ArchitectureDependencyCycle> out;
  for (const auto& component : components) {
    types::ArchitectureDependencyCycle cycle;
    std::set<std::string_view> members;
    for (std::uint32_t m : component) {
      cycle.subsystems.emplace_back(names[m]);
      members.insert(names[m]);
    }
    // Sorted as pointers into dependencies, so records are copied once, at the end. Only evidence
    // with both subsystems in this component is taken; an edge leading out of the cycle isn't part
    // of it.
    std::vector<const ArchitectureDependencyEvidence*> evidence;
    for (const auto& [source, list] : dependencies) {
      if (!members.contains(source)) continue;
      for (const SubsystemDependency& d : list) {
        if (!members.contains(d.to_subsystem)) continue;
        for (const auto& e : d.evidence) evidence.push_back(&e);
      }
    }
    std::stable_sort(evidence.begin(), evidence.end(),
                     [](const ArchitectureDependencyEvidence* a, const ArchitectureDependencyEvidence* b) {
                       return *a < *b;
                     });
    cycle.evidence.reserve(evidence.size());
    for (const auto* e : evidence) cycle.evidence.push_back(*e);
    cycle.provenance = std::string(kComputed);
    out.push_back(std::move(cycle));
  }
  return out;
}

// Takes the record by value and moves its strings and evidence out, so a caller that passes
// std::move avoids copying the evidence list.
types::ArchitectureDependency architecture_dependency(SubsystemDependency dependency) {
  return {std::move(dependency.to_subsystem), std::move(dependency.kind), dependency.edge_count,
          std::move(dependency.provenance), std::move(dependency.evidence)};
}

}  // namespace morvex::commands::chapters_cmd

namespace base::json::codec {

using namespace shorthand;

const StructDesc& RecordSpec<morvex::commands::chapters_cmd::SubsystemDependency>::desc() {
  using R = morvex::commands::chapters_cmd::SubsystemDependency;
  // Built on the first call and never deleted, so the reference stays valid until the program
  // ends. The evidence member has no entry in this list.
  static const StructDesc& d = *new StructDesc("SubsystemDependency", {
                                                   field<&R::to_subsystem>("to_subsystem", E, E, N),
                                                   field<&R::kind>("kind", E, E, N),
                                                   field<&R::edge_count>("edge_count", E, E, N),
                                                   field<&R::provenance>("provenance", E, E, N),
                                               });
  return d;
}

}  // namespace base::json::codec
