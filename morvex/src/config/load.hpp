#pragma once
// Readers of the generator settings sources: the global settings file, the
// project dotfile and the morvex sections of the package manifests. The
// `read_*` functions are strict and name the file and key of a bad value; the
// `load_*` functions never fail and give nothing for a bad or missing source.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "base/src/toml/toml_value.hpp"
#include "morvex/src/config.hpp"

namespace morvex::config::load {

// The per-user configuration directory: XDG_CONFIG_HOME when it holds an
// absolute path, else .config in an absolute HOME; none when neither is known.
std::optional<std::filesystem::path> user_config_dir();

// `config.toml` in the directory `morvex` of the per-user configuration directory.
std::optional<std::filesystem::path> global_config_path();

// The whole text of a small hand-written file: it must be a regular file (links
// followed), at most 16 MiB, and valid UTF-8. The error names the file.
base::Result<std::string> read_text_file(const std::filesystem::path& path);

// Most levels one value of a hand-written TOML file may sit under (header and
// dotted key segments, the keys of enclosing inline tables, enclosing arrays);
// far beyond any real file, and the parser's recursion stays bounded.
inline constexpr std::size_t kMaxKeyDepth = 256;

// Parses a hand-written TOML file (settings, manifest, declarations): it must be
// UTF-8 and nested at most kMaxKeyDepth deep. Every failure names `file`, syntax
// errors with the line and column ("m.toml:3:7: invalid TOML: ..."), too deep a
// file with the line ("m.toml:2: keys nested more than 256 levels deep; the file
// is not read").
base::Result<base::toml::toml_value::Table> parse_toml_file(std::string_view text, std::string_view file);

// A settings table given as a TOML document; `file` names the source in errors.
base::Result<PartialConfig> parse_toml_config(std::string_view text, std::string_view file);

// The settings file at `path`, strictly.
base::Result<PartialConfig> read_toml_config(const std::filesystem::path& path);

// The morvex section of one manifest, strictly: `[workspace.metadata.morvex]`,
// else `[package.metadata.morvex]` of a Cargo.toml; the key "morvex" of a
// package.json; `[tool.morvex]` of a pyproject.toml. A manifest without the
// section is an error too.
base::Result<PartialConfig> read_cargo_section(const std::filesystem::path& path);
base::Result<PartialConfig> read_package_json_section(const std::filesystem::path& path);
base::Result<PartialConfig> read_pyproject_section(const std::filesystem::path& path);

// Never-failing loaders: absent for a missing, unreadable or malformed source.
std::optional<PartialConfig> load_toml_config(const std::filesystem::path& path);
std::optional<PartialConfig> load_global_config();
// `.morvex.toml` at the root; only when that gives nothing, `.config/morvex.toml`.
std::optional<PartialConfig> load_project_dotfile(const std::filesystem::path& root);
// The first of Cargo.toml, package.json and pyproject.toml at the root that gives a section.
std::optional<PartialConfig> load_native_manifest(const std::filesystem::path& root);

}  // namespace morvex::config::load
