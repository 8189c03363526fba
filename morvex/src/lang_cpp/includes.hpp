#pragma once
// The C and C++ adapter of the dependency graph: the mapped files that a file's
// quoted includes may name, path normalisation, and precompiled-header and resource
// files, which count for nothing in fan-in.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_cpp::includes {

// Each include's known files in ascending order, the includes in text order.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known);

// The text between the quotes of every `#include "..."` that starts its line.
std::vector<std::string> find_quoted_includes(std::string_view content);

// The known files equal to the include taken from `dir` or as written, or ending with
// "/" and the include as written.
std::set<std::string> resolve_include(std::string_view dir, std::string_view include,
                                      const deps::adapter::KnownFiles& known);

// Components split at "/" and "\", empty and "." ones dropped, ".." taking the one
// before it (or nothing), joined with "/".
std::string normalize_rel_path(std::string_view path);

// resource.h, framework.h, targetver.h, pch.*, stdafx.* and names holding "precomp".
bool is_build_only_path(std::string_view path);

}  // namespace morvex::lang_cpp::includes
