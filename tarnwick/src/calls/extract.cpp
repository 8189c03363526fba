/*
 * Turns one parsed file into a list of call sites and opaque sites. calls_from_root indexes the
 * file's functions and type names, runs walk over the tree once, then derives the counts and rates
 * from what walk collected. On the way down walk keeps a stack of functions and one of scopes,
 * whose tops say who owns a site; on the way up it pops what the node had pushed. resolve_callee
 * looks callees up among the file's own functions, and a name that fits none or several of them
 * stays unresolved.
 */
#include "tarnwick/src/calls/extract.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/calls/languages.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::calls::extract {

namespace {

using languages::Group;
using model::CallSiteKind;
using model::CallSpan;
using model::OpaqueActivationSite;
using syntax_node::is;

// Both stacks hold names, innermost last, and the leave step of walk must pop exactly what its
// enter step pushed. The two references are borrowed from calls_from_root, whose locals outlive
// the walk.
struct WalkState {
  std::vector<std::string> function_stack;
  std::vector<std::string> scope_stack;
  std::vector<CallSite> calls;
  std::vector<OpaqueActivationSite> opaque_sites;
  const FunctionIndex& function_index;
  const std::unordered_set<std::string>& local_type_names;
};

CallSite site(std::string caller, std::string callee, std::optional<std::string> receiver,
              std::optional<std::string> target, CallSpan span, bool has_receiver, CallSiteKind kind) {
  const bool unresolved = !target.has_value();
  return CallSite{std::move(caller), std::move(callee), std::move(receiver), std::move(target), span,
                  has_receiver,      unresolved,        kind};
}

// Identifiers called inside a macro's token trees, and names its format strings use.
void collect_token_tree_identifiers(TSNode tree, std::string_view text, const std::string& owner,
                                    const FunctionIndex& index, bool takes_format_args, std::vector<CallSite>& out) {
  // A stack of child lists keeps nested token trees off the call stack; each tree is
  // handled where it stands, so sites keep document order.
  struct Level {
    std::vector<TSNode> kids;
    std::size_t next = 0;
  };
  auto children = [](TSNode node) {
    Level level;
    syntax_node::for_each_child(node, [&](TSNode child, const char*) {
      level.kids.push_back(child);
      return true;
    });
    return level;
  };
  std::vector<Level> stack;
  stack.push_back(children(tree));
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next >= level.kids.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t i = level.next++;
    // Copied by value: the push further down can reallocate the stack and leave "level" dangling.
    const TSNode child = level.kids[i];
    if (is(child, "identifier")) {
      // An identifier with a token tree right after it is taken as a call: in vec![a, f(b)] only f
      // is recorded. The tree itself is searched in the next round of the loop, which finds calls
      // nested in the arguments.
      if (i + 1 < level.kids.size() && is(level.kids[i + 1], "token_tree")) {
        const std::string_view name = syntax_node::text(child, text);
        if (!name.empty()) {
          out.push_back(site(owner, std::string(name), std::nullopt, resolve_callee(name, std::nullopt, false, index),
                             CallSpan::from_node(child), false, CallSiteKind::Call));
        }
      }
    } else if (is(child, "token_tree")) {
      stack.push_back(children(child));
    } else if (is(child, "string_literal") && takes_format_args) {
      // Each name gets the span of the whole literal, so the sites of "{a} {b}" differ in name but
      // not in place.
      for (const std::string& name : format_names(syntax_node::text(child, text))) {
        out.push_back(site(owner, name, std::nullopt, resolve_callee(name, std::nullopt, false, index),
                           CallSpan::from_node(child), false, CallSiteKind::DataValueUse));
      }
    }
  }
}

void collect_macro_token_references(TSNode macro, std::string_view text, const std::string& owner,
                                    const FunctionIndex& index, std::vector<CallSite>& out) {
  const TSNode tree = syntax_node::first_child_of_kind(macro, "token_tree");
  if (ts_node_is_null(tree)) return;
  collect_token_tree_identifiers(tree, text, owner, index, languages::rust_macro_takes_format_args(macro, text), out);
}

