/*
 * Lists the names a source file offers to others. extract_exports routes by extension: Python,
 * Rust, Go and script files are read from a syntax tree, while C, C++ and Swift go through
 * extract_public_declarations. Rust and Go use both sources: entries from the tree come first,
 * augment_public_declarations appends the public functions, types and statics, and dedupe_exports
 * keeps the first entry for a name. Script and Python lists are returned as found, duplicates
 * included. An extension without rules, or a file whose tree cannot be had, gives an empty list.
 */
#include "tarnwick/src/exports/extract.hpp"

#include <unordered_set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/language/cpp.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::exports::extract {

namespace {

using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using visibility::Visibility;

std::string node_text(TSNode node, std::string_view text) { return std::string(syntax_node::text(node, text)); }

std::pair<std::uint64_t, std::uint64_t> start_end(TSNode node) {
  return {syntax_node::start_line(node), syntax_node::end_line(node)};
}

std::optional<std::string> field_string(TSNode node, std::string_view text, std::string_view name) {
  auto t = syntax_node::field_text(node, text, name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

// The plain case: a name declared in this file, with no other original name and no source module.
ExportDef named(std::string name, std::pair<std::uint64_t, std::uint64_t> lines) {
  return ExportDef{std::move(name), std::nullopt, std::nullopt, lines.first, lines.second, false, ExportKind::Named};
}

// Go exports a name by its upper-case first letter. The first character is decoded from UTF-8,
// since an identifier may begin with a letter outside ASCII.
bool upper_first(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  return base::unicode::is_uppercase(base::unicode::decode_utf8(name, pos));
}

// Rust.
bool is_use_kind(TSNode node) {
  return is_any(node, {"use_list", "identifier", "use_wildcard", "use_as_clause", "scoped_use_list", "scoped_identifier"});
}

// The modifier must read exactly "pub"; restricted forms such as "pub(crate)" do not count as
// exports.
bool rust_is_pub(TSNode node, std::string_view text) {
  const TSNode vis = syntax_node::first_child_of_kind(node, "visibility_modifier");
  return !ts_node_is_null(vis) && syntax_node::text(vis, text) == "pub";
}

// Turns the tree of one use declaration into flat entries that all carry the declaration's
// `lines`. For "a::{b, c::{d as e, *}}" the outer group sets the prefix "a" and gives b from a;
// the inner one extends it to "a::c" and gives e from a::c with origin d, then "*" from a::c.
void parse_rust_use_path(TSNode root, std::string_view text, const std::optional<std::string>& root_prefix,
                         std::pair<std::uint64_t, std::uint64_t> lines, std::vector<ExportDef>& out) {
  // Nested groups are kept on a stack of their own, in source order.
  std::vector<std::pair<TSNode, std::optional<std::string>>> work{{root, root_prefix}};
  while (!work.empty()) {
    // Taken as copies, because pop_back destroys the entry and push_children may move the vector's
    // storage.
    auto [node, prefix] = work.back();
    work.pop_back();
    auto record = [&](std::string name, std::optional<std::string> origin, std::optional<std::string> source,
                      ExportKind kind) {
      out.push_back(ExportDef{std::move(name), std::move(origin), std::move(source), lines.first, lines.second, true, kind});
    };
    auto push_children = [&](TSNode list, const std::optional<std::string>& p) {
      std::vector<TSNode> kids;
      syntax_node::for_each_child(list, [&](TSNode child, const char*) {
        if (is_use_kind(child)) kids.push_back(child);
        return true;
      });
      // The stack hands out the last entry first, so pushing in reverse makes the leftmost child
      // come out next.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.emplace_back(*it, p);
    };
    const std::string_view k = syntax_node::kind(node);
    if (k == "use_list") {
      push_children(node, prefix);
    } else if (k == "identifier") {
      record(node_text(node, text), std::nullopt, prefix, ExportKind::Named);
    } else if (k == "scoped_identifier") {
      // "a::b::C" splits into the name C and the path "a::b", which is joined to the prefix of the
      // enclosing groups.
      record(field_string(node, text, "name").value_or(""), std::nullopt,
             rust_join_paths(prefix, field_string(node, text, "path")), ExportKind::Named);
    } else if (k == "use_as_clause") {
      const TSNode path = field(node, "path");
      std::optional<std::string> origin;
      std::optional<std::string> source;
      // "a::b as c" gives origin b and source "a" joined to the prefix; "b as c" has no path of
      // its own, so its source is the prefix alone.
      if (is(path, "scoped_identifier")) {
        origin = field_string(path, text, "name");
        source = rust_join_paths(prefix, field_string(path, text, "path"));
      } else {
        if (!ts_node_is_null(path)) origin = node_text(path, text);
        source = prefix;
      }
      if (origin && origin->empty()) origin.reset();
      record(field_string(node, text, "alias").value_or(""), std::move(origin), std::move(source), ExportKind::Named);
    } else if (k == "use_wildcard") {
      // The path before the star is optional: "a::b::*" has one, while a "*" inside a group has
      // none and takes the group's prefix as its source.
      std::optional<std::string> path;
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        if (!is_any(child, {"scoped_identifier", "identifier"})) return true;
        path = node_text(child, text);
        return false;
      });
      record("*", std::nullopt, rust_join_paths(prefix, path), ExportKind::Glob);
    } else if (k == "scoped_use_list") {
      push_children(field(node, "list"), rust_join_paths(prefix, field_string(node, text, "path")));
    }
  }
}

// Collects only public modules and use declarations; public functions, types and statics are added
// later by augment_public_declarations. A module's body is skipped whether or not the module is
// public, so nothing nested in an inline module is listed here.
void collect_rust_exports(TSNode root, std::string_view text, std::vector<ExportDef>& out) {
  tree_walk::preorder(root, [&](TSNode node) {
    if (is(node, "mod_item")) {
      if (rust_is_pub(node, text)) {
        if (auto name = field_string(node, text, "name")) out.push_back(named(std::move(*name), start_end(node)));
      }
      return tree_walk::Step::Skip;
    }
    if (is(node, "use_declaration")) {
      if (rust_is_pub(node, text)) {
        // A zeroed node is null to ts_node_is_null, so `first` stays null when no child is a use
        // path.
        TSNode first{};
        syntax_node::for_each_child(node, [&](TSNode child, const char*) {
          if (!is_use_kind(child)) return true;
          first = child;
          return false;
        });
        if (!ts_node_is_null(first)) parse_rust_use_path(first, text, std::nullopt, start_end(node), out);
      }
      return tree_walk::Step::Skip;
    }
    return tree_walk::Step::Descend;
  });
}

// Go.
void collect_go_exports(TSNode root, std::string_view text, std::vector<ExportDef>& out) {
  tree_walk::preorder(root, [&](TSNode node) {
    const std::string_view k = syntax_node::kind(node);
    const auto lines = start_end(node);
    // The name comes from the spec but the lines from the enclosing declaration: each exported
    // name of a grouped "const ( ... )" carries the lines of the whole group.
    auto add = [&](TSNode spec) {
      auto name = field_string(spec, text, "name");
      if (name && upper_first(*name)) out.push_back(named(std::move(*name), lines));
    };
    if (k == "var_declaration" || k == "const_declaration") {
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        if (is_any(child, {"var_spec", "const_spec"})) add(child);
        // Grammars from 0.21 wrap the specs of a grouped `var ( ... )` in a list.
        if (is(child, "var_spec_list")) {
          syntax_node::for_each_child(child, [&](TSNode inner, const char*) {
            if (is(inner, "var_spec")) add(inner);
            return true;
          });
        }
        return true;
      });
      return tree_walk::Step::Skip;
    }
    if (k == "type_declaration") {
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        if (is(child, "type_spec")) add(child);
        return true;
      });
      return tree_walk::Step::Skip;
    }
    if (k == "function_declaration") {
      add(node);
      // Skipping the body keeps variables and types declared inside a function out of the list.
      return tree_walk::Step::Skip;
    }
    return tree_walk::Step::Descend;
  });
}

