/*
 * Finds the places in a syntax tree where code meets an error and sorts each into a category with
 * a pattern name. walk visits the tree, passes nodes of candidate kinds to detect_node, and turns
 * each Detection into a site with its lines, bytes and enclosing function. detect_node picks the
 * rules by the file's language. The rules mix node kinds with plain text tests, so they judge by
 * spelling and know no types. The catch rules share the helpers that find a body and look in it
 * for logging and exits.
 */
#include "tarnwick/src/error_handling/extract.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::error_handling {

using model::ErrorHandlingCategory;
using C = ErrorHandlingCategory;
using syntax_node::is;
using syntax_node::is_any;

namespace languages {

namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Swift 0.7.1 has no throw statement: a throw is a control transfer starting with "throw".
bool swift_has_throw(TSNode node, std::string_view text) {
  // Looks at the whole subtree and stops at the first hit, so a throw inside a nested closure
  // counts as well.
  bool found = false;
  tree_walk::preorder(node, [&](TSNode n) {
    if (is(n, "throw_statement") ||
        (is(n, "control_transfer_statement") && syntax_node::text(n, text).starts_with("throw"))) {
      found = true;
      return tree_walk::Step::Stop;
    }
    return tree_walk::Step::Descend;
  });
  return found;
}

std::optional<Detection> rust_node(TSNode node, std::string_view t, std::string_view k) {
  if (k == "try_expression") return Detection{C::Propagated, "rust.question_mark"};
  if (k == "call_expression") {
    // The open parenthesis is part of the marker, so ".unwrap_or(" and ".expect_err(" do not
    // match.
    if (contains(t, ".unwrap(")) return Detection{C::Panic, "rust.unwrap"};
    if (contains(t, ".expect(")) return Detection{C::Panic, "rust.expect"};
    return std::nullopt;
  }
  if (k == "macro_invocation") {
    if (t.starts_with("panic!(") || t.starts_with("panic !(")) return Detection{C::Panic, "rust.panic_macro"};
    // The test is anchored at the start of the text, so "debug_assert!(" is not reported. These
    // macros share one pattern name, while panic! has its own.
    for (std::string_view p : {"assert!(", "assert_eq!(", "assert_ne!(", "todo!(", "unimplemented!(", "unreachable!("}) {
      if (t.starts_with(p)) return Detection{C::Panic, "rust.assert_macro"};
    }
  }
  (void)node;
  return std::nullopt;
}

// The first rule that fits wins, so the order decides the category: "except: pass" becomes
// python.except_pass, not python.bare_except, and a bare "except:" that raises again counts as
// swallowed, not as rethrown.
std::optional<Detection> python_node(TSNode node, std::string_view text, std::string_view t, std::string_view k) {
  if (k != "except_clause" && k != "except_group_clause") return std::nullopt;
  if (has_descendant_kind(node, "pass_statement")) return Detection{C::Swallowed, "python.except_pass"};
  std::string_view first = t.substr(0, t.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (base::unicode::trim_start_view(first).starts_with("except:")) return Detection{C::Swallowed, "python.bare_except"};
  if (has_descendant_kind(node, "raise_statement")) return Detection{C::Rethrown, "python.except_reraise"};
  if (body_has_logging_without_exit(node, text, "py")) return Detection{C::Continued, "python.logged_continue"};
  return std::nullopt;
}

// Serves JavaScript, TypeScript and C++, which differ in the logging markers chosen by `key` and
// in the pattern names. The Detection keeps `empty` and `logged` as raw pointers, so they must
// outlive it; detect_node passes string literals. A catch that has statements but does not log
// gives no site.
std::optional<Detection> catch_node(TSNode node, std::string_view text, std::string_view k, std::string_view key,
                                    const char* empty, const char* logged) {
  if (k != "catch_clause") return std::nullopt;
  if (catch_body_is_empty(node)) return Detection{C::Swallowed, empty};
  if (body_has_logging_without_exit(node, text, key)) return Detection{C::Continued, logged};
  return std::nullopt;
}

std::optional<Detection> swift_node(TSNode node, std::string_view text, std::string_view k) {
  if (k == "try_expression") {
    // If no text can be had, neither test below holds and the node counts as a plain propagated
    // try.
    const auto t = syntax_node::checked_text(node, text);
    if (t && t->size() > 3 && t->starts_with("try!")) return Detection{C::Panic, "swift.try_forced"};
    if (t && t->size() > 3 && t->starts_with("try?")) return Detection{C::Optional, "swift.try_optional"};
    return Detection{C::Propagated, "swift.try_propagated"};
  }
  if (k != "catch_block") return std::nullopt;
  const TSNode statements = syntax_node::first_named_child_of_kind(node, "statements");
  if (ts_node_is_null(statements)) return Detection{C::Swallowed, "swift.empty_catch"};
  if (swift_has_throw(node, text)) return Detection{C::Rethrown, "swift.catch_rethrow"};
  // Logging counts as continuing only when the body holds no control transfer at any depth; a
  // return after the print leaves the catch without a site.
  if (contains_logging_call(syntax_node::text(statements, text), "swift") && !swift_has_throw(statements, text) &&
      !has_descendant_kind(statements, "control_transfer_statement")) {
    return Detection{C::Continued, "swift.logged_continue"};
  }
  return std::nullopt;
}

}  // namespace

// Looks at direct children alone and takes the first match. The kinds come from different
// grammars: "block" is a body in Python, "statement_block" in JavaScript and TypeScript,
// "compound_statement" in C++.
std::optional<TSNode> find_block_body(TSNode node) {
  std::optional<TSNode> found;
  syntax_node::for_each_child(node, [&](TSNode child, const char*) {
    if (!is_any(child, {"block", "statements", "statement_block", "compound_statement"})) return true;
    found = child;
    return false;
  });
  return found;
}

// Braces are not named nodes but comments are, so a body with just a comment is not empty. A node
// without a body does not count as empty either.
bool catch_body_is_empty(TSNode node) {
  const auto body = find_block_body(node);
  return body && ts_node_named_child_count(*body) == 0;
}

bool has_descendant_kind(TSNode node, std::string_view kind) { return syntax_node::has_descendant_kind(node, kind); }

// A plain substring search, so markers in comments and strings count too. A key without a list of
// its own, such as "ts", uses the last list.
bool contains_logging_call(std::string_view text, std::string_view key) {
  auto any = [&](std::initializer_list<std::string_view> markers) {
    for (std::string_view m : markers) {
      if (contains(text, m)) return true;
    }
    return false;
  };
  if (key == "py") return any({"logging.", "logger."});
  if (key == "cpp") return any({"log(", "logger.", "std::cerr"});
  if (key == "swift") return any({"print(", "os.log", "Logger("});
  return any({"console.", "logger.", "log.", "tracing::"});
}

// A throw, raise or return at any depth is taken as an exit, even behind a condition or in a
// nested function.
bool body_has_logging_without_exit(TSNode node, std::string_view text, std::string_view key) {
  const auto body = find_block_body(node);
  if (!body) return false;
  if (!contains_logging_call(syntax_node::text(*body, text), key)) return false;
  return !has_descendant_kind(*body, "throw_statement") && !has_descendant_kind(*body, "raise_statement") &&
         !has_descendant_kind(*body, "return_statement");
}

std::optional<Detection> go_node(TSNode node, std::string_view text) {
  const std::string_view t = syntax_node::text(node, text);
  const std::string_view k = syntax_node::kind(node);
  // For `if err != nil { return err }` this gives go.if_err_return, and as walk goes on into the
  // body, the return statement gives go.return_err as a second site. Without a return the category
  // is the same and only the pattern differs.
  if (k == "if_statement") {
    const TSNode condition = syntax_node::field(node, "condition");
    const TSNode consequence = syntax_node::field(node, "consequence");
    if (ts_node_is_null(condition) || ts_node_is_null(consequence)) return std::nullopt;
    const std::string_view c = syntax_node::text(condition, text);
    if (!contains(c, "err != nil") && !contains(c, "nil != err")) return std::nullopt;
    if (has_descendant_kind(consequence, "return_statement")) return Detection{C::Propagated, "go.if_err_return"};
    return Detection{C::Propagated, "go.if_err_handled"};
  }
  if (k == "call_expression") {
    if (t.size() >= 6 && t.starts_with("panic(")) return Detection{C::Panic, "go.panic"};
    if (t.size() >= 8 && t.starts_with("recover(")) return Detection{C::Continued, "go.recover"};
    return std::nullopt;
  }
  if (k == "return_statement") {
    // "return nil, err" fits the second test and `return fmt.Errorf("read: %w", err)` the last
    // one, which needs a blank before "err)".
    if (t == "return err" || t.ends_with(", err") || contains(t, ", err,") || contains(t, " err)")) {
      return Detection{C::Propagated, "go.return_err"};
    }
    return std::nullopt;
  }
  if ((k == "assignment_statement" || k == "short_var_declaration") && contains(t, "_ = err")) {
    return Detection{C::Swallowed, "go.blank_err_assign"};
  }
  return std::nullopt;
}

std::optional<Detection> detect_node(TSNode node, std::string_view text, std::string_view ext) {
  using L = semantic_language::SemanticLanguage;
  const auto lang = semantic_language::from_ext(ext);
  if (!lang) return std::nullopt;
  const std::string_view k = syntax_node::kind(node);
  switch (*lang) {
    case L::Rust: return rust_node(node, syntax_node::text(node, text), k);
    case L::Python: return python_node(node, text, syntax_node::text(node, text), k);
    case L::JavaScript:
    // Both languages use the key "ts", so JavaScript sites carry "typescript." pattern names as
    // well.
    case L::TypeScript: return catch_node(node, text, k, "ts", "typescript.empty_catch", "typescript.logged_continue");
    case L::Go: return go_node(node, text);
    case L::Cpp: return catch_node(node, text, k, "cpp", "cpp.empty_catch", "cpp.logged_continue");
    case L::Swift: return swift_node(node, text, k);
  }
  return std::nullopt;
}

}  // namespace languages