void serde_attribute_pass(TSNode item, std::string_view text, const std::string& owner, const FunctionIndex& index,
                          std::vector<CallSite>& out) {
  const TSNode attribute = syntax_node::first_child_of_kind(item, "attribute");
  if (ts_node_is_null(attribute)) return;
  const TSNode ident = syntax_node::first_child_of_kind(attribute, "identifier");
  if (ts_node_is_null(ident) || syntax_node::text(ident, text) != "serde") return;
  const TSNode tree = syntax_node::first_child_of_kind(attribute, "token_tree");
  if (ts_node_is_null(tree)) return;
  std::vector<TSNode> kids;
  syntax_node::for_each_child(tree, [&](TSNode child, const char*) {
    kids.push_back(child);
    return true;
  });
  // A window of three children: key, equals sign, string. A key without a value, such as a bare
  // default, fails the test for the equals sign and gives no site.
  for (std::size_t i = 0; i + 2 < kids.size(); ++i) {
    const std::string_view key = syntax_node::text(kids[i], text);
    if (key != "with" && key != "getter" && key != "default" && key != "serialize_with" && key != "deserialize_with" &&
        key != "skip_serializing_if") {
      continue;
    }
    if (!is(kids[i + 1], "=") || !is(kids[i + 2], "string_literal")) continue;
    std::string_view value = syntax_node::text(kids[i + 2], text);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    // Only the last path segment is looked up, and without a receiver: "util::is_zero" gives
    // is_zero.
    if (const std::size_t at = value.rfind("::"); at != std::string_view::npos) value = value.substr(at + 2);
    if (value.empty()) continue;
    out.push_back(site(owner, std::string(value), std::nullopt, resolve_callee(value, std::nullopt, false, index),
                       CallSpan::from_node(kids[i + 2]), false, CallSiteKind::ValueUse));
  }
}

// Python and script files run code outside functions, so their top-level sites are charged to
// <module>. In the other groups an ordinary call outside a function is dropped.
bool module_level_caller(Group group) { return group == Group::Python || group == Group::Script; }

