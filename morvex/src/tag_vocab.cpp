/*
 * Holds a fixed vocabulary of tags, each with a one-sentence definition, and hands it out as
 * legend entries. The table is compile-time data private to this file, and callers get a new
 * vector built from it on each call. Nothing here assigns tags to files or checks them; a tag used
 * elsewhere is explained by this legend only if it has a row in the table.
 */
#include "morvex/src/tag_vocab.hpp"

#include <array>
#include <string>
#include <utility>

namespace morvex::tag_vocab {

namespace {

// The size is written out, so it has to change together with the rows: one row too many fails to
// compile, while one too few compiles and leaves an empty pair that would reach the legend as a
// blank entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kEntries = {{
    {"ROLE:model", "Primary domain model or state-holding data structure."},
    {"ROLE:controller", "Coordinates commands, events, or request handling."},
    {"ROLE:rendering", "Produces visual output or drawing behavior."},
    {"ROLE:view", "Represents a reusable UI view or presentation component."},
    {"ROLE:dialog", "Implements dialog-oriented interaction flow."},
    {"ROLE:config", "Defines configuration loading or configuration schema behavior."},
    {"ROLE:os-integration", "Bridges the application to OS-specific APIs or services."},
    {"ROLE:utility", "Provides cross-cutting helper logic without owning core flow."},
    {"ROLE:bootstrap", "Initializes the application or wires subsystem startup."},
    {"ROLE:build-only", "Supports the build toolchain rather than runtime behavior."},
    {"EVIDENCE", "Located detector facts listed under file entries; these are observations, not verdicts."},
    {"SURFACE:filesystem", "Touches filesystem paths, files, or directory traversal."},
    {"SURFACE:shell", "Integrates with shell commands, shell UX, or command launch surfaces."},
    {"SURFACE:clipboard", "Reads from or writes to the system clipboard."},
    {"SURFACE:http-handler", "Implements HTTP request handling or web endpoint logic."},
    {"SURFACE:database", "Interacts with database services or ORMs."},
    {"SURFACE:external-api", "Makes outbound calls to external HTTP APIs or services."},
    {"SURFACE:cpp:ntfs", "C++/Win32 corpus: uses NTFS-specific filesystem semantics or metadata."},
    {"SURFACE:cpp:win32", "C++/Win32 corpus: touches Win32 platform APIs or Windows-native handles."},
    {"SURFACE:cpp:gdi", "C++/Win32 corpus: uses GDI drawing primitives or related graphics APIs."},
    {"SURFACE:cpp:control", "C++/MFC corpus: represents or manipulates MFC widget/control surfaces."},
    {"SURFACE:cpp:view", "C++/MFC corpus: represents an MFC CView-level presentation surface."},
    {"SURFACE:cpp:dialog", "C++/MFC corpus: represents an MFC CDialog interaction surface."},
    {"SURFACE:cpp:document", "C++/MFC corpus: represents an MFC CDocument editing surface."},
    {"SURFACE:cpp:frame", "C++/MFC corpus: represents an MFC CFrameWnd application chrome surface."},
    {"SURFACE:template", "Uses template engines for rendering output."},
    {"QUALITY:undocumented", "Has public symbols without documentation."},
    {"QUALITY:complex-flow", "Contains functions with high cognitive complexity."},
    {"QUALITY:error-boundary", "Concentrated error handling \u2014 many panic, swallow, or propagation sites."},
    {"QUALITY:concurrency-heavy", "Uses multiple concurrency primitives (async, locks, spawn)."},
    {"QUALITY:syntax-degraded", "Parse errors detected \u2014 semantic analysis may be incomplete."},
}};

}  // namespace

// Copies both views into owned strings, so the entry doesn't depend on how long the caller's text
// lives.
types::LegendEntry legend(std::string_view tag, std::string_view definition) {
  return types::LegendEntry{std::string(tag), std::string(definition)};
}

// Entries come out in table order, without sorting or a check for duplicates, so moving a row
// moves it in the legend as well.
std::vector<types::LegendEntry> parameterized_legend_entries() {
  std::vector<types::LegendEntry> out;
  // The final size is known, so one allocation serves the whole loop.
  out.reserve(kEntries.size());
  for (const auto& [tag, definition] : kEntries) out.push_back(legend(tag, definition));
  return out;
}

}  // namespace morvex::tag_vocab
