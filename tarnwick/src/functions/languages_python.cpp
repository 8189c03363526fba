/*
 * Turns a Python lambda node into a FunctionDef, named after the variable it is assigned to or,
 * failing that, after its line.
 */
#include "base/src/unicode.hpp"
#include "tarnwick/src/functions/helpers.hpp"
#include "tarnwick/src/functions/languages.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::languages_python {

using languages::BuildContext;
using model::FunctionDef;
using model::Visibility;

std::optional<FunctionDef> python_lambda(TSNode node, const BuildContext& ctx) {
  const TSNode body = syntax_node::field(node, "body");
  if (ts_node_is_null(body)) return std::nullopt;
  std::optional<std::string> name;
  const TSNode parent = syntax_node::parent(ctx.ancestors);
  // Only a direct parent assignment counts. The scan stops at "=", so names on the right side are
  // not taken: "f = lambda x: x" gives "f", while "a.b = lambda: 0" has no plain identifier on the
  // left and falls through to the line-based name.
  if (syntax_node::is(parent, "assignment")) {
    syntax_node::for_each_child(parent, [&](TSNode child, const char*) {
      if (syntax_node::is(child, "=")) return false;
      if (!syntax_node::is(child, "identifier")) return true;
      auto t = syntax_node::checked_text(child, ctx.source);
      if (t && !t->empty()) name = std::string(*t);
      return false;
    });
  }
  if (!name) name = "<lambda:" + std::to_string(syntax_node::start_line(node)) + ">";
  const TSNode params = syntax_node::field(node, "parameters");
  // A lambda without parameters may have no such node, which counts as 0.
  const std::uint64_t count = ts_node_is_null(params) ? 0 : helpers::count_python_parameters(params);
  return languages::build_function(std::move(*name), node, ctx.source, "py", count, Visibility::Unknown, body,
                                   ctx.innermost_scope(), languages::single_metadata("kind", "lambda"), std::nullopt, {});
}

}  // namespace tarnwick::functions::languages_python
