/*
 * Collects the module-level variables and constants of a syntax tree as StaticDef records. walk
 * picks the language from the extension, visits the tree in preorder and hands matching nodes to
 * that language's helper, which reads the name, flags and visibility, while infer_kind sorts
 * initial values into kinds. Results gather in the caller's vector in tree order, and the helpers
 * keep no state between calls. extract_statics instead reads a finished list from the file's facts
 * bundle, and behavior_badges_from_statics condenses such a list to one badge at most.
 */
#include "tarnwick/src/statics/extract.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/name_anchor.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::statics {

using model::StaticDef;
using model::StaticKind;
using model::StaticSpan;
using model::Visibility;
using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using tree_walk::Ancestors;


std::vector<std::string> model::behavior_badges_from_statics(const std::vector<StaticDef>& statics) {
  if (std::any_of(statics.begin(), statics.end(), [](const StaticDef& s) { return s.is_mutable; })) {
    return {"owns-state"};
  }
  if (std::any_of(statics.begin(), statics.end(), [](const StaticDef& s) { return s.is_const; })) {
    return {"owns-const-state"};
  }
  // Reached for an empty list and also for one whose entries are neither mutable nor constant,
  // such as a plain Rust static.
  return {};
}

namespace helpers {

bool is_string_node(std::string_view k) {
  return k == "string" || k == "rune_literal" || k == "string_literal" || k == "template_string" ||
         k == "raw_string_literal" || k == "concatenated_string" || k == "interpreted_string_literal";
}
bool is_numeric_node(std::string_view k) {
  return k == "float" || k == "number" || k == "integer" || k == "hex_literal" || k == "float_literal" ||
         k == "integer_literal" || k == "imaginary_literal";
}
bool is_collection_node(std::string_view k) {
  return k == "set" || k == "dict" || k == "list" || k == "array" || k == "tuple" || k == "object" ||
         k == "array_expression" || k == "composite_literal";
}

// The node kinds of several grammars share these tables, so an entry applies whatever the language
// is. An empty result lets infer_kind go on to other evidence.
std::optional<StaticKind> table_kind(std::string_view k) {
  if (is_string_node(k)) return StaticKind::String;
  if (is_numeric_node(k)) return StaticKind::Numeric;
  if (is_collection_node(k)) return StaticKind::Collection;
  return std::nullopt;
}

StaticKind infer_macro_kind(TSNode node, std::string_view text) {
  const std::string_view t = syntax_node::text(node, text);
  // The comparison starts at the first character of the macro call, so vec![1, 2] is a Collection,
  // but std::vec![1, 2] starts with its path and falls to Other.
  if (t.starts_with("vec!") || t.starts_with("hashmap!") || t.starts_with("btreemap!")) return StaticKind::Collection;
  return StaticKind::Other;
}

// Tries the evidence in order: the node's own kind, the content of a wrapper, the macro name, a
// leading quote, then the direct children. A null node gives Other, so callers can pass a missing
// initial value as it is.
StaticKind infer_kind(TSNode value, std::string_view text) {
  // Wrappers are unwrapped in a loop: deeply nested values must not recurse.
  TSNode node = value;
  for (;;) {
    if (ts_node_is_null(node)) return StaticKind::Other;
    const std::string_view k = syntax_node::kind(node);
    if (auto kind = table_kind(k)) return *kind;
    if (k == "parenthesized_expression" || k == "prefix_expression" || k == "unary_expression") {
      // first stays null when the wrapper has no named child, and the next pass then returns
      // Other. For the Rust value (-5) the loop goes from parenthesized_expression to
      // unary_expression to integer_literal, which is Numeric; the minus sign is an unnamed child
      // and is passed over.
      TSNode first{};
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        if (!ts_node_is_named(child)) return true;
        first = child;
        return false;
      });
      node = first;
      continue;
    }
    if (k == "macro_invocation") return infer_macro_kind(node, text);
    const std::string_view t = syntax_node::text(node, text);
    // Catches literals whose node kind is in none of the tables, such as char_literal in C++, by
    // their opening quote. A compound value that begins with a literal matches too, so "a" + b is
    // a String.
    if (!t.empty() && (t.front() == '"' || t.front() == '\'' || t.front() == '`')) return StaticKind::String;
    std::optional<StaticKind> found;
    // Looks one level down, and the first named child with a table kind decides. The Rust value
    // &[1, 2] is a reference_expression over an array_expression, hence a Collection.
    syntax_node::for_each_child(node, [&](TSNode child, const char*) {
      if (!ts_node_is_named(child)) return true;
      found = table_kind(syntax_node::kind(child));
      return !found;
    });
    return found.value_or(StaticKind::Other);
  }
}

}  // namespace helpers