void walk(TSNode root, std::string_view text, Group group, WalkState& state) {
  struct Pushed {
    TSNode node;
    bool scope;
    bool function;
  };
  std::vector<Pushed> pushed;
  tree_walk::preorder_scoped(
      root,
      [&](TSNode node, tree_walk::Ancestors ancestors) {
        Pushed p{node, false, false};
        if (auto scope = languages::scope_name(node, text, group)) {
          state.scope_stack.push_back(std::move(*scope));
          p.scope = true;
        }
        if (languages::is_function_node(node, group)) {
          if (auto name = languages::function_name(node, text, group)) {
            // Only the innermost scope qualifies the name: f in class C in namespace n is recorded
            // as C::f.
            state.function_stack.push_back(state.scope_stack.empty() ? *name : state.scope_stack.back() + "::" + *name);
            p.function = true;
          }
        }
        if (p.scope || p.function) pushed.push_back(p);
        // Names are borrowed from the stacks, which stay put during this visit: copying
        // them for every node cost more than the rest of the visit.
        static const std::string kModule = "<module>";
        const std::string* function = state.function_stack.empty() ? nullptr : &state.function_stack.back();
        if (languages::is_opaque_call_site(node, text, group)) {
          state.opaque_sites.push_back(OpaqueActivationSite{
              languages::opaque_site_kind(node, group),
              function ? std::optional<std::string>(*function) : std::nullopt, CallSpan::from_node(node)});
        }
        const std::string* caller = function;
        if (!caller && module_level_caller(group)) caller = &kModule;
        if (caller) {
          std::optional<languages::CalleeParts> parts;
          CallSiteKind kind = CallSiteKind::Call;
          // The tests stop at the first match, so a node yields at most one site here: a call wins
          // over a value use, and that over a data value use.
          if (languages::is_call_node(node, group)) {
            parts = languages::callee_parts(node, text, group);
          } else if (languages::is_value_use_node(node, ancestors, group)) {
            kind = CallSiteKind::ValueUse;
            parts = languages::value_use_parts(node, text);
          } else if (languages::is_data_value_use_node(node, ancestors, group)) {
            kind = CallSiteKind::DataValueUse;
            parts = languages::value_use_parts(node, text);
          }
          if (parts) {
            // Resolved in its own statement because the call below moves the name and receiver out
            // of "parts", and the order in which arguments are evaluated is not fixed.
            auto target = resolve_callee(parts->name, parts->receiver, parts->has_receiver, state.function_index);
            state.calls.push_back(site(*caller, std::move(parts->name), std::move(parts->receiver), std::move(target),
                                       CallSpan::from_node(node), parts->has_receiver, kind));
          }
        }
        // Type references may also belong to a scope: the field type in "struct A { b: B }" is
        // charged to A although no function encloses it.
        const std::string* owner = function;
        if (!owner && !state.scope_stack.empty()) owner = &state.scope_stack.back();
        if (owner || module_level_caller(group)) {
          const std::string& who = owner ? *owner : kModule;
          if (languages::is_type_reference_node(node, ancestors, group)) {
            auto name = languages::type_reference_name(node, text, group);
            if (name && !name->empty()) {
              std::optional<std::string> target;
              if (state.local_type_names.count(*name)) target = *name;
              state.calls.push_back(site(who, std::move(*name), std::nullopt, std::move(target),
                                         CallSpan::from_node(node), false, CallSiteKind::TypeReference));
            }
          }
        }
        if (group == Group::Rust) {
          const std::string& who = owner ? *owner : kModule;
          // The same list decides on opaque sites above, so a macro is either searched for names
          // or reported as opaque, not both.
          if (is(node, "macro_invocation") && languages::is_inert_rust_macro(node, text)) {
            collect_macro_token_references(node, text, who, state.function_index, state.calls);
          } else if (is(node, "attribute_item")) {
            serde_attribute_pass(node, text, who, state.function_index, state.calls);
          }
        }
        return tree_walk::Step::Descend;
      },
      [&](TSNode node) {
        // Nodes that pushed nothing do not match the top entry and leave the stacks alone.
        if (pushed.empty() || !syntax_node::same(pushed.back().node, node)) return;
        if (pushed.back().function) state.function_stack.pop_back();
        if (pushed.back().scope) state.scope_stack.pop_back();
        pushed.pop_back();
      });
}

}  // namespace

// The index stores pointers into the vector, which must therefore outlive it and must not grow or
// be reordered meanwhile.
FunctionIndex function_index(const std::vector<functions::model::FunctionDef>& functions) {
  FunctionIndex index;
  for (const auto& f : functions) index[f.name].push_back(&f);
  return index;
}

// Gives a target only if the name leads to exactly one qualified name. With a receiver, a function
// counts only if its scope is the same text; if has_receiver is set but the text is missing,
// nothing matches. Without one, functions of every scope are candidates, so f with the records
// A::f and B::f stays unresolved.
std::optional<std::string> resolve_callee(std::string_view name, const std::optional<std::string>& receiver,
                                          bool has_receiver, const FunctionIndex& index) {
  if (index.empty()) return std::nullopt;
  const auto it = index.find(std::string(name));
  if (it == index.end()) return std::nullopt;
  std::vector<std::string> targets;
  for (const auto* f : it->second) {
    if (has_receiver && (!receiver || !f->scope || *f->scope != *receiver)) continue;
    std::string q = functions::model::qualified_name(*f);
    // Comparing with the last entry is enough: overloads listed together fold into one, and if
    // another name stands between two equal ones the result is ambiguous anyway.
    if (targets.empty() || targets.back() != q) targets.push_back(std::move(q));
  }
  if (targets.size() != 1) return std::nullopt;
  return std::move(targets.front());
}

