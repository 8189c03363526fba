#pragma once
// The one TOML emitter of the store: it renders a value tree as the canonical record
// text (compact form, the checksum input) and as the text of a store file (pretty
// form), and computes the FNV-1a 64 checksum over that text.
//
// We do not use the TOML library's formatter: the checksum of every stored record is
// taken over this exact text, and the library orders sections differently (tables
// before arrays of tables), keeps parsed inline tables inline, breaks long arrays by
// width and drops headers of tables holding only tables, so its output would change the
// checksum of records read back and written again.

#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "base/src/toml/toml_value.hpp"

namespace base::toml::toml_render {

// Declared: every table's entries as they stand (the text writer's declared key
// order); sections still follow the plain entries. Sorted: plain values, then arrays
// holding tables, then tables, each group in ascending byte order (the value writer).
enum class KeyOrder { Declared, Sorted };

// Compact writes every array on one line; Pretty puts each element of an array of
// two or more on its own line.
enum class Form { Compact, Pretty };

// How strings are written. Store: the store's own forms, which its checksums are taken
// over. PreferLiteral: in single quotes whenever a literal string holds the text (no
// single quote, line break or control character other than tab), else as Store writes
// it; for files people read and edit, such as drafts to copy into morvex.toml.
enum class Strings { Store, PreferLiteral };

// A key as TOML writes it: bare when it can be, else a quoted string with escapes.
bool is_bare_key(std::string_view key);
std::string key_text(std::string_view key);
void append_key(std::string& out, std::string_view key);

// Renders `table` as a TOML document. Fails only on text that is not valid UTF-8.
base::Result<std::string> render_document(const toml_value::Table& table, KeyOrder order, Form form,
                                          Strings strings = Strings::Store);

// One value as it stands after "key = " (strings quoted, arrays and inline tables).
base::Result<std::string> render_value(const toml_value::Value& value, KeyOrder order, Form form);

// The checksum string: FNV-1a 64 as 16 lower-case hexadecimal digits.
std::string checksum_of_text(std::string_view text);

// The checksum of a table's canonical record text (compact form).
base::Result<std::string> checksum_of_table(const toml_value::Table& table, KeyOrder order);

}  // namespace base::toml::toml_render