namespace {

using helpers::infer_kind;

std::optional<std::string> child_string(TSNode node, std::string_view text, std::string_view name) {
  auto t = syntax_node::field_text(node, text, name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

// Every character upper case, "_" or numeric, and at least one alphabetic.
bool constant_name(std::string_view name) {
  bool alpha = false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    // decode_utf8 moves pos past the character it reads, which is what brings the loop to its end.
    const char32_t c = base::unicode::decode_utf8(name, pos);
    if (!(c == U'_' || base::unicode::is_uppercase(c) || base::unicode::is_numeric(c))) return false;
    alpha = alpha || base::unicode::is_alphabetic(c);
  }
  // Digits and underscores alone do not make a constant name: MAX_2 passes, "_" and "_1" fail
  // here, and Max has already failed at its "a".
  return alpha;
}

bool upper_first(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  return base::unicode::is_uppercase(base::unicode::decode_utf8(name, pos));
}

StaticDef record(std::string name, TSNode span_node, bool is_mutable, bool is_const, Visibility vis, StaticKind kind) {
  return StaticDef{std::move(name), StaticSpan::from_node(span_node), is_mutable, is_const, vis, kind};
}

// Rust.
bool rust_module_level(Ancestors a) {
  // Without ancestors the walk started at this very node, so no enclosing scope can rule it out.
  if (a.empty()) return true;
  const TSNode parent = a.at(1);
  if (is(parent, "source_file")) return true;
  // A declaration_list is also the body of an impl or a trait, so the grandparent has to be a
  // mod_item: a const in mod a { } counts, an associated const in impl A { } does not.
  return is(parent, "declaration_list") && a.count >= 2 && is(a.at(2), "mod_item");
}

std::optional<StaticDef> rust_static(TSNode node, std::string_view text) {
  auto name = child_string(node, text, "name");
  if (!name) return std::nullopt;
  const std::string_view t = base::unicode::trim_start_view(syntax_node::text(node, text));
  // "pub(" covers restricted forms such as pub(crate) and pub(super). They need their own test,
  // because "pub " with a space does not match them and they would end up Private.
  const Visibility vis = t.starts_with("pub(") ? Visibility::Internal
                         : t.starts_with("pub ") ? Visibility::Public
                                                 : Visibility::Private;
  bool is_mutable = false;
  bool is_const = false;
  if (is(node, "static_item")) {
    bool has_mut = false;
    syntax_node::for_each_child(node, [&](TSNode, const char* f) {
      has_mut = has_mut || (f && std::string_view(f) == "mutable_specifier");
      return !has_mut;
    });
    is_mutable = has_mut || syntax_node::text(node, text).find("static mut ") != std::string_view::npos;
  } else {
    is_const = true;
  }
  return record(std::move(*name), node, is_mutable, is_const, vis, infer_kind(field(node, "value"), text));
}

// Python.
std::optional<StaticDef> python_static(TSNode node, std::string_view text, Ancestors a) {
  const TSNode parent = syntax_node::parent(a);
  // The assignment may sit directly under the module or in an expression_statement there. One
  // inside a function or a top-level if has a block above it and is left out.
  const bool module_level = is(parent, "module") || (is(parent, "expression_statement") && a.count >= 2 && is(a.at(2), "module"));
  if (!module_level) return std::nullopt;
  const TSNode left = field(node, "left");
  // Targets such as a, b = 1, 2 or obj.x = 1 are not a single identifier and give no record.
  if (!is(left, "identifier")) return std::nullopt;
  const std::string_view name = syntax_node::text(left, text);
  if (name.empty()) return std::nullopt;
  // Python has no const keyword, so the spelling decides: MAX_SIZE is constant, cache is mutable,
  // and exactly one of the two flags is set.
  const bool constant = constant_name(name);
  return record(std::string(name), node, !constant, constant,
                name.starts_with('_') ? Visibility::Private : Visibility::Public, infer_kind(field(node, "right"), text));
}

// Go.
void go_specs(TSNode declaration, std::string_view text, bool is_const, std::vector<StaticDef>& out) {
  auto spec = [&](TSNode s) {
    std::string_view name;
    if (auto n = syntax_node::field_text(s, text, "name"); n && !n->empty()) {
      name = *n;
    } else {
      // A spec whose name field is absent or empty falls back to its first identifier child; with
      // neither, nothing is recorded.
      const TSNode ident = syntax_node::first_named_child_of_kind(s, "identifier");
      if (!ts_node_is_null(ident)) name = syntax_node::text(ident, text);
    }
    if (name.empty()) return;
    // The span is that of the spec, not of the declaration, so the entries of one var ( ... )
    // group can be told apart. Go exports names with a capital first letter; the others are
    // visible within their package, hence Internal.
    out.push_back(record(std::string(name), s, !is_const, is_const,
                         upper_first(name) ? Visibility::Public : Visibility::Internal,
                         infer_kind(field(s, "value"), text)));
  };
  syntax_node::for_each_child(declaration, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child)) return true;
    if (is_any(child, {"var_spec", "const_spec"})) {
      spec(child);
    } else if (is(child, "var_spec_list")) {
      // Grammars from 0.21 wrap the specs of a grouped `var ( ... )` in a list.
      syntax_node::for_each_child(child, [&](TSNode inner, const char*) {
        if (is(inner, "var_spec")) spec(inner);
        return true;
      });
    }
    return true;
  });
}

