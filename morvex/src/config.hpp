#pragma once
// Generator settings of one repository root: which files the code map indexes
// and which directories it skips. Built from defaults, then the settings files,
// then marker-based extension detection.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvex::config {

// What one settings source says; each field is present or absent.
struct PartialConfig {
  std::optional<std::vector<std::string>> include_exts;
  std::optional<std::vector<std::string>> exclude_dirs;
  std::optional<std::string> project_name;
  std::optional<std::string> purpose;

  friend bool operator==(const PartialConfig&, const PartialConfig&) = default;
};

// The 25 default extensions, in order ("md" and "txt" are not among them).
std::vector<std::string> default_include_exts();
// The 19 directory names skipped by default, in order.
std::vector<std::string> default_exclude_dirs();

struct GeneratorConfig {
  std::vector<std::string> include_exts = default_include_exts();
  std::vector<std::string> exclude_dirs = default_exclude_dirs();
  std::string project_name;
  std::string purpose;

  // The settings of a repository root: defaults, then the global settings file,
  // the project dotfile and the package manifest, each later one winning key by
  // key; detected extensions replace only the untouched default list. Never
  // fails and prints nothing: a bad source counts as nothing set.
  static GeneratorConfig from_root(const std::filesystem::path& root);
  // The same from the configuration sources alone, before the detection: for a caller
  // that walks the tree itself and then applies what its markers select.
  static GeneratorConfig from_sources(const std::filesystem::path& root);
  // Whether detected extensions would replace the list: it is the untouched default.
  bool detects_extensions() const;

  // Every present field of `partial` replaces the current value.
  void apply(const PartialConfig& partial);

  friend bool operator==(const GeneratorConfig&, const GeneratorConfig&) = default;
};

}  // namespace morvex::config
