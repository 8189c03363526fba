/*
 * Maps syntax node kinds to control-flow kinds through one table per language. Two table values
 * are placeholders that `kind_for_language` resolves from the node's children or text before it
 * returns. Telling an else-if from a plain `if` needs the parent node as well, so that is a second
 * step which the caller makes with the ancestors.
 */
#include "tarnwick/src/control_flow/languages.hpp"

#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::control_flow::languages {

namespace {

using K = ControlFlowKind;
using L = semantic_language::SemanticLanguage;
using syntax_node::KindTable;

// An else clause that only wraps an `if` is the else-if's, not a branch of its own.
constexpr K kElseUnlessIf = static_cast<K>(255);
// Swift jumps are told apart by their text.
constexpr K kByJumpText = static_cast<K>(254);

// Like the other tables, this is a local static: built on first use, then shared, so the returned
// reference stays valid between calls. Kinds not listed are not control flow.
const KindTable<K>& rust_table() {
  static const KindTable<K> t{{"if_expression", K::If},         {"else_clause", kElseUnlessIf},
                              {"match_expression", K::Switch},  {"for_expression", K::For},
                              {"while_expression", K::While},   {"loop_expression", K::Loop},
                              {"return_expression", K::Return}, {"break_expression", K::Break},
                              {"continue_expression", K::Continue}, {"try_expression", K::TryOperator}};
  return t;
}

// `elif` has its own node kind and maps straight to ElseIf. One construct can yield several nodes:
// `[x for x in xs]` gives a Comprehension and a For, and a `try` with two `except` clauses gives
// three TryCatch entries.
const KindTable<K>& python_table() {
  static const KindTable<K> t{{"if_statement", K::If},
                              {"elif_clause", K::ElseIf},
                              {"else_clause", K::Else},
                              {"match_statement", K::Switch},
                              {"for_statement", K::For},
                              {"for_in_clause", K::For},
                              {"while_statement", K::While},
                              {"try_statement", K::TryCatch},
                              {"except_clause", K::TryCatch},
                              {"except_group_clause", K::TryCatch},
                              {"with_statement", K::With},
                              {"list_comprehension", K::Comprehension},
                              {"set_comprehension", K::Comprehension},
                              {"dictionary_comprehension", K::Comprehension},
                              {"generator_expression", K::Comprehension},
                              {"return_statement", K::Return},
                              {"break_statement", K::Break},
                              {"continue_statement", K::Continue}};
  return t;
}

// A `for...of` loop shares the for_in_statement kind. A `do` loop is classed as While, and a `try`
// with a `catch` gives two TryCatch nodes.
const KindTable<K>& script_table() {
  static const KindTable<K> t{{"if_statement", K::If},       {"else_clause", kElseUnlessIf},
                              {"switch_statement", K::Switch}, {"for_statement", K::For},
                              {"for_in_statement", K::For},  {"while_statement", K::While},
                              {"do_statement", K::While},    {"try_statement", K::TryCatch},
                              {"catch_clause", K::TryCatch}, {"return_statement", K::Return},
                              {"break_statement", K::Break}, {"continue_statement", K::Continue}};
  return t;
}

// The Go grammar has no else clause node, so a plain `else` adds nothing. This table holds no
// placeholders.
const KindTable<K>& go_table() {
  static const KindTable<K> t{{"if_statement", K::If},          {"expression_switch_statement", K::Switch},
                              {"type_switch_statement", K::Switch}, {"select_statement", K::Select},
                              {"for_statement", K::For},        {"defer_statement", K::Defer},
                              {"return_statement", K::Return},  {"break_statement", K::Break},
                              {"continue_statement", K::Continue}};
  return t;
}

// `guard` and the ternary count as If. Return, break and continue share one node kind, hence the
// placeholder.
const KindTable<K>& swift_table() {
  static const KindTable<K> t{{"if_statement", K::If},           {"guard_statement", K::If},
                              {"ternary_expression", K::If},     {"switch_statement", K::Switch},
                              {"for_statement", K::For},         {"while_statement", K::While},
                              {"repeat_while_statement", K::While}, {"catch_block", K::TryCatch},
                              {"control_transfer_statement", kByJumpText}};
  return t;
}

// The `?:` operator counts as If, and range-based loops have a kind of their own beside the
// classic `for`.
const KindTable<K>& cpp_table() {
  static const KindTable<K> t{{"if_statement", K::If},        {"conditional_expression", K::If},
                              {"else_clause", kElseUnlessIf}, {"switch_statement", K::Switch},
                              {"for_statement", K::For},      {"for_range_loop", K::For},
                              {"while_statement", K::While},  {"do_statement", K::While},
                              {"try_statement", K::TryCatch}, {"catch_clause", K::TryCatch},
                              {"return_statement", K::Return}, {"break_statement", K::Break},
                              {"continue_statement", K::Continue}, {"goto_statement", K::Goto}};
  return t;
}

}  // namespace

