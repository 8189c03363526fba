#pragma once
// What the code map reads from C and C++ files without parsing them: the extension
// tests, the description a leading documentation comment gives, and the type or
// function a file is about.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/src/regex.hpp"

namespace morvex::lang_cpp {

// c, h, cc, hh, cpp, cxx, hpp, hxx (case-sensitive).
bool is_cpp_path(std::string_view path);
// h, hh, hpp, hxx.
bool is_header_path(std::string_view path);

// The collapsed leading comment (after include guards), unless it documents an item.
std::optional<std::string> extract_doc(std::string_view content);

// The first declared class, struct, enum or namespace name in byte order, else the
// first function defined on its own line (declared, in a header).
std::optional<std::string> primary_symbol(std::string_view content, std::string_view file_path);

// Capture group 1 of every match, ascending, once each.
std::set<std::string> collect_matches(const base::regex::Regex& pattern, std::string_view content);

}  // namespace morvex::lang_cpp