// JavaScript and TypeScript.
void script_declaration(TSNode declaration, std::string_view text, bool exported, std::vector<StaticDef>& out) {
  bool is_const = false;
  if (is(declaration, "lexical_declaration")) {
    // let and const share the lexical_declaration kind, so the leading keyword tells them apart;
    // var has a kind of its own and stays mutable.
    is_const = base::unicode::trim_start_view(syntax_node::text(declaration, text)).starts_with("const ");
  } else if (!is(declaration, "variable_declaration")) {
    return;
  }
  const Visibility vis = exported ? Visibility::Public : Visibility::Internal;
  syntax_node::for_each_child(declaration, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child) || !is(child, "variable_declarator")) return true;
    const TSNode name = field(child, "name");
    // Destructuring, as in const { a, b } = obj, has a pattern in place of the name and gives no
    // record.
    if (!is_any(name, {"identifier", "property_identifier"})) return true;
    const std::string_view n = syntax_node::text(name, text);
    if (n.empty()) return true;
    const TSNode value = field(child, "value");
    // An arrow function bound to a name is code rather than state, so const f = () => 1 is left
    // out.
    if (is(value, "arrow_function")) return true;
    out.push_back(record(std::string(n), child, !is_const, is_const, vis, infer_kind(value, text)));
    return true;
  });
}