std::optional<std::string> leading_identifier(std::string_view text) {
  // The casts matter: std::isalpha and std::isalnum are undefined for negative char values, which
  // the bytes of non-ASCII text can be.
  auto ident_start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  if (text.empty() || !ident_start(text.front())) return std::nullopt;
  std::size_t n = 1;
  while (n < text.size() && ident(text[n])) ++n;
  return std::string(text.substr(0, n));
}

// Scans the literal for placeholders. In "{{x}} {name:>width$}" the doubled braces are skipped as
// escapes, "name" comes from the part before the colon and "width" from the part before the dollar
// sign. Positional forms such as {0} or {:1$} give nothing, because leading_identifier refuses a
// digit at the start.
std::vector<std::string> format_names(std::string_view literal) {
  std::vector<std::string> names;
  auto add = [&](std::optional<std::string> name) {
    if (!name || name->empty()) return;
    if (!names.empty() && names.back() == *name) return;
    names.push_back(std::move(*name));
  };
  std::size_t i = 0;
  while (i < literal.size()) {
    if (literal.compare(i, 2, "{{") == 0 || literal.compare(i, 2, "}}") == 0) {
      i += 2;
      continue;
    }
    if (literal[i] != '{') {
      ++i;
      continue;
    }
    std::size_t close = literal.find('}', i + 1);
    // An unclosed brace runs to the end of the text, and the step past "close" then ends the loop.
    if (close == std::string_view::npos) close = literal.size();
    const std::string_view content = literal.substr(i + 1, close - i - 1);
    const std::size_t colon = content.find(':');
    add(leading_identifier(base::unicode::trim_view(content.substr(0, colon))));
    if (colon != std::string_view::npos) {
      const std::string_view spec = content.substr(colon + 1);
      // Each dollar sign ends a width or precision argument. Its name is read backwards to the
      // first character that cannot belong to it, so "w$.p$" gives w and p.
      for (std::size_t d = spec.find('$'); d != std::string_view::npos; d = spec.find('$', d + 1)) {
        std::size_t start = d;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(spec[start - 1])) || spec[start - 1] == '_')) --start;
        add(leading_identifier(spec.substr(start, d - start)));
      }
    }
    i = close + 1;
  }
  return names;
}

CallExtraction calls_from_root(TSNode root, std::string_view text, std::string_view ext,
                               const std::vector<functions::model::FunctionDef>& functions,
                               const std::vector<types::model::TypeDef>& types) {
  CallExtraction out;
  const auto group = languages::group_of(ext);
  // An extension without a group gives an empty result, not an error.
  if (!group) return out;
  const FunctionIndex index = function_index(functions);
  std::unordered_set<std::string> type_names;
  for (const auto& t : types) type_names.insert(t.name);
  WalkState state{{}, {}, {}, {}, index, type_names};
  walk(root, text, *group, state);
  out.calls = std::move(state.calls);
  out.opaque_sites = std::move(state.opaque_sites);
  for (const auto& c : out.calls) {
    if (!c.unresolved) ++out.resolved_count;
  }
  out.unresolved_count = out.calls.size() - out.resolved_count;
  if (!out.calls.empty()) {
    out.resolution_rate = static_cast<float>(out.resolved_count) / static_cast<float>(out.calls.size());
  }
  for (const auto& o : out.opaque_sites) {
    auto& kinds = out.opaque_surface.kinds;
    if (std::find(kinds.begin(), kinds.end(), o.kind) == kinds.end()) kinds.push_back(o.kind);
  }
  out.opaque_surface.site_count = out.opaque_sites.size();
  // The calls counted here include value uses and type references. With 6 of them and 2 opaque
  // sites the opacity is 2 / 8 = 0.25.
  const std::uint64_t total = out.calls.size() + out.opaque_surface.site_count;
  if (total > 0) {
    out.opaque_surface.opacity =
        std::min(1.0f, static_cast<float>(out.opaque_surface.site_count) / static_cast<float>(total));
  }
  return out;
}

CallExtraction extract_calls(std::string_view path, std::string_view text) {
  return facts::Facts::extract_shared(path, text)->calls;
}

}  // namespace tarnwick::calls::extract
