#pragma once
// The internal structure of one source file, computed live from its text: which of its
// functions call which, the calls that leave the file, roles, hotspots and classes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/visibility.hpp"

namespace morvex::analyze {

enum class Role : std::uint8_t { Entry = 0, Orchestrator = 1, Boundary = 2, Helper = 3, Leaf = 4 };

struct FunctionNode {
  std::string name;
  std::vector<std::string> called_by;  // distinct, ascending
  std::vector<std::string> calls;      // distinct, ascending
  std::uint64_t fan_in = 0;
  std::uint64_t fan_out = 0;
  std::uint64_t external_calls = 0;
  std::uint64_t complexity = 0;
  float hotspot_score = 0.0f;
  tarnwick::visibility::Visibility visibility = tarnwick::visibility::Visibility::Private;
  Role role = Role::Leaf;
};

struct ClassNode {
  std::string name;
  std::uint64_t method_count = 0;
  std::uint64_t field_count = 0;
};

struct IntraFileAnalysis {
  std::vector<FunctionNode> functions;  // hotspot score descending, then name
  std::vector<ClassNode> classes;       // structs and classes in declaration order
  std::uint64_t internal_edges = 0;
  std::uint64_t external_edges = 0;
};

// "entry", "orchestrator", "boundary", "helper", "leaf".
std::string_view role_name(Role role);

// The language comes from the path's extension. Never fails.
IntraFileAnalysis analyze_file(std::string_view path, std::string_view text);

// The Markdown report, headed with `path`.
std::string render_analysis(const IntraFileAnalysis& analysis, std::string_view path);

}  // namespace morvex::analyze
