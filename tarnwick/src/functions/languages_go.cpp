/*
 * Turns Go function, method and function literal nodes into FunctionDef records. go_function reads
 * the parts from the node's fields, takes a method's scope from its receiver through
 * receiver_type_name, and hands the result to languages::build_function. A node that lacks a
 * needed part gives no record.
 */
#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/functions/languages.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::languages_go {

using languages::BuildContext;
using model::FunctionDef;
using model::Metadata;
using model::Visibility;

// Cuts the text into runs of letters, digits and underscores and keeps the last one: "(s *Server)"
// gives "s", then "Server". Text without such a run gives none.
std::optional<std::string> last_identifier(std::string_view text) {
  std::optional<std::string> last;
  std::size_t pos = 0;
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    // Adjacent separators, or one at the very end, leave an empty run, which must not replace the
    // name already found.
    if (end > start) last = std::string(text.substr(start, end - start));
  };
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = base::unicode::decode_utf8(text, pos);
    if (c != U'_' && !base::unicode::is_alphabetic(c) && !base::unicode::is_numeric(c)) {
      close(at);
      start = pos;
    }
  }
  close(text.size());
  return last;
}

std::optional<std::string> receiver_type_name(TSNode receiver, std::string_view source) {
  return last_identifier(syntax_node::text(receiver, source));
}

std::optional<FunctionDef> go_function(TSNode node, const BuildContext& ctx) {
  const std::string_view k = syntax_node::kind(node);
  const bool literal = k == "func_literal";
  std::optional<std::string> name = literal ? std::optional<std::string>("<anonymous>")
                                            : helpers::child_text(node, ctx.source, "name");
  const TSNode params = syntax_node::field(node, "parameters");
  const TSNode body = syntax_node::field(node, "body");
  if (!name || ts_node_is_null(params) || ts_node_is_null(body)) return std::nullopt;
  Metadata meta;
  std::optional<std::string> scope = ctx.innermost_scope();
  if (literal) meta["kind"] = "func_literal";
  if (k == "method_declaration") {
    const TSNode receiver = syntax_node::field(node, "receiver");
    if (ts_node_is_null(receiver)) return std::nullopt;
    auto type = receiver_type_name(receiver, ctx.source);
    if (!type) return std::nullopt;
    meta["receiver"] = *type;
    if (syntax_node::text(receiver, ctx.source).find('*') != std::string_view::npos) meta["receiver_kind"] = "pointer";
    // The receiver type replaces the enclosing scope, because a Go method is declared outside its
    // type.
    scope = std::move(type);
  }
  std::optional<model::ReturnType> ret;
  std::vector<model::ParameterDef> parameters;
  // A literal passes on only its parameter count; its parameter list and return type stay empty.
  if (!literal) {
    if (auto t = syntax_node::field_text(node, ctx.source, "result")) ret = helpers::make_return_type(*t);
    parameters = helpers::extract_go_parameters(params, ctx.source);
  }
  // Go exports a name through an upper-case first letter, so "Run" becomes Public and "run" stays
  // Internal, as do literals. This has to come before the name is moved into build_function.
  Visibility vis = Visibility::Internal;
  if (!literal && !name->empty()) {
    std::size_t pos = 0;
    if (base::unicode::is_uppercase(base::unicode::decode_utf8(*name, pos))) vis = Visibility::Public;
  }
  return languages::build_function(std::move(*name), node, ctx.source, "go", helpers::count_go_parameters(params), vis,
                                   body, std::move(scope), std::move(meta), std::move(ret), std::move(parameters));
}

}  // namespace tarnwick::functions::languages_go