// JavaScript and TypeScript.
std::optional<std::string> declaration_name(TSNode root, std::string_view text) {
  // Ambient declarations nest; a work list keeps the search off the call stack.
  std::vector<TSNode> work{root};
  while (!work.empty()) {
    const TSNode node = work.back();
    work.pop_back();
    // Callers pass the "declaration" field unchecked; a statement without one ends up here and
    // yields no name.
    if (ts_node_is_null(node)) continue;
    if (auto name = field_string(node, text, "name")) return name;
    if (is_any(node, {"lexical_declaration", "variable_declaration"})) {
      std::optional<std::string> found;
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        // Stops at the first declarator with a name: "const a = 1, b = 2" yields a.
        if (is(child, "variable_declarator")) found = field_string(child, text, "name");
        return !found;
      });
      if (found) return found;
      continue;
    }
    if (is(node, "ambient_declaration")) {
      std::vector<TSNode> kids;
      syntax_node::for_each_child(node, [&](TSNode child, const char*) {
        kids.push_back(child);
        return true;
      });
      // Reversed for the stack, so the first child is tried first. In "declare function f()" the
      // keyword has no name and drops out, then the function gives f.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
    }
  }
  return std::nullopt;
}

// Tries the forms in turn, and the first that fits returns: default, namespace, star, clause,
// declaration. A statement that fits none gives an empty list.
std::vector<ExportDef> parse_export_statement(TSNode node, std::string_view text) {
  std::vector<ExportDef> out;
  // Plain variables: lambdas below capture them.
  const std::uint64_t start = syntax_node::start_line(node);
  const std::uint64_t end = syntax_node::end_line(node);
  if (syntax_node::has_child_of_kind(node, "default")) {
    // The name is "default" for importers, and the origin keeps the local name: "export default
    // function f() {}" and "export default f" both give origin f, while "export default 42" has
    // none.
    std::optional<std::string> origin = declaration_name(field(node, "declaration"), text);
    const TSNode value = field(node, "value");
    if (!origin && is(value, "identifier")) origin = node_text(value, text);
    out.push_back(ExportDef{"default", std::move(origin), std::nullopt, start, end, false, ExportKind::Default});
    return out;
  }
  std::optional<std::string> source;
  if (auto raw = syntax_node::field_text(node, text, "source")) {
    std::string_view s = base::unicode::trim_view(*raw);
    // Quotes are cut only as a matching pair, and the length test keeps a single quote character
    // from counting as both ends.
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
    source = std::string(s);
  }
  const TSNode ns = syntax_node::first_child_of_kind(node, "namespace_export");
  if (!ts_node_is_null(ns) && source) {
    const TSNode ident = syntax_node::first_child_of_kind(ns, "identifier");
    if (!ts_node_is_null(ident)) {
      // "export * as ns from './m'" is listed under ns, with "* from ./m" as origin and "./m" as
      // source.
      out.push_back(ExportDef{node_text(ident, text), "* from " + *source, source, start, end, true, ExportKind::Glob});
      return out;
    }
    out.push_back(ExportDef{"*", std::nullopt, source, start, end, true, ExportKind::Glob});
    return out;
  }
  if (syntax_node::has_child_of_kind(node, "*") && source) {
    out.push_back(ExportDef{"*", std::nullopt, source, start, end, true, ExportKind::Glob});
    return out;
  }
  TSNode clause = field(node, "export_clause");
  // Falls back to a search by kind, as the clause may be a plain child and not a named field.
  if (ts_node_is_null(clause)) clause = syntax_node::first_child_of_kind(node, "export_clause");
  if (!ts_node_is_null(clause)) {
    syntax_node::for_each_child(clause, [&](TSNode spec, const char*) {
      if (!is(spec, "export_specifier")) return true;
      auto n = field_string(spec, text, "name");
      auto a = field_string(spec, text, "alias");
      // "export { a as b } from './m'" gives name b, origin a and source "./m". Without an alias
      // the name is a and the origin stays empty; without a source the entry is not marked as
      // coming from another module.
      std::string name = a ? *a : n.value_or("");
      out.push_back(ExportDef{std::move(name), a ? n : std::nullopt, source, start, end, source.has_value(),
                              ExportKind::Named});
      return true;
    });
    return out;
  }
  if (auto name = declaration_name(field(node, "declaration"), text)) {
    out.push_back(ExportDef{std::move(*name), std::nullopt, std::nullopt, start, end, false, ExportKind::Named});
  }
  return out;
}