// C and C++.
std::optional<std::pair<std::size_t, std::size_t>> first_identifier_range(TSNode node) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  tree_walk::preorder(node, [&](TSNode n) {
    if (!ts_node_is_named(n) || !is(n, "identifier")) return tree_walk::Step::Descend;
    found = std::make_pair(std::size_t{ts_node_start_byte(n)}, std::size_t{ts_node_end_byte(n)});
    return tree_walk::Step::Stop;
  });
  return found;
}

// Gives an empty view for a range that is reversed, runs past the text or cuts through a UTF-8
// character. Without the bounds tests, substr would throw for a start beyond the text, and the
// length of a reversed range would wrap around.
std::string_view range_text(std::string_view text, std::pair<std::size_t, std::size_t> r) {
  if (r.first > r.second || r.second > text.size() || !syntax_node::is_char_boundary(text, r.first) ||
      !syntax_node::is_char_boundary(text, r.second)) {
    return {};
  }
  return text.substr(r.first, r.second - r.first);
}

void cpp_declaration(TSNode node, std::string_view text, std::vector<StaticDef>& out) {
  // Both keywords are searched in the text of the whole declaration, so the flags apply alike to
  // all names it declares.
  const std::string_view whole = syntax_node::text(node, text);
  const bool has_const = whole.find("const ") != std::string_view::npos;
  const bool has_static = whole.find("static ") != std::string_view::npos;
  bool function = false;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (ts_node_is_named(child) && is_any(child, {"function_declarator", "pointer_declarator"})) {
      // A prototype shows up as a function_declarator with parameters; static int* f(); has it
      // inside a pointer_declarator, hence the second test. The scan stops at the first hit, so
      // that a later declarator cannot reset the answer.
      function = !ts_node_is_null(field(child, "parameters")) ||
                 !ts_node_is_null(syntax_node::first_named_child_of_kind(child, "function_declarator"));
    }
    return !function;
  });
  // Besides functions this drops declarations with neither keyword, so a plain int counter; gives
  // no record.
  if (function || (!has_const && !has_static)) return;
  struct Candidate {
    std::pair<std::size_t, std::size_t> range;
    StaticKind kind;
  };
  std::vector<Candidate> candidates;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child)) return true;
    if (is_any(child, {"identifier", "field_identifier"})) {
      candidates.push_back({{ts_node_start_byte(child), ts_node_end_byte(child)}, StaticKind::Other});
    } else if (is(child, "init_declarator")) {
      // With an initialiser the name lies inside the init_declarator. The declarator field
      // supplies its range, and the first identifier below stands in when that field is missing.
      const TSNode declarator = field(child, "declarator");
      std::optional<std::pair<std::size_t, std::size_t>> range;
      if (!ts_node_is_null(declarator)) {
        range = std::make_pair(std::size_t{ts_node_start_byte(declarator)}, std::size_t{ts_node_end_byte(declarator)});
      } else {
        range = first_identifier_range(child);
      }
      if (range) candidates.push_back({*range, infer_kind(field(child, "value"), text)});
    }
    return true;
  });
  // const int a = 1; is constant, static int b; is mutable, and static const int c = 2; gets
  // neither flag, since is_const also requires that static is absent.
  const bool is_mutable = !has_const;
  const bool is_const = has_const && !has_static;
  if (!candidates.empty()) {
    for (const Candidate& c : candidates) {
      const std::string_view name = base::unicode::trim_view(range_text(text, c.range));
      // A parenthesis means the declarator is more than a name. static int (*fp)(int) = f; gets
      // past the function test, because its declarator sits inside an init_declarator, and is
      // dropped here.
      if (name.empty() || name.find('(') != std::string_view::npos) continue;
      // The span comes from the whole declaration, so a and b of static int a = 1, b = 2; carry
      // the same one.
      out.push_back(record(std::string(name), node, is_mutable, is_const, Visibility::Internal, c.kind));
    }
    return;
  }
  static constexpr std::array<std::string_view, 24> words = {
      "int",    "char",   "long",   "bool",   "void",    "enum",    "auto",     "NULL",
      "short",  "float",  "class",  "union",  "const",   "double",  "signed",   "struct",
      "static", "extern", "inline", "typedef", "nullptr", "unsigned", "volatile", "register"};
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!ts_node_is_named(child) || !is(child, "identifier")) return true;
    const std::string_view name = syntax_node::text(child, text);
    if (name.empty() || std::find(words.begin(), words.end(), name) != words.end()) return true;
    out.push_back(record(std::string(name), node, is_mutable, is_const, Visibility::Internal, StaticKind::Other));
    return false;
  });
}

