/*
 * Walks a syntax tree once and turns each function node into a record, keeping a stack of the
 * scopes open around the current node. A language builder makes the record; this code then adds
 * facts about the owning type, the liveness verdict drawn from them, and a reason why a C or C++
 * function may be hard to see. The verdict reads metadata that the earlier step writes, so that
 * order matters. Bodiless declarations leave the path early and go to a separate list, if the
 * caller gave one.
 */
#include "tarnwick/src/functions/extract.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/functions/languages.hpp"
#include "tarnwick/src/functions/scopes.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::extract {

namespace {

using syntax_node::field;
using syntax_node::is;
using syntax_node::is_any;
using tree_walk::Ancestors;

bool is_script_family(std::string_view ext) {
  for (std::string_view e : {"ts", "js", "tsx", "jsx", "mjs", "cjs", "mts", "cts"}) {
    if (ext == e) return true;
  }
  return false;
}

bool is_cpp_family(std::string_view ext) {
  for (std::string_view e : {"c", "h", "cc", "hh", "cpp", "cxx", "c++", "hpp", "hxx"}) {
    if (ext == e) return true;
  }
  return false;
}

// The first ancestor of one of the kinds, nearest first, with its position.
std::optional<std::size_t> nearest(Ancestors ancestors, std::initializer_list<std::string_view> kinds) {
  for (std::size_t up = 1; up <= ancestors.count; ++up) {
    if (is_any(ancestors.at(up), kinds)) return up;
  }
  return std::nullopt;
}

// Writes what the surrounding type says about a function into its metadata, for
// classify_function_liveness to read: the trait of a Rust impl block, or a decorator on the
// enclosing script or Python class. Other extensions add nothing.
void owning_type_facts(FunctionDef& f, std::string_view source, std::string_view ext, Ancestors ancestors) {
  if (ext == "rs") {
    const auto up = nearest(ancestors, {"impl_item"});
    if (!up) return;
    const TSNode trait = field(ancestors.at(*up), "trait");
    if (ts_node_is_null(trait)) return;
    std::string_view t = syntax_node::text(trait, source);
    // Keeps the last path segment, so "fmt::Display" is stored as "Display".
    if (const std::size_t at = t.rfind("::"); at != std::string_view::npos) t = t.substr(at + 2);
    t = base::unicode::trim_view(t);
    if (!t.empty()) f.metadata["impl_trait"] = std::string(t);
  } else if (is_script_family(ext)) {
    const auto up = nearest(ancestors, {"class", "class_declaration", "abstract_class_declaration"});
    if (!up) return;
    const TSNode cls = ancestors.at(*up);
    bool activated = has_decorator_child(cls);
    // The decorator may hang on the export statement around the class instead of on the class
    // itself. The bound check is needed because the class may be the outermost ancestor.
    if (!activated && *up < ancestors.count) {
      const TSNode holder = ancestors.at(*up + 1);
      activated = is(holder, "export_statement") && has_decorator_child(holder);
    }
    if (activated) f.metadata["owning_type_activated"] = "true";
  } else if (ext == "py" || ext == "pyi") {
    const auto up = nearest(ancestors, {"class_definition"});
    // The decorated wrapper is the direct parent of the class, one step further up, so a class
    // without a parent in the list cannot be decorated.
    if (!up || *up >= ancestors.count) return;
    if (enclosing_type_is_activated(ancestors.at(*up + 1))) f.metadata["owning_type_activated"] = "true";
  }
}

// The first matching reason wins, from the most specific to the broadest: a template inside an
// #ifdef in a header is reported as "template-dependent", not "macro-conditional" or
// "header-defined".
std::optional<std::string> cpp_invisibility(const FunctionDef& f, std::string_view ext, Ancestors ancestors) {
  const auto tmpl = f.metadata.find("template");
  if (tmpl != f.metadata.end() && tmpl->second == "true") return "template-dependent";
  if (nearest(ancestors, {"template_declaration"})) return "template-dependent";
  if (nearest(ancestors, {"preproc_if", "preproc_ifdef", "preproc_elif", "preproc_elifdef", "preproc_else"})) {
    return "macro-conditional";
  }
  if (ext == "h" || ext == "hh" || ext == "hpp" || ext == "hxx" || ext == "h++") return "header-defined";
  return std::nullopt;
}

}  // namespace

