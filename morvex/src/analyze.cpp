/*
 * Runs the function, call and type extractors over one text and joins their results by name into a
 * call graph of that file. Call sites first fill a Links record per bare function name; nodes,
 * scores and roles are then worked out from those records, so the sites must be counted before the
 * first node is built. Rendering is a separate step that reads the finished result and changes
 * nothing in it.
 */
#include "morvex/src/analyze.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/total_order.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace morvex::analyze {

namespace {

// Sets merge repeated calls and keep names ascending, while external counts each call site.
struct Links {
  std::set<std::string> calls;
  std::set<std::string> called_by;
  std::uint64_t external = 0;
};

// The first match wins, so the order of the tests matters: fan-out 3 with no callers is Entry, not
// Orchestrator, and fan-out 1 with a caller and 2 external calls is Boundary, not Helper.
Role role_of(const FunctionNode& f) {
  if (f.fan_out > 0 && f.fan_in == 0) return Role::Entry;
  if (f.fan_out >= 2) return Role::Orchestrator;
  if (f.external_calls >= 2) return Role::Boundary;
  if (f.fan_out == 1) return Role::Helper;
  return Role::Leaf;
}

}  // namespace

std::string_view role_name(Role role) {
  switch (role) {
    case Role::Entry: return "entry";
    case Role::Orchestrator: return "orchestrator";
    case Role::Boundary: return "boundary";
    case Role::Helper: return "helper";
    case Role::Leaf: return "leaf";
  }
  return "leaf";
}

IntraFileAnalysis analyze_file(std::string_view path, std::string_view text) {
  const auto functions = tarnwick::functions::extract::extract_functions(path, text);
  const auto calls = tarnwick::calls::extract::extract_calls(path, text);
  const auto types = tarnwick::types::extract::extract_types(path, text);

  IntraFileAnalysis out;
  // Call sites name their caller by its qualified name ("Store::open"); functions go by
  // their bare name, which is what the report lists.
  std::unordered_map<std::string, std::string> bare_of_qualified;
  std::map<std::string, Links, std::less<>> links;
  for (const auto& f : functions) {
    bare_of_qualified.emplace(tarnwick::functions::model::qualified_name(f), f.name);
    // All names must be in links before calls are matched. Functions sharing a bare name share one
    // record, so each gets the same edges.
    links.try_emplace(f.name);
  }
  if (!functions.empty()) {
    for (const auto& site : calls.calls) {
      const auto caller = bare_of_qualified.find(site.caller);
      // A site outside the extracted functions adds to neither edge total.
      if (caller == bare_of_qualified.end()) continue;
      const std::string& from = caller->second;
      const auto callee = links.find(site.callee);
      // A call to the caller's own name makes no internal edge, so recursion does not raise fan-in
      // or fan-out.
      if (callee != links.end() && site.callee != from) {
        links[from].calls.insert(site.callee);
        callee->second.called_by.insert(from);
        // Counts sites, not pairs: three calls from one function to another add 3 here but 1 to
        // fan-out.
        ++out.internal_edges;
      } else if (site.has_receiver) {
        ++links[from].external;
        ++out.external_edges;
      }
    }
  }
  for (const auto& f : functions) {
    const Links& l = links[f.name];
    FunctionNode node;
    node.name = f.name;
    node.calls.assign(l.calls.begin(), l.calls.end());
    node.called_by.assign(l.called_by.begin(), l.called_by.end());
    node.fan_in = node.called_by.size();
    node.fan_out = node.calls.size();
    node.external_calls = l.external;
    node.complexity = f.cognitive_complexity;
    // Complexity 10, fan-out 3, fan-in 2 and 1 external call give 2 + 7 + 1 = 10.
    node.hotspot_score = static_cast<float>(node.complexity) / 5.0f +
                         static_cast<float>(node.fan_out + 2 * node.fan_in) + static_cast<float>(node.external_calls);
    node.visibility = f.visibility;
    // Reads the fan and external counts, so it comes after they are set.
    node.role = role_of(node);
    out.functions.push_back(std::move(node));
  }
  // Swapped arguments put high scores first; functions equal in score and name keep extraction
  // order.
  std::stable_sort(out.functions.begin(), out.functions.end(), [](const FunctionNode& a, const FunctionNode& b) {
    if (base::total_order::total_order_less(b.hotspot_score, a.hotspot_score)) return true;
    if (base::total_order::total_order_less(a.hotspot_score, b.hotspot_score)) return false;
    return a.name < b.name;
  });
  using tarnwick::types::model::TypeKind;
  for (const auto& t : types) {
    if (t.kind == TypeKind::Struct || t.kind == TypeKind::Class) {
      out.classes.push_back(ClassNode{t.name, t.method_count, t.field_count});
    }
  }
  return out;
}

std::string render_analysis(const IntraFileAnalysis& a, std::string_view path) {
  std::string out = fmt::format("## Intra-file analysis: {}\n\n", path);
  out += fmt::format("**Shape:** {} functions, {} internal edges, {} external edges\n", a.functions.size(),
                     a.internal_edges, a.external_edges);
  if (!a.classes.empty()) {
    std::vector<std::string> classes;
    for (const ClassNode& c : a.classes) {
      classes.push_back(fmt::format("{} ({} fields, {} methods)", c.name, c.field_count, c.method_count));
    }
    out += fmt::format("**Classes:** {}\n", fmt::join(classes, ", "));
  }
  out += "\n";
  if (a.functions.empty()) return out;
  std::map<Role, std::size_t> roles;
  for (const FunctionNode& f : a.functions) ++roles[f.role];
  std::vector<std::string> role_entries;
  for (const auto& [role, count] : roles) role_entries.push_back(fmt::format("{} {}", count, role_name(role)));
  // Sorted as text, so "10 leaf" comes before "2 entry".
  std::sort(role_entries.begin(), role_entries.end());
  out += fmt::format("**Roles:** {}\n\n", fmt::join(role_entries, ", "));
  out += "### Functions (by hotspot score)\n\n";
  for (const FunctionNode& f : a.functions) {
    out += fmt::format("- `{}{}` **[{}]** \u2014 fan-in:{} fan-out:{} cc:{}",
                       f.visibility == tarnwick::visibility::Visibility::Public ? "pub " : "", f.name,
                       role_name(f.role), f.fan_in, f.fan_out, f.complexity);
    if (f.external_calls != 0) out += fmt::format(" ext:{}", f.external_calls);
    // Tested before rounding: 4.8 gets no mark, though it would print as 5.
    if (f.hotspot_score >= 5.0f) out += fmt::format(" **hotspot:{:.0f}**", f.hotspot_score);
    out += "\n";
    if (!f.calls.empty()) out += fmt::format("  calls: {}\n", fmt::join(f.calls, ", "));
    if (!f.called_by.empty()) out += fmt::format("  called by: {}\n", fmt::join(f.called_by, ", "));
  }
  return out;
}

}  // namespace morvex::analyze
