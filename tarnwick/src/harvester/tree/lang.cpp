/*
 * Sorts each visited node by its kind and adds what it declares to the accumulator's sets. The
 * walk calls one collector per node, so nested nodes such as a renamed import inside a use
 * declaration arrive later in calls of their own. Imports and annotations are recorded whatever
 * the exported flag says, while signature types are taken only from exported functions. Most
 * values are cut out of the node's text by stripping prefixes and suffixes, so the order of those
 * steps matters.
 */
#include "tarnwick/src/harvester/tree/lang.hpp"

#include <tree_sitter/api.h>

#include <string>

#include "tarnwick/src/harvester/tree.hpp"
#include "tarnwick/src/harvester/tree/alias_visitors.hpp"
#include "tarnwick/src/harvester/tree/signatures.hpp"
#include "tarnwick/src/harvester/tree/text_util.hpp"

namespace tarnwick::harvester::tree::lang {

namespace tu = text_util;

namespace {

void insert_nonempty(std::set<std::string>& set, std::string_view value) {
  if (!value.empty()) set.emplace(value);
}

TSNode field(TSNode node, std::string_view name) {
  return ts_node_child_by_field_name(node, name.data(), static_cast<uint32_t>(name.size()));
}

// Type texts of the parameter and return-type field children.
void collect_signature_fields(TSNode node, std::string_view source, HarvestAccumulator& acc,
                              std::string_view params_field, std::string_view return_field) {
  TSNode params = field(node, params_field);
  if (!ts_node_is_null(params)) signatures::collect_type_texts(params, source, acc.param_types);
  TSNode ret = field(node, return_field);
  if (!ts_node_is_null(ret)) signatures::collect_type_texts(ret, source, acc.return_types);
}

// Every leading "pub " and restricted "pub(...)" removed, so that a
// crate-visible use records its path rather than its whole text.
std::string_view strip_rust_visibility(std::string_view s) {
  // Loops because either form may follow the other. `pub(crate) use a::b` loses everything up to
  // the ")" and the space after it, leaving `use a::b`. An unclosed "pub(" is returned as it
  // stands, which also ends the loop.
  while (true) {
    s = tu::strip_prefixes(s, "pub ");
    if (!s.starts_with("pub(")) return s;
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos) return s;
    s = base::unicode::trim_start_view(s.substr(close + 1));
  }
}

// The imported module of a Swift import, after an optional kind keyword
// (`import struct Swift.Array` records Swift.Array).
std::string_view swift_import_target(std::string_view rest) {
  static constexpr std::string_view kinds[] = {"typealias", "struct", "class", "enum",
                                               "protocol",  "let",    "var",   "func"};
  const std::string_view first = tu::first_word(rest);
  for (std::string_view k : kinds) {
    if (first != k) continue;
    // first_word skipped leading white space, so it must be trimmed here as well before
    // first.size() can be used to step over the keyword.
    rest = base::unicode::trim_start_view(rest);
    const std::string_view second = tu::first_word(rest.substr(first.size()));
    // A keyword with nothing after it is taken as the module name itself.
    return second.empty() ? first : second;
  }
  return first;
}

// A derive list gives one annotation per entry: `#[derive(Debug, Clone)]` records Debug and Clone.
// Other attributes are cut at their first parenthesis, so `#[cfg(test)]` records cfg, and
// `#[test]` is kept whole.
void collect_rust_attribute(std::string_view text, HarvestAccumulator& acc) {
  std::string_view rest = tu::strip_suffixes(tu::strip_prefixes(tu::trim(text), "#["), "]");
  if (rest.starts_with("derive(")) {
    std::string_view list = tu::strip_suffixes(rest.substr(7), ")");
    while (true) {
      const std::size_t comma = list.find(',');
      insert_nonempty(acc.annotations, tu::trim(list.substr(0, comma)));
      // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed
      // and the loop would never end.
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    return;
  }
  const std::size_t paren = rest.find('(');
  if (paren != std::string_view::npos) {
    acc.annotations.emplace(tu::trim(rest.substr(0, paren)));
    return;
  }
  insert_nonempty(acc.annotations, rest);
}

}  // namespace

void collect_decorator(std::string_view text, HarvestAccumulator& acc) {
  std::string_view name = tu::strip_prefixes(tu::trim(text), "@");
  // Without a parenthesis find gives npos and the whole name is kept; `@app.route("/x")` becomes
  // `app.route`.
  name = name.substr(0, name.find('('));
  insert_nonempty(acc.annotations, tu::trim(name));
}

// Each import_spec is visited by itself, so grouped imports need no splitting. The path and the
// alias are recorded separately from the same node. A field tag is kept as written apart from the
// trimming.
void collect_go(TSNode node, std::string_view kind, std::string_view source, HarvestAccumulator& acc, bool exported) {
  if (kind == "import_spec") {
    if (auto path = quoted_child_value(node, source)) insert_nonempty(acc.imports, *path);
    alias_visitors::collect_go_import_alias(node, source, acc);
  } else if (kind == "field_declaration") {
    if (auto tag = child_text(node, source, "tag")) insert_nonempty(acc.annotations, *tag);
  } else if (exported && (kind == "function_declaration" || kind == "method_declaration")) {
    collect_signature_fields(node, source, acc, "parameters", "result");
  }
}

void collect_cpp(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                 HarvestAccumulator& acc, bool exported) {
  if (kind == "preproc_include") {
    std::string_view name = tu::trim(tu::strip_prefixes(tu::trim(text), "#include"));
    // Handles both include forms: `#include <vector>` is ` <vector>` after the prefix, then
    // `<vector>`, then `vector`.
    name = tu::strip_char(tu::strip_char(tu::strip_char(name, '"'), '<'), '>');
    insert_nonempty(acc.imports, name);
  } else if (exported && kind == "function_definition") {
    signatures::collect_cpp_signature(node, source, acc);
  }
}

void collect_rust(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                  HarvestAccumulator& acc, bool exported) {
  if (kind == "use_declaration") {
    // The semicolon goes first, then the visibility, since "use " is only recognised at the very
    // start. `pub use a::B;` ends as `a::B`, stored as an import and, when exported, as a
    // re-export. A rename stays in the import text; its use_as_clause adds the alias pair later.
    std::string_view path = tu::strip_suffixes(tu::trim(text), ";");
    path = tu::trim(tu::strip_prefixes(strip_rust_visibility(path), "use "));
    if (path.empty()) return;
    acc.imports.emplace(path);
    if (exported) acc.re_exports.emplace(path);
  } else if (kind == "attribute_item") {
    collect_rust_attribute(text, acc);
  } else if (kind == "use_as_clause") {
    alias_visitors::collect_rust_alias(node, source, acc);
  } else if (exported && kind == "function_item") {
    collect_signature_fields(node, source, acc, "parameters", "return_type");
  }
}

void collect_python(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                    HarvestAccumulator& acc, bool exported) {
  if (kind == "decorator") {
    collect_decorator(text, acc);
  } else if (kind == "import_statement") {
    // `import os, sys as s` records "os" and "sys as s"; the aliased_import node below adds the
    // alias pair on its own visit.
    std::string_view list = tu::trim(tu::strip_prefixes(tu::trim(text), "import "));
    while (true) {
      const std::size_t comma = list.find(',');
      insert_nonempty(acc.imports, tu::trim(list.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  } else if (kind == "import_from_statement") {
    const std::string_view stmt = tu::trim(text);
    // Only the module is recorded, not the imported names: `from a.b import c` gives `a.b`, the
    // first word after the five characters of "from ".
    if (stmt.starts_with("from ")) insert_nonempty(acc.imports, tu::first_word(stmt.substr(5)));
  } else if (kind == "aliased_import") {
    alias_visitors::collect_python_alias(node, source, acc);
  } else if (exported && kind == "function_definition") {
    signatures::collect_python_signature(node, source, acc);
  }
}

void collect_typescript(TSNode node, std::string_view kind, std::string_view text, std::string_view source,
                        HarvestAccumulator& acc, bool exported) {
  if (kind == "decorator") {
    collect_decorator(text, acc);
  } else if (kind == "import_statement") {
    if (auto path = extract_import_path(text)) insert_nonempty(acc.imports, *path);
  } else if (kind == "import_specifier") {
    alias_visitors::collect_ts_import_alias(node, source, acc);
  } else if (kind == "export_statement") {
    alias_visitors::collect_ts_re_export(node, source, acc);
  } else if (exported && (kind == "function_declaration" || kind == "method_definition")) {
    collect_signature_fields(node, source, acc, "parameters", "return_type");
  }
}

// Takes no exported flag, as no signatures are collected for Swift. The six characters of "import"
// are cut off and the rest may start with white space, which swift_import_target copes with.
void collect_swift(std::string_view kind, std::string_view text, HarvestAccumulator& acc) {
  if (kind != "import_declaration") return;
  const std::string_view decl = tu::trim(text);
  if (!decl.starts_with("import")) return;
  insert_nonempty(acc.imports, swift_import_target(decl.substr(6)));
}

}  // namespace tarnwick::harvester::tree::lang
