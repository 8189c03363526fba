#pragma once
// The hand-written declarations file morvex.toml at a repository root: its
// subsystem tables and its architecture table. Read by both programs, written
// by neither.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"

namespace morvex::config::morvex_toml {

// A claim anchored to a symbol of a file of the code.
struct ArchitectureFactDecl {
  std::string text;
  std::string file;
  std::string symbol;

  friend bool operator==(const ArchitectureFactDecl&, const ArchitectureFactDecl&) = default;
};

struct ArchitectureFlowStepDecl {
  std::string subsystem;
  std::string text;
  std::string file;
  std::string symbol;

  friend bool operator==(const ArchitectureFlowStepDecl&, const ArchitectureFlowStepDecl&) = default;
};

struct ArchitectureFlowDecl {
  std::string id;
  std::string label;
  std::string trigger;
  std::string file;
  std::string symbol;
  std::vector<ArchitectureFlowStepDecl> step;
  std::vector<ArchitectureFactDecl> state_read;
  std::vector<ArchitectureFactDecl> state_write;
  std::vector<ArchitectureFactDecl> external_effect;
  std::optional<ArchitectureFactDecl> result;
  std::optional<ArchitectureFactDecl> failure;
  std::vector<ArchitectureFactDecl> invariant;

  friend bool operator==(const ArchitectureFlowDecl&, const ArchitectureFlowDecl&) = default;
};

struct ArchitectureSystemDecl {
  std::optional<ArchitectureFactDecl> style;
  std::vector<ArchitectureFactDecl> entry_point;
  std::vector<ArchitectureFactDecl> persistence_boundary;
  std::vector<ArchitectureFactDecl> external_interface;
  std::vector<ArchitectureFactDecl> invariant;
  std::vector<ArchitectureFactDecl> non_responsibility;

  friend bool operator==(const ArchitectureSystemDecl&, const ArchitectureSystemDecl&) = default;
};

struct ArchitectureDecl {
  std::vector<ArchitectureFlowDecl> flow;
  std::vector<std::string> allowed_dependency;
  ArchitectureSystemDecl system;

  friend bool operator==(const ArchitectureDecl&, const ArchitectureDecl&) = default;
};

struct SubsystemDecl {
  std::vector<std::string> files;  // path patterns
  std::vector<std::string> interface;
  std::string purpose;
  std::vector<ArchitectureFactDecl> non_responsibility;

  friend bool operator==(const SubsystemDecl&, const SubsystemDecl&) = default;
};

// The system's declared intent with the non-responsibility facts of each
// subsystem that declares any (keys in byte order, lists never empty).
struct ArchitectureIntentDecl {
  ArchitectureSystemDecl system;
  std::map<std::string, std::vector<ArchitectureFactDecl>> subsystem_non_responsibility;

  friend bool operator==(const ArchitectureIntentDecl&, const ArchitectureIntentDecl&) = default;
};

// One subsystem table: its name and the declaration, or the reader's error.
struct SubsystemEntry {
  std::string name;
  base::Result<SubsystemDecl> decl;
};

// Strict readers of a declarations document; `file` names it in every message,
// and a bad value is named by its key path (for example `subsystem.core.files`).
// The subsystem tables in key order; empty when the key `subsystem` is missing,
// not a table or empty. Fails only when the text is not valid TOML.
base::Result<std::vector<SubsystemEntry>> read_subsystem_tables(std::string_view text, std::string_view file);
// The architecture table; absent when the document has none. Fails when the
// text is not valid TOML or anything inside the table has the wrong shape.
base::Result<std::optional<ArchitectureDecl>> read_architecture_table(std::string_view text,
                                                                       std::string_view file);

// Whether a pattern, split at "/", matches a path, split at "/". A segment "**"
// matches zero or more whole segments; "*" inside another segment any run of
// characters within the segment.
bool seg_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path);
// Whether one pattern segment other than "**" matches one path segment.
bool seg_wildcard_match(std::string_view pattern, std::string_view segment);

// The declared subsystems with the caller's paths that their patterns match, in
// the caller's order, sorted by name; absent when <root>/morvex.toml declares
// none. Prints "! morvex.toml: subsystem '<name>' matched no files" on standard
// error for each subsystem left without files (an unreadable table among them).
std::optional<std::vector<index::SubsystemIndex>> load_subsystem_overrides(const std::filesystem::path& root,
                                                                           const std::vector<std::string>& paths);

// Silent loaders of the architecture declarations; a missing, unreadable or
// invalid file, or anything unreadable in the architecture table, gives nothing.
std::optional<ArchitectureDecl> load_architecture_declaration(const std::filesystem::path& root);
// The declared flows, stably sorted by id.
std::vector<ArchitectureFlowDecl> load_architecture_flows(const std::filesystem::path& root);
// The allowed dependencies as "from->to" with both names trimmed, sorted, unique.
std::vector<std::string> load_architecture_dependency_rules(const std::filesystem::path& root);
ArchitectureIntentDecl load_architecture_intent(const std::filesystem::path& root);

}  // namespace morvex::config::morvex_toml