// Searches outward through the enclosing conditionals for one that tests the same name, so #define
// FOO_H under #ifndef FOO_H is not reported as a constant. The value of the define plays no part.
bool include_guard(TSNode def, std::string_view name, std::string_view text, Ancestors a) {
  for (std::size_t up = 1; up <= a.count; ++up) {
    const TSNode anc = a.at(up);
    if (!is_any(anc, {"preproc_if", "preproc_ifdef"})) continue;
    if (auto guard = syntax_node::field_text(anc, text, "name"); guard && base::unicode::trim_view(*guard) == name) {
      return true;
    }
    // An #if has no name field, so its condition is read from the source: the text from the start
    // of the directive up to the define, cut at the first line break.
    const std::size_t start = ts_node_start_byte(anc);
    const std::size_t end = ts_node_start_byte(def);
    std::string_view line = range_text(text, {start, end});
    if (const std::size_t lf = line.find('\n'); lf != std::string_view::npos) line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Without a negated test the line is not taken for a guard, and the search moves on to the
    // next ancestor.
    if (line.find("ifndef") == std::string_view::npos && line.find("!defined") == std::string_view::npos) continue;
    std::size_t i = 0;
    // Compares whole words, so FOO does not match FOO_H. In #if !defined(FOO_H) the words are if,
    // defined and FOO_H, and the last one matches. A character outside a word moves i by one,
    // which keeps the loop advancing. The cast to unsigned char is needed because isalnum is
    // undefined for negative values other than EOF.
    while (i < line.size()) {
      std::size_t j = i;
      while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
      if (j > i && line.substr(i, j - i) == name) return true;
      i = j == i ? i + 1 : j;
    }
  }
  return false;
}

void cpp_define(TSNode node, std::string_view text, Ancestors a, std::vector<StaticDef>& out) {
  const auto name = syntax_node::field_text(node, text, "name");
  if (!name || name->empty() || include_guard(node, *name, text, a)) return;
  out.push_back(record(std::string(*name), node, false, true, Visibility::Public, infer_kind(field(node, "value"), text)));
}

// Swift.
std::optional<StaticDef> swift_property(TSNode node, std::string_view text, Ancestors a) {
  // A top-level property counts, and so does a member whose modifiers contain static or class; an
  // instance property ends in nullopt below.
  bool counts = is(syntax_node::parent(a), "source_file");
  std::optional<Visibility> vis;
  std::string_view name;
  std::optional<std::string_view> binding;
  TSNode value{};
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (is(child, "modifiers")) {
      const std::string_view t = syntax_node::text(child, text);
      counts = counts || t.find("static") != std::string_view::npos || t.find("class") != std::string_view::npos;
      if (!vis) {
        // The order matters for public private(set) var x: public is tested first, so the property
        // is Public. The search for private also matches inside fileprivate.
        if (t.find("public") != std::string_view::npos || t.find("open") != std::string_view::npos) {
          vis = Visibility::Public;
        } else if (t.find("private") != std::string_view::npos || t.find("fileprivate") != std::string_view::npos) {
          vis = Visibility::Private;
        }
      }
    } else if (is(child, "pattern") && name.empty()) {
      const TSNode ident = syntax_node::first_child_of_kind(child, "simple_identifier");
      if (!ts_node_is_null(ident)) name = syntax_node::text(ident, text);
    } else if (is(child, "value_binding_pattern") && !binding) {
      binding = base::unicode::trim_view(syntax_node::text(child, text));
    }
    if (ts_node_is_named(child) &&
        !is_any(child, {"modifiers", "pattern", "value_binding_pattern", "type_annotation", "type_parameters"})) {
      // Later children overwrite earlier ones, so the last named child outside the listed kinds is
      // taken as the value: in let x: Int = 5 the annotation is excluded and 5 remains. If there
      // is none, value stays null and the kind is Other.
      value = child;
    }
    return true;
  });
  if (!counts || name.empty()) return std::nullopt;
  // let makes a constant, and so does a name in capitals declared with var.
  const bool is_const = (binding && *binding == "let") || constant_name(name);
  return record(std::string(name), node, !is_const, is_const, vis.value_or(Visibility::Internal),
                infer_kind(value, text));
}

}  // namespace

