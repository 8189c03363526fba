/*
 * Lists the map files that a client can read as resources. The provider looks at the disk on each
 * call, taking the rendered map from the root and then walking a fixed table of index files, and
 * skips what is not there. A root without a map therefore yields an empty list, not an error.
 */
#include "morvex/src/mcp/resources.hpp"

#include <array>
#include <string_view>
#include <system_error>

#include "morvex/src/index.hpp"

namespace morvex::mcp::resources {

namespace fs = std::filesystem;
using toolhost::resources::ResourceEntry;

namespace {

// Both views point at string literals, so the table owns no memory; the provider copies them into
// strings for each entry.
struct IndexFile {
  std::string_view file;
  std::string_view description;
};

// The order here is the order in which the entries are offered, and the array size has to grow
// with the table.
constexpr std::array<IndexFile, 7> kIndexFiles = {{
    {"project.json", "L0 project index: name, purpose, subsystems, counts."},
    {"files.json", "Per-file index entries (purpose, kind, tags)."},
    {"subsystems.json", "Subsystem index: names, purposes, members."},
    {"symbols.json", "Symbol index: definitions, visibility, doc comments."},
    {"edges.json", "Dependency edges between files."},
    {"quality.json", "Per-file quality and hotspot signals."},
    {"style.json", "Persisted coding-style samples."},
}};

// The error-code overload makes a missing or unreadable path count as false instead of throwing.
bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::vector<ResourceEntry> provider(const toolhost::types::ToolContext& context) {
  std::vector<ResourceEntry> entries;
  const fs::path map = context.root / "MORVEX.md";
  if (regular_file(map)) {
    entries.push_back(ResourceEntry::file(map, "MORVEX.md",
                                          "The rendered morvex: project purpose, subsystems, and layers.",
                                          "text/markdown"));
  }
  const fs::path dir = index::index_dir(context.root);
  for (const IndexFile& f : kIndexFiles) {
    fs::path path = dir / f.file;
    if (!regular_file(path)) continue;
    // The path is moved only here, after the check above has used it; the displayed name is built
    // from the table, not from the path.
    entries.push_back(ResourceEntry::file(std::move(path), ".morvex/" + std::string(f.file), std::string(f.description),
                                          "application/json"));
  }
  return entries;
}

}  // namespace morvex::mcp::resources