bool cjs_is_module_exports(TSNode node, std::string_view text) {
  if (!is(node, "member_expression")) return false;
  const TSNode object = field(node, "object");
  return is(object, "identifier") && syntax_node::text(object, text) == "module" &&
         syntax_node::field_text(node, text, "property") == std::optional<std::string_view>("exports");
}

// The two empty results differ: nullopt means the assignment exports nothing, so collect_exports
// searches below it, while an empty list means module.exports was assigned something without names
// to list, such as a call, and the search stops there.
std::optional<std::vector<ExportDef>> parse_cjs_assignment(TSNode node, std::string_view text) {
  const TSNode left = field(node, "left");
  const TSNode right = field(node, "right");
  if (ts_node_is_null(left) || ts_node_is_null(right)) return std::nullopt;
  // Plain variables: lambdas below capture them.
  const std::uint64_t start = syntax_node::start_line(node);
  const std::uint64_t end = syntax_node::end_line(node);
  std::vector<ExportDef> out;
  if (cjs_is_module_exports(left, text)) {
    if (is(right, "identifier")) {
      out.push_back(ExportDef{"default", node_text(right, text), std::nullopt, start, end, false, ExportKind::Default});
    } else if (is(right, "object")) {
      syntax_node::for_each_child(right, [&](TSNode child, const char*) {
        if (is(child, "pair")) {
          std::string key = field_string(child, text, "key").value_or("");
          std::optional<std::string> value = field_string(child, text, "value");
          // "{a: a}" gets no origin, just like the shorthand "{a}". In "{a: b}" the origin is b;
          // for any other value it is that expression's source text.
          if (value && *value == key) value.reset();
          out.push_back(ExportDef{std::move(key), std::move(value), std::nullopt, start, end, false, ExportKind::Named});
        } else if (is(child, "shorthand_property_identifier")) {
          out.push_back(ExportDef{node_text(child, text), std::nullopt, std::nullopt, start, end, false, ExportKind::Named});
        }
        return true;
      });
    }
    return out;
  }
  if (!is(left, "member_expression")) return std::nullopt;
  const TSNode object = field(left, "object");
  const TSNode property = field(left, "property");
  if (ts_node_is_null(object) || ts_node_is_null(property)) return std::nullopt;
  // Accepts "exports.x" and "module.exports.x"; any other member, such as "obj.x", is no export.
  if (!cjs_is_module_exports(object, text) && !(is(object, "identifier") && syntax_node::text(object, text) == "exports")) {
    return std::nullopt;
  }
  std::string name = node_text(property, text);
  std::optional<std::string> origin;
  // Only a plain identifier with a different name is an origin: "exports.run = start" gives start,
  // while "exports.run = run" and an inline function give none.
  if (is(right, "identifier") && syntax_node::text(right, text) != name) origin = node_text(right, text);
  out.push_back(ExportDef{std::move(name), std::move(origin), std::nullopt, start, end, false, ExportKind::Named});
  return out;
}