namespace extract {

void walk(TSNode node, std::string_view text, std::string_view ext,
          const std::vector<functions::model::FunctionDef>& functions, std::vector<ErrorHandlingSite>& out) {
  if (!semantic_language::from_ext(ext)) return;
  // The node kinds any rule looks at; others are passed over without reading their text.
  static const syntax_node::KindSet candidates{
      {"try_expression", true},   {"call_expression", true},       {"macro_invocation", true},
      {"except_clause", true},    {"except_group_clause", true},   {"catch_clause", true},
      {"catch_block", true},      {"if_statement", true},          {"return_statement", true},
      {"assignment_statement", true}, {"short_var_declaration", true}};
  tree_walk::preorder(node, [&](TSNode n) {
    // A kind left out of `candidates` never reaches detect_node, so a rule for a new node kind
    // needs its entry there too.
    if (!syntax_node::in(candidates, n)) return tree_walk::Step::Descend;
    if (auto d = languages::detect_node(n, text, ext)) {
      ErrorHandlingSite site{d->first, d->second, std::nullopt, syntax_node::start_line(n), syntax_node::end_line(n),
                             ts_node_start_byte(n), ts_node_end_byte(n)};
      // The first function in list order whose lines enclose the site gives the name, so with
      // nested functions the order of `functions` decides. Outside all of them function_name stays
      // empty.
      for (const auto& f : functions) {
        if (f.start_line <= site.start_line && f.end_line >= site.end_line) {
          site.function_name = f.name;
          break;
        }
      }
      out.push_back(std::move(site));
    }
    // Goes on below a match, since one site can hold others, such as a try inside a catch block.
    return tree_walk::Step::Descend;
  });
}

std::vector<ErrorHandlingSite> extract_error_handling(std::string_view path, std::string_view text) {
  return facts::Facts::extract_shared(path, text)->error_handling;
}

}  // namespace extract

}  // namespace tarnwick::error_handling
