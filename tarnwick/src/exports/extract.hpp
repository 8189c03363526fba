#pragma once
// The names a source file makes available to other files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::exports::extract {

enum class ExportKind : std::uint8_t {
  Default = 0,
  Named = 1,
  Glob = 2,
};

struct ExportDef {
  std::string name;                        // the alias, "default", "*" or a namespace name
  std::optional<std::string> origin_name;  // the name at the origin, where it differs
  std::optional<std::string> source;       // the module or path re-exported from
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool is_reexport = false;
  ExportKind kind = ExportKind::Named;

  friend bool operator==(const ExportDef&, const ExportDef&) = default;
};

// The exports of the file by its extension; empty for files without a grammar.
std::vector<ExportDef> extract_exports(std::string_view path, std::string_view text);

// The public functions, types and statics (and for C/C++ the scanned names), de-duplicated.
std::vector<ExportDef> extract_public_declarations(std::string_view path, std::string_view text);
void augment_public_declarations(std::string_view path, std::string_view text, std::vector<ExportDef>& out);
void dedupe_exports(std::vector<ExportDef>& list);

std::optional<std::string> rust_join_paths(const std::optional<std::string>& prefix,
                                           const std::optional<std::string>& segment);

}  // namespace tarnwick::exports::extract