void collect_exports(TSNode root, std::string_view text, std::vector<ExportDef>& out) {
  tree_walk::preorder(root, [&](TSNode node) {
    if (is(node, "export_statement")) {
      for (auto& e : parse_export_statement(node, text)) out.push_back(std::move(e));
      return tree_walk::Step::Skip;
    }
    if (is(node, "assignment_expression")) {
      // On nullopt the search goes on inside, which finds the export in "a = module.exports = b":
      // the outer assignment is none, the inner one gives default with origin b.
      if (auto list = parse_cjs_assignment(node, text)) {
        for (auto& e : *list) out.push_back(std::move(e));
        return tree_walk::Step::Skip;
      }
    }
    return tree_walk::Step::Descend;
  });
}

// Python.
void python_extract_string_items(TSNode list, std::string_view text, std::pair<std::uint64_t, std::uint64_t> lines,
                                 std::vector<ExportDef>& out) {
  syntax_node::for_each_child(list, [&](TSNode child, const char*) {
    if (!is(child, "string")) return true;
    std::string_view s = base::unicode::trim_view(syntax_node::text(child, text));
    // Triple quotes are tested first, because the single-quote rule would match them too and leave
    // two quotes on each side. At least 6 characters are needed so that the opening and closing
    // marks do not overlap.
    if (s.size() > 5 && ((s.starts_with("\"\"\"") && s.ends_with("\"\"\"")) || (s.starts_with("'''") && s.ends_with("'''")))) {
      s = s.substr(3, s.size() - 6);
    } else if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
      s = s.substr(1, s.size() - 2);
    }
    // Each name gets the lines of the whole assignment, not of its own string.
    if (!s.empty()) out.push_back(named(std::string(s), lines));
    return true;
  });
}