bool is_operator(std::string_view name) {
  // Without this an empty name would pass the loop untested and count as an operator.
  if (name.empty()) return false;
  for (char c : name) {
    if (std::string_view("+-*/%<>=!&|^~?").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool has_decorator_child(TSNode node) { return syntax_node::has_child_of_kind(node, "decorator"); }

bool enclosing_type_is_activated(TSNode node) { return is(node, "decorated_definition"); }

// Works in two steps: the metadata gives a language-neutral flag, then the extension adds names
// the language calls by itself. A name rule can turn the verdict to true but does not take back a
// flag set by the metadata.
bool classify_function_liveness(std::string_view name, std::string_view ext, const std::optional<std::string>& scope,
                                const Metadata& metadata) {
  bool flag = false;
  if (metadata.count("impl_trait")) {
    // An "override" entry with a value other than "true" fails this condition, and the search goes
    // on to the decorators and then to the owning type.
    flag = true;
  } else if (auto o = metadata.find("override"); o != metadata.end() && o->second == "true") {
    flag = true;
  } else if (auto d = metadata.find("decorators"); d != metadata.end() && !d->second.empty()) {
    flag = true;
  } else if (auto a = metadata.find("owning_type_activated"); a != metadata.end()) {
    flag = a->second == "true";
  }
  if (is_cpp_family(ext)) {
    if (!name.empty() && (name.starts_with('~') || (name.size() >= 8 && name.starts_with("operator")))) return true;
    // A function named like its scope is a constructor: scope "Foo" with name "Foo".
    if (scope && *scope == name) return true;
    return flag;
  }
  if (ext == "py" || ext == "pyi") {
    // The minimum of 5 keeps "____" out, whose two underscore pairs would satisfy both tests with
    // nothing between them; "__init__" passes.
    return (name.size() >= 5 && name.starts_with("__") && name.ends_with("__")) || flag;
  }
  if (is_script_family(ext)) return name == "constructor" || flag;
  if (ext == "go") return name == "init" || flag;
  if (ext == "swift") {
    if (name == "init" || name == "deinit" || name == "subscript") return true;
    return flag || is_operator(name);
  }
  return flag;
}

void walk(TSNode root, std::string_view source, std::string_view ext, std::vector<FunctionDef>& out,
          std::vector<FunctionDef>* declarations) {
  // The kinds that can open a scope or be a function in some language; the builders
  // are asked about these only.
  static const syntax_node::KindSet candidates{
      {"impl_item", true},          {"class_definition", true},     {"class", true},
      {"class_declaration", true},  {"protocol_declaration", true}, {"class_specifier", true},
      {"struct_specifier", true},   {"namespace_definition", true}, {"function_item", true},
      {"function_definition", true}, {"lambda", true},              {"function_declaration", true},
      {"variable_declarator", true}, {"method_definition", true},   {"init_declaration", true},
      {"deinit_declaration", true}, {"method_declaration", true},   {"func_literal", true},
      {"field_declaration", true},  {"abstract_class_declaration", true}, {"declaration", true}};
  std::vector<std::string> scopes;
  std::vector<TSNode> scope_owners;  // the node that pushed each scope
  tree_walk::preorder_scoped(
      root,
      [&](TSNode node, Ancestors ancestors) {
        if (!syntax_node::in(candidates, node)) return tree_walk::Step::Descend;
        // The scope is pushed before the builder runs, so the context already includes a scope
        // opened by this very node.
        if (auto scope = scopes::scope_name(node, source, ext)) {
          scopes.push_back(std::move(*scope));
          scope_owners.push_back(node);
        }
        const languages::BuildContext ctx{source, ext, ancestors, scopes};
        if (auto f = languages::function_from_node(node, ctx)) {
          if (f->metadata.contains("declaration")) {
            if (declarations != nullptr) declarations->push_back(std::move(*f));
            // Descends here too, so functions nested below a declaration are still found. The
            // liveness and invisibility entries are not added to such records.
            return tree_walk::Step::Descend;
          }
          // Must come before the classification, which reads the "impl_trait" and
          // "owning_type_activated" entries set here.
          owning_type_facts(*f, source, ext, ancestors);
          const bool invoked = classify_function_liveness(f->name, ext, f->scope, f->metadata);
          f->metadata["liveness_visibility"] = invoked ? "syntax_invoked" : "reference_visible";
          if (auto reason = cpp_invisibility(*f, ext, ancestors)) f->metadata["cpp_invisibility"] = std::move(*reason);
          out.push_back(std::move(*f));
        }
        return tree_walk::Step::Descend;
      },
      [&](TSNode node) {
        // Runs when the walk leaves a node. Most nodes opened no scope, so the pop happens only
        // for the node on top of the owner stack; both stacks are pushed and popped together and
        // keep the same length.
        if (!scope_owners.empty() && syntax_node::same(scope_owners.back(), node)) {
          scopes.pop_back();
          scope_owners.pop_back();
        }
      });
}

std::vector<FunctionDef> functions_from_root(TSNode root, std::string_view source, std::string_view ext,
                                            std::vector<FunctionDef>* declarations) {
  std::vector<FunctionDef> out;
  walk(root, source, ext, out, declarations);
  return out;
}

std::vector<FunctionDef> extract_functions(std::string_view path, std::string_view source) {
  // The list is copied out of the shared bundle, so callers may change their result freely.
  return facts::Facts::extract_shared(path, source)->functions;
}

}  // namespace tarnwick::functions::extract
