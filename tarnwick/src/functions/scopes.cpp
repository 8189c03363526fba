/*
 * Finds the names that qualify a function: the scope a syntax node opens, and the decorators of a
 * Python function. scope_name picks the node kinds by the language of the file extension and reads
 * the name from a field, with a text or identifier search as fallback for Rust and C++.
 * python_decorators looks at the parent node instead, since decorators are siblings of the
 * function.
 */
#include "tarnwick/src/functions/scopes.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::scopes {

namespace {

using L = semantic_language::SemanticLanguage;
using syntax_node::is;
using syntax_node::is_any;

// Reads the implementing type from the header text when the node has no "type" field. "impl
// Display for Point {" is cut to "Display for Point", whose last word gives "Point". Text that
// does not begin with "impl ", or leaves no word, gives none.
std::optional<std::string> rust_impl_fallback(TSNode node, std::string_view source) {
  std::string_view t = base::unicode::trim_start_view(syntax_node::text(node, source));
  if (!t.starts_with("impl ")) return std::nullopt;
  t.remove_prefix(5);
  if (const std::size_t brace = t.find('{'); brace != std::string_view::npos) t = t.substr(0, brace);
  t = base::unicode::trim_view(t);
  // The last white-space-separated word.
  std::string_view last;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < t.size()) {
    const std::size_t at = pos;
    if (base::unicode::is_white_space(base::unicode::decode_utf8(t, pos))) {
      // Runs of white space make empty words, which are skipped so that they do not erase the last
      // real one.
      if (at > start) last = t.substr(start, at - start);
      start = pos;
    }
  }
  // The text was trimmed, so its final word has no white space after it and is picked up here, not
  // in the loop.
  if (t.size() > start) last = t.substr(start);
  while (!last.empty() && last.front() == '<') last.remove_prefix(1);
  while (!last.empty() && last.back() == '>') last.remove_suffix(1);
  if (last.empty()) return std::nullopt;
  return std::string(last);
}

}  // namespace

// An extension without a known language gives none, as does any node that opens no scope in its
// language.
std::optional<std::string> scope_name(TSNode node, std::string_view source, std::string_view ext) {
  const auto file = semantic_language::classify(ext);
  if (!file) return std::nullopt;
  switch (file->language) {
    case L::Rust:
      if (!is(node, "impl_item")) return std::nullopt;
      if (auto type = helpers::child_text(node, source, "type")) return type;
      return rust_impl_fallback(node, source);
    case L::Python:
      if (!is(node, "class_definition")) return std::nullopt;
      return helpers::child_text(node, source, "name");
    case L::JavaScript:
    case L::TypeScript:
      if (!is_any(node, {"class", "class_declaration", "abstract_class_declaration"})) return std::nullopt;
      return helpers::child_text(node, source, "name");
    case L::Swift:
      if (!is_any(node, {"class_declaration", "protocol_declaration"})) return std::nullopt;
      return helpers::child_text(node, source, "name");
    case L::Cpp:
      if (!is_any(node, {"class_specifier", "struct_specifier", "namespace_definition"})) return std::nullopt;
      if (auto name = helpers::child_text(node, source, "name")) return name;
      return helpers::first_identifier(node, source);
    // Go nodes open no scope here; go_function takes the owner of a method from its receiver.
    case L::Go: return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> python_decorators(TSNode /*function*/, std::string_view source,
                                           tree_walk::Ancestors ancestors) {
  std::vector<std::string> out;
  const TSNode parent = syntax_node::parent(ancestors);
  if (!is(parent, "decorated_definition")) return out;
  syntax_node::for_each_child(parent, [&](TSNode child, const char*) {
    // The decorated definition also holds the function itself, so other children are passed over
    // and the walk goes on.
    if (!is(child, "decorator")) return true;
    std::string_view t = base::unicode::trim_view(syntax_node::text(child, source));
    while (!t.empty() && t.front() == '@') t.remove_prefix(1);
    // Arguments are dropped: "@app.route("/x")" becomes "app.route".
    if (const std::size_t paren = t.find('('); paren != std::string_view::npos) t = t.substr(0, paren);
    t = base::unicode::trim_view(t);
    if (!t.empty()) out.emplace_back(t);
    return true;
  });
  return out;
}

}  // namespace tarnwick::functions::scopes