std::vector<ExportDef> with_shared_root(std::string_view path, std::string_view text) {
  std::vector<ExportDef> out;
  // Nodes point into this tree, so `parsed` has to stay alive while they are used.
  const auto parsed = facts::parse_tree_for_path(path, text);
  if (!parsed) return out;
  const TSNode root = ts_tree_root_node(parsed->first.get());
  bool found = false;
  // First pass: an explicit "__all__" decides alone. Only statements directly under the module are
  // read, so an assignment inside an "if" or a function is not seen.
  syntax_node::for_each_child(root, [&](TSNode stmt, const char*) {
    if (!is(stmt, "expression_statement")) return true;
    syntax_node::for_each_child(stmt, [&](TSNode child, const char*) {
      // Plain and augmented assignments add to the same list: "__all__ = ['a']" followed by
      // "__all__ += ['b']" gives a and b.
      if (!is_any(child, {"assignment", "augmented_assignment"})) return true;
      if (syntax_node::field_text(child, text, "left") != std::optional<std::string_view>("__all__")) return true;
      const TSNode right = field(child, "right");
      // A value that is no literal list or tuple, such as a call, leaves `found` unset; if no
      // other assignment qualifies, the second pass runs.
      if (!is_any(right, {"list", "tuple"})) return true;
      found = true;
      python_extract_string_items(right, text, start_end(child), out);
      return true;
    });
    return true;
  });
  // Tests `found`, not whether the list is empty: "__all__ = []" means that the module exports
  // nothing, and the fallback must not run.
  if (found) return out;
  syntax_node::for_each_child(root, [&](TSNode stmt, const char*) {
    auto add = [&](std::optional<std::string> name, TSNode at) {
      // Without "__all__" a leading underscore marks a name as private, by Python convention.
      if (name && !name->starts_with('_')) out.push_back(named(std::move(*name), start_end(at)));
    };
    if (is_any(stmt, {"class_definition", "function_definition"})) {
      add(field_string(stmt, text, "name"), stmt);
    } else if (is(stmt, "decorated_definition")) {
      TSNode def = syntax_node::first_child_of_kind(stmt, "function_definition");
      if (ts_node_is_null(def)) def = syntax_node::first_child_of_kind(stmt, "class_definition");
      // The name comes from the inner definition but the lines from the whole statement, so the
      // range takes in the decorators.
      if (!ts_node_is_null(def)) add(field_string(def, text, "name"), stmt);
    } else if (is(stmt, "expression_statement")) {
      syntax_node::for_each_child(stmt, [&](TSNode child, const char*) {
        // Needs a single identifier on the left; "a, b = 1, 2" and "obj.x = 1" add nothing.
        if (is(child, "assignment") && is(field(child, "left"), "identifier")) add(field_string(child, text, "left"), child);
        return true;
      });
    }
    return true;
  });
  return out;
}

bool cpp_ext(std::string_view ext) {
  for (std::string_view e : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}) {
    if (ext == e) return true;
  }
  return false;
}

// The 1-based number of the first line holding `name`, or 0.
std::uint64_t first_line_with(std::string_view text, std::string_view name) {
  std::uint64_t n = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++n;
    // A substring test, so a line where the name is part of a longer word or stands in a comment
    // also counts.
    if (line.find(name) != std::string_view::npos) return n;
    start = lf + 1;
  }
  return 0;
}

}  // namespace

