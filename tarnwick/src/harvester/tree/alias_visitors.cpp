/*
 * Records renamed imports as alias and original pairs, and the source paths of re-exporting
 * statements. Each collector expects the node kind its language uses for this, and reads the names
 * from field children, except for Rust, which splits the node's text. Pairs all go through one
 * helper that refuses half-empty ones.
 */
#include "tarnwick/src/harvester/tree/alias_visitors.hpp"

#include <tree_sitter/api.h>

#include <optional>
#include <string>

#include "tarnwick/src/harvester/tree.hpp"
#include "tarnwick/src/harvester/tree/text_util.hpp"

namespace tarnwick::harvester::tree::alias_visitors {

namespace tu = text_util;

namespace {

// The untrimmed text of a field child; none without it.
std::optional<std::string_view> raw_field_text(TSNode node, std::string_view source, std::string_view name) {
  TSNode child = ts_node_child_by_field_name(node, name.data(), static_cast<uint32_t>(name.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return node_text(child, source);
}

void push(HarvestAccumulator& acc, std::string_view alias, std::string_view imported) {
  if (alias.empty() || imported.empty()) return;
  acc.import_aliases.push_back(ImportAlias{std::string(alias), std::string(imported)});
}

void push_fields(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  auto alias = raw_field_text(node, source, "alias");
  auto name = raw_field_text(node, source, "name");
  if (alias && name) push(acc, *alias, *name);
}

}  // namespace

// Splits at the first " as ": in `HashMap as Map` it is at 7, so the alias starts at 11 and the
// imported name is the first 7 characters.
void collect_rust_alias(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  const std::string_view text = node_text(node, source);
  const std::size_t at = text.find(" as ");
  if (at == std::string_view::npos) return;
  push(acc, tu::trim(text.substr(at + 4)), tu::trim(text.substr(0, at)));
}

void collect_python_alias(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  push_fields(node, source, acc);
}

void collect_ts_import_alias(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  push_fields(node, source, acc);
}

// In Go the "name" field holds the alias. Dot and blank imports introduce no name of their own, so
// they are left out.
void collect_go_import_alias(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  auto name = raw_field_text(node, source, "name");
  if (!name || name->empty() || *name == "." || *name == "_") return;
  auto imported = quoted_child_value(node, source);
  if (!imported) return;
  push(acc, *name, *imported);
}

void collect_ts_re_export(TSNode node, std::string_view source, HarvestAccumulator& acc) {
  auto text = raw_field_text(node, source, "source");
  // An export without a source only exposes local names and is not a re-export.
  if (!text) return;
  const std::string_view path = tu::strip_char(tu::strip_char(tu::trim(*text), '"'), '\'');
  if (!path.empty()) acc.re_exports.emplace(path);
}

}  // namespace tarnwick::harvester::tree::alias_visitors
