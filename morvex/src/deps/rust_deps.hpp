#pragma once
// The Rust adapter of the dependency graph: candidate paths of the modules a Rust file
// imports or declares. The caller keeps those that name a mapped file.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvex/src/deps/adapter.hpp"
#include "morvex/src/lang_rust.hpp"

namespace morvex::deps::rust_deps {

// (candidate, Import) pairs, ascending by candidate, once each.
adapter::Imports extract_rust_imports(std::string_view content, std::string_view file_path,
                                      const std::vector<std::string>& crate_names);
adapter::Imports extract_rust_imports(std::string_view content, std::string_view file_path,
                                      const lang_rust::CratePatterns& patterns);

// The source root of a file: up to and including the first "src" directory after the
// first component, else the first component, else "src".
std::string source_root(std::string_view file_path);

// "{root}/{module}.rs" and "{root}/{module}/mod.rs" under the file's source root.
std::pair<std::string, std::string> resolve_crate_import(std::string_view file_path, std::string_view module);
// The two candidates of `mod module;` declared in the file.
std::pair<std::string, std::string> resolve_declared_module(std::string_view file_path, std::string_view module);

}  // namespace morvex::deps::rust_deps
