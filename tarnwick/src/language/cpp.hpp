#pragma once
// Type, namespace and file-scope function names of C and C++ files: Public in a
// header, Internal in a source file, Private when declared "static".

#include <set>
#include <string>
#include <string_view>

#include "tarnwick/src/language.hpp"

namespace tarnwick::language::cpp {

// Whether the path's extension is "h", "hh", "hpp" or "hxx".
bool is_header(std::string_view path);

// class, struct, enum (class) and namespace names at any indentation.
std::set<std::string> collect_matches(std::string_view text);

// Function names declared on lines at brace depth 0; in a source file only lines
// that also open a body count.
std::set<std::string> collect_function_exports(std::string_view text, bool header);

// Both sets together, without the keywords that the scan can mistake for names.
std::set<std::string> extract_exports(std::string_view text, std::string_view path);

VisibilityMap extract_symbol_visibilities(std::string_view text, std::string_view path);

}  // namespace tarnwick::language::cpp
