/*
 * Collects the paths that edges touch, then writes the node lines and after them the edge lines as
 * Mermaid text. Both kinds of line take ids from one table, so an edge refers to the node line
 * that declared its path. Ids are given out in order of first use, so suffixes depend on the order
 * of nodes and edges in the graph.
 */
#include "morvex/src/deps/render.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "base/src/unicode.hpp"

namespace morvex::deps::render {

namespace {

// The last component of the path when it is a plain name, else the whole path.
std::string label_of(std::string_view path) {
  std::string_view last;
  bool found = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Empty and "." parts are passed over, so "src/a.cpp/" is labelled "a.cpp"; "/" has no part
    // left and keeps the whole path.
    if (!part.empty() && part != ".") {
      last = part;
      found = true;
    }
    start = end + 1;
  }
  std::string out(found && last != ".." ? last : path);
  std::string escaped;
  for (const char ch : out) {
    if (ch == '"') {
      // The label stands between double quotes, so a quote inside it has to be written as an
      // entity.
      escaped += "#quot;";
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

std::string_view arrow(types::DepKind kind) {
  switch (kind) {
    case types::DepKind::Import: return "-->";
    case types::DepKind::Trait: return "-.->";
    case types::DepKind::Call: return "==>";
  }
  return "-->";
}

// One id per distinct path for the whole diagram.
struct Ids {
  std::unordered_map<std::string, std::string> by_path;
  std::unordered_set<std::string> taken;

  const std::string& of(const std::string& path) {
    const auto it = by_path.find(path);
    if (it != by_path.end()) return it->second;
    const std::string base = sanitize_id(path);
    std::string id = base;
    // "a-b", "a_b" and "a.b" all reduce to "a_b" and become "a_b", "a_b_2" and "a_b_3" in order of
    // first use.
    for (std::size_t n = 2; taken.contains(id); ++n) id = fmt::format("{}_{}", base, n);
    taken.insert(id);
    // The returned reference stays valid through later insertions, since an unordered_map does not
    // move its elements.
    return by_path.emplace(path, std::move(id)).first->second;
  }
};

}  // namespace

std::string sanitize_id(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::size_t pos = 0;
  while (pos < path.size()) {
    const char ch = path[pos];
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (keep) {
      out += ch;
      ++pos;
    } else {
      (void)base::unicode::decode_utf8(path, pos);  // one "_" per character
      out += '_';
    }
  }
  return out;
}

std::string render_mermaid(const types::DependencyMap& graph) {
  std::unordered_set<std::string_view> connected;
  for (const types::DepEdge& e : graph.edges) {
    connected.insert(e.from);
    connected.insert(e.to);
  }
  Ids ids;
  std::string out = "graph TD\n";
  std::size_t disconnected = 0;
  for (const types::DepNode& n : graph.nodes) {
    if (!graph.edges.empty() && !connected.contains(n.path)) {
      ++disconnected;
      continue;
    }
    out += fmt::format("    {}[\"{}\"]\n", ids.of(n.path), label_of(n.path));
  }
  for (const types::DepEdge& e : graph.edges) {
    // Looked up in its own statement because argument evaluation order is unspecified, and the
    // first use decides which path gets a suffix.
    const std::string from = ids.of(e.from);
    out += fmt::format("    {} {} {}\n", from, arrow(e.kind), ids.of(e.to));
  }
  if (disconnected > 0) out += fmt::format("    %% {} disconnected node(s) omitted\n", disconnected);
  return out;
}

}  // namespace morvex::deps::render
