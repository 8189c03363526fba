// Arbitrary subsystem records (name, purpose, files, interface; fields split at 0x1e,
// list items at 0x1f) through the draft renderer of `gaps --draft`. Either the text parses
// with base's TOML reader and gives back exactly the tables of the records (a later record
// of a name winning), or the renderer fails with its own message, and then only because
// some text it writes was not UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "fuzz/record_fields.hpp"
#include "morvex/src/commands/gaps_cmd.hpp"

namespace {

namespace toml_value = base::toml::toml_value;
namespace idx = morvex::index;

void check(bool ok) {
  if (!ok) std::abort();
}

bool strings_equal(const toml_value::Value* value, const std::vector<std::string>& expected) {
  if (value == nullptr || !value->is_array()) return false;
  const toml_value::Array& array = *value->array();
  if (array.size() != expected.size()) return false;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (array[i].string() == nullptr || *array[i].string() != expected[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_input::Fields fields(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<idx::SubsystemIndex> subsystems;
  while (fields.next < fields.all.size() && subsystems.size() < 64) {
    idx::SubsystemIndex s;
    s.name = fields.text();
    s.purpose = fields.text();
    s.files = fields.list();
    s.interface_symbols = fields.list();
    subsystems.push_back(std::move(s));
  }
  std::map<std::string, const idx::SubsystemIndex*> expected;
  for (const auto& s : subsystems) expected[s.name] = &s;  // a later record of a name wins
  // Only what is written counts: a record replaced by a later one of its name is not.
  bool all_utf8 = true;
  for (const auto& [name, s] : expected) {
    all_utf8 = all_utf8 && base::unicode::is_valid_utf8(name) && base::unicode::is_valid_utf8(s->purpose);
    for (const auto& f : s->files) all_utf8 = all_utf8 && base::unicode::is_valid_utf8(f);
    for (const auto& i : s->interface_symbols) all_utf8 = all_utf8 && base::unicode::is_valid_utf8(i);
  }

  const auto text = morvex::commands::gaps_cmd::render_subsystem_draft(subsystems);
  if (!text.ok()) {
    check(!all_utf8);
    check(text.message().starts_with("failed to render subsystem draft: "));
    return 0;
  }
  check(all_utf8);

  const auto parsed = toml_value::parse_document(*text);
  check(parsed.ok());
  check(parsed->size() == 1);
  const toml_value::Value* top = parsed->find("subsystem");
  check(top != nullptr && top->is_table());
  const toml_value::Table& tables = *top->table();
  check(tables.size() == expected.size());
  for (const auto& [name, record] : expected) {
    const toml_value::Value* table = tables.find(name);
    check(table != nullptr && table->is_table() && table->table()->size() == 3);
    check(strings_equal(table->table()->find("files"), record->files));
    check(strings_equal(table->table()->find("interface"), record->interface_symbols));
    const toml_value::Value* purpose = table->table()->find("purpose");
    check(purpose != nullptr && purpose->string() != nullptr && *purpose->string() == record->purpose);
  }
  return 0;
}
