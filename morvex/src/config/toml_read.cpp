/*
 * Turns TOML text into a toml++ table or an error value: the UTF-8 and nesting checks run first,
 * and exceptions from the parser are caught here and become errors that name the file.
 */
#include "morvex/src/config/toml_read.hpp"

#include <fmt/format.h>

#include <exception>

#include "base/src/unicode.hpp"
#include "morvex/src/config/toml_guard.hpp"

namespace morvex::config::toml_read {

const char* type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "nothing";
  }
}

base::Result<toml::table> parse_document(std::string_view text, std::string_view file) {
  if (!base::unicode::is_valid_utf8(text)) return base::error(fmt::format("{} is not valid UTF-8 text", file));
  // Has to precede toml::parse to bound what the parser sees; its error already names file and
  // line, so it goes back unchanged.
  if (auto depth = toml_guard::check_key_depth(text, file); !depth) return depth.error();
  try {
    return toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    return base::error(fmt::format("{}:{}:{}: invalid TOML: {}", file, where.line, where.column, e.description()));
  } catch (const std::exception& e) {
    return base::error(fmt::format("{}: invalid TOML: {}", file, e.what()));
  }
}

}  // namespace morvex::config::toml_read
