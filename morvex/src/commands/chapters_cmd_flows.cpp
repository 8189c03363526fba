// The flows inferred from the activation points of the production files that the index
// still describes: what each one calls, activates, reads, writes and effects, and the
// subsystem boundaries its file's calls cross.

#include <algorithm>
#include <limits>
#include <iterator>
#include <tuple>
#include <unordered_map>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::commands::chapters_cmd {

namespace {

using tarnwick::facts::Facts;
using types::ArchitectureFlow;
using types::ArchitectureFlowNode;
using types::ArchitectureSourceAnchor;

constexpr std::string_view kModule = "<module>";

std::uint32_t saturated_line(std::uint64_t line) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(line > kMax ? kMax : line);
}

std::string_view effect_word(tarnwick::calls::model::EffectKind kind) {
  using tarnwick::calls::model::EffectKind;
  switch (kind) {
    case EffectKind::Storage:
      return "persistence";
    case EffectKind::FileSystem:
      return "filesystem";
    case EffectKind::Database:
      return "database";
    case EffectKind::Network:
      return "network";
    case EffectKind::Process:
      return "process";
    case EffectKind::Console:
      return "other";
  }
  return "other";
}

std::string_view state_kind(tarnwick::fields::model::FieldAccessKind kind) {
  using tarnwick::fields::model::FieldAccessKind;
  switch (kind) {
    case FieldAccessKind::Read:
      return "state-read";
    case FieldAccessKind::Write:
      return "state-write";
    case FieldAccessKind::Destructure:
      return "state-destructure";
  }
  return "state-read";
}

bool inside_test_span(const Facts& facts, std::uint64_t start, std::uint64_t end) {
  return std::any_of(facts.rust_test_spans.begin(), facts.rust_test_spans.end(),
                     [&](const auto& span) { return span.first <= start && end <= span.second; });
}

// "{qualifier}::{callee}": the scope of the resolved target when it has one, else the
// written receiver, else the bare callee.
std::string call_text(const tarnwick::calls::model::CallSite& call) {
  if (call.target) {
    const std::size_t scope = call.target->rfind("::");
    if (scope != std::string::npos) return call.target->substr(0, scope) + "::" + call.callee;
  }
  if (call.receiver) return *call.receiver + "::" + call.callee;
  return call.callee;
}

// The order of a flow's nodes: lines of the source (0 without one), then kind and id.
std::tuple<std::uint32_t, std::uint32_t, const std::string&, const std::string&> node_key(
    const ArchitectureFlowNode& n) {
  return {n.source ? n.source->start_line : 0, n.source ? n.source->end_line : 0, n.target_kind, n.target_id};
}

bool same_point(const ArchitectureFlowNode& a, const ArchitectureFlowNode& b) {
  return a.target_kind == b.target_kind && a.target_id == b.target_id && a.source == b.source;
}

}  // namespace

ArchitectureSourceAnchor flow_anchor(std::string_view file, std::string_view source_hash, std::uint64_t start_line,
                                     std::uint64_t end_line) {
  return {std::string(file), saturated_line(start_line), saturated_line(end_line), std::string(source_hash)};
}

ArchitectureFlowNode flow_node(std::string target_kind, std::string target_id,
                               std::optional<ArchitectureSourceAnchor> source, std::string_view confidence) {
  return {std::move(target_kind), std::move(target_id), std::move(source), "computed", std::string(confidence)};
}

SubsystemTransitions subsystem_transitions(const std::vector<index::EdgeRecord>& edges,
                                           const FileMembership& membership) {
  SubsystemTransitions out;
  for (const index::EdgeRecord& e : edges) {
    if (e.kind != index::EdgeKind::Call || e.annotation == index::kIntraPackageAnnotation) continue;
    const auto from = membership.find(e.from);
    const auto to = membership.find(e.to);
    if (from == membership.end() || to == membership.end()) continue;
    if (from->second.size() != 1 || to->second.size() != 1 || from->second.front() == to->second.front()) continue;
    out[e.from].push_back(from->second.front() + "->" + to->second.front());
  }
  for (auto& [path, list] : out) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return out;
}