// An absent or empty segment leaves the prefix as it is, so a missing path never adds a stray
// "::". "a" and "b::c" give "a::b::c"; with both absent the result is empty too.
std::optional<std::string> rust_join_paths(const std::optional<std::string>& prefix,
                                           const std::optional<std::string>& segment) {
  if (!segment || segment->empty()) return prefix;
  if (!prefix) return segment;
  return *prefix + "::" + *segment;
}

// Appends without looking for duplicates; callers run dedupe_exports afterwards. As that keeps the
// first entry for a name, the order here sets which lines win: what `out` already holds, then
// functions, types, statics and last the names from the C and C++ export search.
void augment_public_declarations(std::string_view path, std::string_view text, std::vector<ExportDef>& out) {
  const auto facts = facts::Facts::extract_shared(path, text);
  for (const auto& f : facts->functions) {
    if (f.visibility != Visibility::Public) continue;
    // The scope makes members distinct: "run" in scopes A and B becomes "A.run" and "B.run", and
    // both survive dedupe_exports.
    out.push_back(named(f.scope ? *f.scope + "." + f.name : f.name, {f.start_line, f.end_line}));
  }
  for (const auto& t : facts->types) {
    if (t.visibility == Visibility::Public) out.push_back(named(t.name, {t.span.start_line, t.span.end_line}));
  }
  for (const auto& s : facts->statics) {
    if (s.visibility == Visibility::Public) out.push_back(named(s.name, {s.span.start_line, s.span.end_line}));
  }
  if (cpp_ext(semantic_language::extension_of(path))) {
    for (const std::string& name : language::cpp::extract_exports(text, path)) {
      // The search gives bare names, so the line is looked up in the text and used as both start
      // and end. It is 0 when no single line holds the name.
      const std::uint64_t line = first_line_with(text, name);
      out.push_back(named(name, {line, line}));
    }
  }
}

// Only the name decides; kind, source and lines play no part. The kept entries stay in their
// order, and overloads with the same name and scope become one entry.
void dedupe_exports(std::vector<ExportDef>& list) {
  std::unordered_set<std::string> seen;
  std::vector<ExportDef> kept;
  for (auto& e : list) {
    // The set stores its own copy of the name, so moving the entry right after does not disturb
    // later lookups.
    if (seen.insert(e.name).second) kept.push_back(std::move(e));
  }
  list = std::move(kept);
}

std::vector<ExportDef> extract_public_declarations(std::string_view path, std::string_view text) {
  std::vector<ExportDef> out;
  augment_public_declarations(path, text, out);
  dedupe_exports(out);
  return out;
}

std::vector<ExportDef> extract_exports(std::string_view path, std::string_view text) {
  const std::string ext = semantic_language::extension_of(path);
  if (ext == "py") return with_shared_root(path, text);
  if (cpp_ext(ext) || ext == "swift") return extract_public_declarations(path, text);
  const bool rust = ext == "rs";
  const bool go = ext == "go";
  const bool script = ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx" || ext == "mjs";
  if (!rust && !go && !script) return {};
  std::vector<ExportDef> out;
  {
    // The tree is released at the end of this block, so only the copied strings and line numbers
    // in `out` may be used after it. If parsing fails, the empty list is returned and the public
    // declarations are not consulted.
    const auto parsed = facts::parse_tree_for_path(path, text);
    if (!parsed) return out;
    const TSNode root = ts_tree_root_node(parsed->first.get());
    if (rust) collect_rust_exports(root, text, out);
    if (go) collect_go_exports(root, text, out);
    if (script) {
      // Scripts stop here: their export statements and CommonJS assignments are the whole answer,
      // so public declarations are neither added nor deduplicated.
      collect_exports(root, text, out);
      return out;
    }
  }
  // Comes after the tree entries on purpose of order: a Go function found by both ways keeps its
  // tree entry, and dedupe_exports drops the later one.
  augment_public_declarations(path, text, out);
  dedupe_exports(out);
  return out;
}

}  // namespace tarnwick::exports::extract