namespace extract {

// Takes ext without the dot, appends to out without clearing it, and leaves it untouched for an
// extension that classify does not know. Step::Skip ends the descent below a node that has been
// dealt with, so declarations nested in it are not looked at.
void walk(TSNode root, std::string_view text, std::string_view ext, std::vector<StaticDef>& out) {
  using L = semantic_language::SemanticLanguage;
  const auto file = semantic_language::classify(ext);
  if (!file) return;
  const L lang = file->language;
  tree_walk::preorder_with_ancestors(root, [&](TSNode node, Ancestors a) {
    using tree_walk::Step;
    const std::string_view k = syntax_node::kind(node);
    switch (lang) {
      case L::Rust:
        // An item that fails the module test is not skipped but descended into, like a node of
        // another kind.
        if ((k == "static_item" || k == "const_item") && rust_module_level(a)) {
          if (auto s = rust_static(node, text)) out.push_back(std::move(*s));
          return Step::Skip;
        }
        break;
      case L::Python:
        if (k == "assignment") {
          if (auto s = python_static(node, text, a)) out.push_back(std::move(*s));
          // Skipped whether or not it was recorded, so in a = b = 1 the inner assignment is not
          // visited.
          return Step::Skip;
        }
        break;
      case L::Go:
        if (k == "var_declaration" || k == "const_declaration") {
          if (is(syntax_node::parent(a), "source_file")) go_specs(node, text, k == "const_declaration", out);
          return Step::Skip;
        }
        break;
      case L::JavaScript:
      case L::TypeScript:
        if (k == "export_statement") {
          const TSNode decl = field(node, "declaration");
          if (is(syntax_node::parent(a), "program") && is_any(decl, {"lexical_declaration", "variable_declaration"})) {
            script_declaration(decl, text, true, out);
          }
          // The descent continues into the export. The inner declaration then has export_statement
          // as its parent instead of program, so it is not recorded a second time.
          break;
        }
        if (k == "lexical_declaration" || k == "variable_declaration") {
          if (is(syntax_node::parent(a), "program")) script_declaration(node, text, false, out);
          return Step::Skip;
        }
        break;
      case L::Cpp:
        if (k == "declaration") {
          // The parent has to be the file itself: a declaration in a namespace, a function or an
          // #if block is passed over.
          if (is(syntax_node::parent(a), "translation_unit")) cpp_declaration(node, text, out);
          return Step::Skip;
        }
        if (k == "preproc_def") {
          // Defines are taken at any depth, unlike declarations; the ancestors are handed on for
          // the guard test.
          cpp_define(node, text, a, out);
          return Step::Skip;
        }
        break;
      case L::Swift:
        if (k == "property_declaration") {
          if (auto s = swift_property(node, text, a)) out.push_back(std::move(*s));
          return Step::Skip;
        }
        break;
    }
    return Step::Descend;
  });
}

std::vector<StaticDef> extract_statics(std::string_view path, std::string_view text) {
  return facts::Facts::extract_shared(path, text)->statics;
}

}  // namespace extract

}  // namespace tarnwick::statics
