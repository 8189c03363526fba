#pragma once
// A check run on TOML text before it goes to the parser. Debian's toml++
// recurses once per nested table (while parsing and again while freeing a
// document), so a hostile file such as `[a.a.a...]` with 100,000 segments
// overflows the stack instead of failing. This bound is read from the text
// alone and needs no parser.

#include <cstddef>
#include <optional>
#include <string_view>

namespace base::toml::toml_guard {

// The line (from 1) of the first place where some table, array or value would
// sit more than `max_depth` levels below the root, or nothing when none does.
// Levels are header segments (plus one for an array of tables), dotted key
// segments, the keys of enclosing inline tables and each enclosing array;
// strings and comments are skipped. The count never falls below the real
// nesting, and may exceed it by a little for headers below arrays of tables.
std::optional<std::size_t> first_too_deep(std::string_view text, std::size_t max_depth);

}  // namespace base::toml::toml_guard