// Looks at direct children alone. In `else { if (b) ... }` the `if` sits inside the block, so the
// clause remains an Else.
bool has_direct_if_child(TSNode node, std::string_view kind) {
  return syntax_node::has_child_of_kind(node, kind);
}

// Can return the table value unresolved because no Go entry is a placeholder.
std::optional<ControlFlowKind> go_kind(TSNode node) { return go_table().find(node); }

// Looks up the language on every call; a walk over a whole tree does better to resolve it once and
// call `kind_for_language`.
std::optional<ControlFlowKind> kind_for_node(TSNode node, std::string_view source, std::string_view ext) {
  const std::optional<L> lang = semantic_language::from_ext(ext);
  if (!lang) return std::nullopt;
  return kind_for_language(node, source, *lang);
}

std::optional<ControlFlowKind> kind_for_language(TSNode node, std::string_view source, L lang) {
  const KindTable<K>* table = nullptr;
  // Rust is the one language here whose `if` node has another name; the value matters for tables
  // that hold the else placeholder.
  const char* if_kind = "if_statement";
  switch (lang) {
    case L::Rust: table = &rust_table(); if_kind = "if_expression"; break;
    case L::Python: table = &python_table(); break;
    case L::JavaScript:
    case L::TypeScript: table = &script_table(); break;
    case L::Go: return go_kind(node);
    case L::Swift: table = &swift_table(); break;
    case L::Cpp: table = &cpp_table(); break;
  }
  const std::optional<K>& found = table->find(node);
  if (!found) return std::nullopt;
  if (*found == kElseUnlessIf) {
    // For `else if (b)` the clause gives nothing and the inner `if` becomes the ElseIf, so the
    // branch is counted once.
    if (has_direct_if_child(node, if_kind)) return std::nullopt;
    return K::Else;
  }
  if (*found == kByJumpText) {
    // Node text that cannot be read, or another jump such as `throw`, gives no kind.
    const auto text = syntax_node::checked_text(node, source);
    if (!text) return std::nullopt;
    if (text->starts_with("return")) return K::Return;
    if (text->starts_with("break")) return K::Break;
    if (text->starts_with("continue")) return K::Continue;
    return std::nullopt;
  }
  return found;
}

// An extension without a language answers false.
bool is_else_if_context(TSNode /*node*/, tree_walk::Ancestors ancestors, std::string_view ext) {
  const std::optional<L> lang = semantic_language::from_ext(ext);
  return lang && is_else_if_in(ancestors, *lang);
}

// Judges the parent alone, so callers must first make sure that the node itself is an If.
bool is_else_if_in(tree_walk::Ancestors ancestors, L lang) {
  if (ancestors.empty()) return false;
  const TSNode parent = ancestors.at(1);
  switch (lang) {
    case L::Rust:
    case L::JavaScript:
    case L::TypeScript:
    case L::Cpp: return syntax_node::is(parent, "else_clause");
    case L::Go:
    // These grammars hang an else-if directly under the outer `if`, whereas an `if` in the body
    // has a block in between.
    case L::Swift: return syntax_node::is(parent, "if_statement");
    // Python needs no parent check, since its table already names ElseIf.
    case L::Python: return false;
  }
  return false;
}

}  // namespace tarnwick::control_flow::languages
