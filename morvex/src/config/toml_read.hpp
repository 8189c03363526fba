#pragma once
// What the settings reader and the declarations reader share about reading a
// TOML document. Internal to morvex/src/config: only its .cpp files that already
// work on toml++ values include this.

#include <string_view>
#include <toml++/toml.h>

#include "base/src/result.hpp"

namespace morvex::config::toml_read {

// The kind of a value as messages name it ("a string", "an array", ...).
const char* type_name(const toml::node& node);

// Parses a whole document after checking that it is UTF-8 and not nested too
// deep; failures name the file and, for syntax errors, the line and column.
base::Result<toml::table> parse_document(std::string_view text, std::string_view file);

}  // namespace morvex::config::toml_read