std::optional<Facts> unchanged_facts(std::string_view path, std::string_view bytes, std::string_view recorded_hash) {
  if (index::freshness::fingerprint_bytes(bytes, index::freshness::ZeroByteTest::Apply) != recorded_hash) {
    return std::nullopt;
  }
  if (!base::unicode::is_valid_utf8(bytes)) return std::nullopt;
  // The path inside the repository, not joined to the root: the library judges test
  // code by the path's words, and the folder a checkout lives in must not count.
  return Facts::extract_for_ext_uncached(path, bytes, tarnwick::semantic_language::extension_of(path));
}

std::vector<ArchitectureFlow> file_flows(std::string_view path, std::string_view recorded_hash, const Facts& facts,
                                         const std::vector<std::string>& transitions) {
  std::vector<ArchitectureFlow> out;
  if (facts.activation.sites.empty()) return out;
  auto anchor_of = [&](std::uint64_t start, std::uint64_t end) { return flow_anchor(path, recorded_hash, start, end); };

  // The nodes of each containing name that a site names, found in one pass over each
  // kind of fact and sorted once: sites share names, and a file has many facts.
  std::unordered_map<std::string, std::vector<ArchitectureFlowNode>> by_name;
  for (const auto& site : facts.activation.sites) by_name.try_emplace(site.symbol ? *site.symbol : std::string(kModule));
  auto nodes_of = [&](const std::string& name) {
    const auto at = by_name.find(name);
    return at == by_name.end() ? nullptr : &at->second;
  };
  for (const auto& call : facts.calls.calls) {
    if (call.kind != tarnwick::calls::model::CallSiteKind::Call) continue;
    auto* nodes = nodes_of(call.caller);
    if (nodes == nullptr || inside_test_span(facts, call.span.start_line, call.span.end_line)) continue;
    const std::string_view confidence = call.unresolved ? "partial" : "exact";
    nodes->push_back(flow_node("call:" + std::string(confidence), call_text(call),
                               anchor_of(call.span.start_line, call.span.end_line), confidence));
  }
  for (const auto& opaque : facts.calls.opaque_sites) {
    auto* nodes = opaque.function ? nodes_of(*opaque.function) : nullptr;
    if (nodes == nullptr) continue;
    nodes->push_back(
        flow_node("opaque:" + opaque.kind, opaque.kind, anchor_of(opaque.span.start_line, opaque.span.end_line), "partial"));
  }
  // An access counts for a name when a function of that qualified name holds its line.
  std::vector<std::pair<const std::string*, const tarnwick::functions::model::FunctionDef*>> functions;
  for (const auto& f : facts.functions) {
    const auto at = by_name.find(tarnwick::functions::model::qualified_name(f));
    if (at != by_name.end()) functions.emplace_back(&at->first, &f);
  }
  if (!functions.empty()) {
    std::vector<const std::string*> names;
    for (const auto& access : facts.field_accesses.accesses) {
      if (access.in_test_file) continue;
      const std::uint64_t line = access.span.start_line;
      names.clear();
      for (const auto& [name, f] : functions) {
        if (f->start_line <= line && line <= f->end_line &&
            std::find(names.begin(), names.end(), name) == names.end()) {
          names.push_back(name);
        }
      }
      for (const std::string* name : names) {
        by_name[*name].push_back(
            flow_node(std::string(state_kind(access.access)),
                      access.receiver ? *access.receiver + "." + access.field_name : access.field_name,
                      anchor_of(access.span.start_line, access.span.end_line), "exact"));
      }
    }
  }
  for (const auto& effect : facts.effect_calls) {
    auto* nodes = effect.in_test ? nullptr : nodes_of(effect.caller);
    if (nodes == nullptr) continue;
    nodes->push_back(flow_node("effect:" + std::string(effect_word(effect.kind)),
                               effect.receiver.empty() ? effect.callee : effect.receiver + "::" + effect.callee,
                               anchor_of(effect.span.start_line, effect.span.end_line), "exact"));
  }
  auto by_key = [](const ArchitectureFlowNode& a, const ArchitectureFlowNode& b) { return node_key(a) < node_key(b); };
  for (auto& [name, nodes] : by_name) {
    // Nodes of equal key are equal points (one file, one kind and confidence word per
    // kind), so the order among them does not show.
    std::stable_sort(nodes.begin(), nodes.end(), by_key);
    nodes.erase(std::unique(nodes.begin(), nodes.end(), same_point), nodes.end());
  }

  out.reserve(facts.activation.sites.size());
  for (const tarnwick::activation::ActivationSite& site : facts.activation.sites) {
    const std::string name = site.symbol ? *site.symbol : std::string(kModule);
    const ArchitectureSourceAnchor anchor = anchor_of(site.start_line, site.end_line);
    // The site's own nodes, in order: the entry, then the file's transitions.
    std::vector<ArchitectureFlowNode> own;
    own.push_back(flow_node("entry:" + site.kind, name, anchor, site.kind == "callback-surface" ? "partial" : "exact"));
    for (const std::string& transition : transitions) {
      own.push_back(flow_node("subsystem-transition", transition, anchor, "partial"));
    }
    std::stable_sort(own.begin(), own.end(), by_key);
    const std::vector<ArchitectureFlowNode>& shared = by_name.at(name);
    ArchitectureFlow flow;
    flow.nodes.reserve(shared.size() + own.size());
    // The shared nodes go first among equal keys, as they came first in the parse order;
    // no shared node equals one of the site's own (their kinds differ).
    std::merge(shared.begin(), shared.end(), own.begin(), own.end(), std::back_inserter(flow.nodes),
               [&](const ArchitectureFlowNode& a, const ArchitectureFlowNode& b) { return by_key(a, b); });
    flow.id = std::string(path) + ":" + std::to_string(site.start_line) + ":" + name;
    flow.label = site.kind + ": " + name;
    flow.provenance = "computed";
    flow.confidence = std::any_of(flow.nodes.begin(), flow.nodes.end(),
                                  [](const auto& n) { return n.confidence == "partial"; })
                          ? "partial"
                          : "exact";
    out.push_back(std::move(flow));
  }
  return out;
}

