#pragma once
// The catalog reports (every label, source file and issue reference in use, with its
// number of uses), the summary of the issues of linked projects, and the set of linked
// project keys that cross-project references may name.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::workspace {
struct Workspace;
}

namespace olvet::model::cli::cli_render_catalog {

// What `refs` reports: both tables, or one of them.
enum class RefKind { Both, Links, DependsOn };

// The issue field whose references one table counts.
enum class RefField { Links, DependsOn };

struct Counted {
  std::string text;  // as written where the key was first met
  std::size_t count = 0;

  friend bool operator==(const Counted&, const Counted&) = default;
};

// Keyed by the text (labels: ASCII-lower-cased), printed in byte order of the key.
using CountTable = std::map<std::string, Counted>;

// Each issue's references of that field, counted by their exact text.
CountTable collect_ref_counts(const std::vector<model_types::Issue>& issues, RefField field);

// "{text} ({count})" per entry, or the message when the table is empty.
void print_counts(const CountTable& table, std::string_view empty_message, std::ostream& out);

// The heading, then "  {ref} ({count})" per entry, or "  None".
void print_ref_counts(std::string_view heading, const CountTable& table, std::ostream& out);

void cli_labels(const workspace::Workspace& ws, std::ostream& out);
void cli_files(const workspace::Workspace& ws, std::ostream& out);
void cli_refs(const workspace::Workspace& ws, RefKind kind, std::ostream& out);

// For each linked project in registry order: its counts and its Active, Backlog and Done
// issues, or why they cannot be read; a remote project's clone is refreshed first.
void cli_linked_summary(const std::filesystem::path& root, std::ostream& out);

// The keys of every registered linked project, whatever its state on this machine.
std::set<std::string> linked_project_keys(const std::filesystem::path& root);

}  // namespace olvet::model::cli::cli_render_catalog
