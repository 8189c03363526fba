#pragma once
// Identifiers and export lists read as one-line English phrases, for files and symbols
// without documentation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::swum {

// The phrase of an identifier: its first word as the verb, the rest as the object.
std::string expand_identifier(std::string_view identifier);

// The phrase of a list of exported names, led by their most telling verb; the empty
// text for an empty list.
std::string summarize_exports(const std::vector<std::string>& names);

// The phrase of one exported name; a name whose object is a stray letter or two keeps
// the name itself.
std::string expand_single_export(std::string_view name);

// True for blank text or a lone word of one or two lower-case letters that is no known
// abbreviation ("db", "ui", "io", "id", "os", "fs", "vm", "ip").
bool looks_garbled(std::string_view text);

// How telling a verb is in a summary, 0 best to 5.
std::uint8_t verb_priority(std::string_view verb);

}  // namespace tarnwick::swum