std::vector<ArchitectureFlow> architecture_flows(const std::filesystem::path& root,
                                                 const std::vector<index::FileEntry>& files,
                                                 const FileHashes& file_hashes,
                                                 const std::vector<index::EdgeRecord>& edges,
                                                 const FileMembership& membership) {
  // Computed once, before any file is parsed.
  const SubsystemTransitions transitions = subsystem_transitions(edges, membership);
  static const std::vector<std::string> kNone;
  std::vector<ArchitectureFlow> out;
  for (const index::FileEntry& file : files) {
    if (file.file_kind != tarnwick::file_context::FileContextKind::Production) continue;
    const auto recorded = file_hashes.find(file.path);
    if (recorded == file_hashes.end()) continue;
    // An unsafe key is never opened; it gives no flow.
    if (!index::freshness::names_a_file_inside(file.path)) continue;
    // One read, as a regular file only: the bytes hashed are the bytes parsed.
    auto bytes = base::atomic_file::read_regular_file(root / file.path);
    if (!bytes.ok()) continue;
    const std::optional<Facts> facts = unchanged_facts(file.path, *bytes, recorded->second);
    if (!facts || facts->activation.sites.empty()) continue;
    const auto own = transitions.find(file.path);
    for (ArchitectureFlow& flow :
         file_flows(file.path, recorded->second, *facts, own == transitions.end() ? kNone : own->second)) {
      out.push_back(std::move(flow));
    }
  }
  // Sorted by position, then moved once: a flow is a large record.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return out[a].id < out[b].id; });
  std::vector<ArchitectureFlow> sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

}  // namespace morvex::commands::chapters_cmd
