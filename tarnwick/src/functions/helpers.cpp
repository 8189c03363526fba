/*
 * Reads names, parameters, return types and body measures out of syntax nodes for the function
 * builders. Most languages are read child by child from the parameter nodes, while C and C++
 * parameters are cut from the declarator's text by a small bracket-aware scan that the extractor
 * and the counter share. Text that is missing or unreadable becomes an empty optional, so a
 * parameter can be recorded without a name or type. Nothing is kept between calls; the strings in
 * the results are copies, independent of the source buffer.
 */
#include "tarnwick/src/functions/helpers.hpp"

#include <algorithm>
#include <array>

#include "base/src/unicode.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::functions::helpers {

namespace {

using model::ParameterKind;
using syntax_node::checked_text;
using syntax_node::field;
using syntax_node::is;
using syntax_node::kind;

bool is_ident_char(char32_t c) { return c == U'_' || base::unicode::is_alphabetic(c) || base::unicode::is_numeric(c); }

// True for an empty string as well, so a caller that needs a real name has to test for emptiness
// first, as parse_cpp_param_segment does.
bool all_ident_chars(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    // decode_utf8 moves pos past the character it reads, which is what advances the loop.
    if (!is_ident_char(base::unicode::decode_utf8(s, pos))) return false;
  }
  return true;
}

std::optional<std::string> opt_text(TSNode node, std::string_view source) {
  if (ts_node_is_null(node)) return std::nullopt;
  auto t = checked_text(node, source);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::optional<std::string> opt_field_text(TSNode node, std::string_view source, std::string_view name) {
  return opt_text(field(node, name), source);
}

std::string_view strip_leading(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

bool is_script_ext(std::string_view ext) {
  return ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx" || ext == "mjs";
}

// Splits at Unicode white space into non-empty pieces.
std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  std::size_t start = 0;
  while (pos < s.size()) {
    // Remembers where the character begins, since decoding moves pos behind it. A piece therefore
    // ends before the white space and the next starts after it: "int  x" gives "int" and "x", and
    // the second space yields no empty piece.
    const std::size_t at = pos;
    if (base::unicode::is_white_space(base::unicode::decode_utf8(s, pos))) {
      if (at > start) out.push_back(s.substr(start, at - start));
      start = pos;
    }
  }
  if (s.size() > start) out.push_back(s.substr(start));
  return out;
}

// The declarator scan shared by the C/C++ extractor and counter: calls `segment` for
// every finished segment (untrimmed) and returns the pending one when the text ends
// before the closing parenthesis.
template <class Segment>
std::optional<std::string> scan_cpp_parameters(std::string_view text, Segment&& segment) {
  // The scan starts behind the first parenthesis, so the function name and whatever else precedes
  // it are skipped. Text without one has no segments and nothing pending.
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  // One counter serves all bracket kinds. In "f(int a, map<int, int> m)" the comma inside the
  // angle brackets is met at depth 1 and kept, so the segments are "int a" and " map<int, int> m".
  std::size_t depth = 0;
  std::string current;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '(':
      case '<':
      case '[':
      case '{':
        ++depth;
        current += c;
        break;
      case '>':
      case ']':
      case '}':
        current += c;
        // A closing bracket without an opening one must not wrap the unsigned depth, which would
        // make every later comma look nested.
        if (depth > 0) --depth;
        break;
      case ')':
        // At depth 0 this parenthesis closes the parameter list. The last segment is handed over
        // even when empty, and the scan stops, so trailing qualifiers are not read.
        if (depth == 0) {
          segment(std::string_view(current));
          return std::nullopt;
        }
        current += c;
        --depth;
        break;
      case ',':
        if (depth == 0) {
          segment(std::string_view(current));
          current.clear();
        } else {
          current += c;
        }
        break;
      default: current += c;
    }
  }
  return current;
}

// Makes "f()" and "f(void)" both yield no parameters.
bool counts_as_segment(std::string_view segment) {
  const std::string_view t = base::unicode::trim_view(segment);
  return !t.empty() && t != "void";
}

}  // namespace

std::string text_for(TSNode node, std::string_view source) { return std::string(syntax_node::text(node, source)); }

std::optional<std::string> child_text(TSNode node, std::string_view source, std::string_view name) {
  auto t = syntax_node::field_text(node, source, name);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::optional<std::string> first_identifier(TSNode node, std::string_view source) {
  return syntax_node::first_identifier_of(node, source, {"field_identifier", "type_identifier", "identifier"});
}

namespace {

// Builds the name from the inside out: the recursion follows the "name" fields down to the
// operator_cast, and each level puts its scope in front on the way back. A::B::operator bool gets
// "B::" first and "A::" after that.
std::optional<std::string> conversion_operator_name(TSNode node, std::string_view source) {
  if (syntax_node::is(node, "operator_cast")) {
    auto type = syntax_node::field_text(node, source, "type");
    if (!type) return std::nullopt;
    return "operator " + std::string(base::unicode::trim_view(*type));
  }
  if (!syntax_node::is(node, "qualified_identifier")) return std::nullopt;
  const TSNode name = field(node, "name");
  if (ts_node_is_null(name)) return std::nullopt;
  auto inner = conversion_operator_name(name, source);
  // An ordinary qualified name such as R::run ends here with no result, and the caller's own
  // search takes its text.
  if (!inner) return std::nullopt;
  const TSNode scope = field(node, "scope");
  if (ts_node_is_null(scope)) return inner;
  return std::string(base::unicode::trim_view(syntax_node::text(scope, source))) + "::" + *inner;
}

}  // namespace

std::optional<std::string> function_name_from_declarator(TSNode root, std::string_view source) {
  // The order of the search: the node itself, its declarator's subtree, its name
  // field, then its other children. A stack of tasks keeps deep declarators off the
  // call stack.
  enum class Task { Search, Name, Children };
  std::vector<std::pair<Task, TSNode>> tasks{{Task::Search, root}};
  while (!tasks.empty()) {
    const auto [task, node] = tasks.back();
    tasks.pop_back();
    switch (task) {
      case Task::Search: {
        // A C++ conversion operator has no name node: "operator bool" after its type,
        // "R::operator bool" defined outside its class.
        if (auto cast = conversion_operator_name(node, source)) return cast;
        if (syntax_node::is_any(node, {"identifier", "operator_name", "destructor_name", "field_identifier",
                                       "qualified_identifier"})) {
          const std::string_view t = base::unicode::trim_view(syntax_node::text(node, source));
          // A qualified identifier is returned whole, such as "R::run". A node with blank text
          // gives no name, and the search goes on below it.
          if (!t.empty()) return std::string(t);
        }
        // The stack is last in, first out, so the tasks go on in reverse: the declarator pushed
        // last is searched with its whole subtree before the name field, and the other children
        // come at the end.
        tasks.push_back({Task::Children, node});
        tasks.push_back({Task::Name, node});
        const TSNode decl = field(node, "declarator");
        if (!ts_node_is_null(decl)) tasks.push_back({Task::Search, decl});
        break;
      }
      case Task::Name:
        if (auto name = child_text(node, source, "name")) return name;
        break;
      case Task::Children: {
        // The declarator was searched already and gives the same answer again.
        const TSNode decl = field(node, "declarator");
        std::vector<TSNode> kids;
        syntax_node::for_each_child(node, [&](TSNode child, const char*) {
          if (ts_node_is_null(decl) || !syntax_node::same(child, decl)) kids.push_back(child);
          return true;
        });
        // Pushed from the back so that the first child is on top and gets searched first, in
        // source order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) tasks.push_back({Task::Search, *it});
        break;
      }
    }
  }
  return std::nullopt;
}

// Looks at the node's own text first and then climbs at most four ancestors, taking either an
// export statement or text that begins with the keyword. Extensions outside is_script_ext are
// reported as not exported.
bool node_is_exported(TSNode node, std::string_view source, std::string_view ext, tree_walk::Ancestors ancestors) {
  if (!is_script_ext(ext)) return false;
  auto exported_text = [&](TSNode n) {
    // The trailing space is part of the test, so a name such as "exported" does not match.
    return base::unicode::trim_start_view(syntax_node::text(n, source)).starts_with("export ");
  };
  if (exported_text(node)) return true;
  for (std::size_t up = 1; up <= 4 && up <= ancestors.count; ++up) {
    const TSNode a = ancestors.at(up);
    if (is(a, "export_statement")) return true;
    // The file's own text starts with "export " whenever its first statement is exported.
    if (!is(a, "program") && exported_text(a)) return true;
  }
  return false;
}

// A run of identifier characters is one token, and each other character that is not white space is
// a token by itself. "x += 10;" counts 5: x, +, =, 10 and the semicolon.
std::uint64_t count_body_tokens(std::string_view body) {
  std::uint64_t n = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < body.size()) {
    const char32_t c = base::unicode::decode_utf8(body, pos);
    if (is_ident_char(c)) {
      if (!in_word) ++n;
      in_word = true;
    } else {
      in_word = false;
      if (!base::unicode::is_white_space(c)) ++n;
    }
  }
  return n;
}

// Appends the names in walk order, with repeats. For "self.a.b" the outer expression has "self.a"
// as its value and is passed over, while the inner one adds "a".
void collect_field_accesses(TSNode node, std::string_view source, std::vector<std::string>& out) {
  tree_walk::preorder(node, [&](TSNode n) {
    if (is(n, "field_expression")) {
      const TSNode value = field(n, "value");
      if (!ts_node_is_null(value) && (is(value, "self") || syntax_node::text(value, source) == "self")) {
        const std::string_view name = syntax_node::text(field(n, "field"), source);
        if (!ts_node_is_null(field(n, "field")) && !name.empty()) out.emplace_back(name);
      }
    }
    return tree_walk::Step::Descend;
  });
}

std::vector<std::string> extract_self_field_accesses(TSNode body, std::string_view source) {
  std::vector<std::string> out;
  collect_field_accesses(body, source, out);
  // unique drops only neighbouring repeats, so the sort has to come first; it also makes the
  // result independent of the order in the body.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Expects text wrapped in one pair of brackets and drops its first and last character unchecked.
// "(A, B)" has such a comma; "(Map<A, B>)" has none, because its comma lies at depth 1.
bool has_top_level_comma(std::string_view text) {
  if (text.size() <= 2) return false;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::size_t depth = 0;
  for (char c : inner) {
    if (c == '(' || c == '<' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '>' || c == ']') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      return true;
    }
  }
  return false;
}

// Takes trimmed text and tests from special to general, so the order decides the category:
// "String?" is Optional although "String" alone is Primitive. No category means that nothing is
// returned.
std::optional<ReturnCategory> classify_return_type(std::string_view t) {
  static constexpr std::array<std::string_view, 5> nothing = {"()", "void", "Void", "never", "Never"};
  static constexpr std::array<std::string_view, 42> primitives = {
      "i8",     "u8",     "i16",    "i32",     "i64",     "u16",    "u32",    "u64",    "f32",
      "f64",    "int",    "str",    "any",     "i128",    "u128",   "int8",   "uint",   "long",
      "char",   "byte",   "rune",   "isize",   "usize",   "int16",  "int32",  "int64",  "uint8",
      "float",  "short",  "uint16", "uint32",  "uint64",  "double", "string", "String", "number",
      "bigint", "symbol", "object", "float32", "float64", "unknown"};
  if (std::find(nothing.begin(), nothing.end(), t) != nothing.end()) return std::nullopt;
  if (t == "bool" || t == "Bool" || t == "boolean") return ReturnCategory::Bool;
  if (t.starts_with("Option<") || t.starts_with("Optional<")) return ReturnCategory::Optional;
  if (t.ends_with('?')) return ReturnCategory::Optional;
  if (t.starts_with("Result<") || t == "throws") return ReturnCategory::Fallible;
  if (t.starts_with('(') && t.ends_with(')') && has_top_level_comma(t)) {
    const std::string_view inner = t.substr(1, t.size() - 2);
    // The last element decides: "(int, error)" is Fallible and "(int, string)" is a Tuple.
    const std::size_t comma = inner.rfind(',');
    const std::string_view last = base::unicode::trim_view(inner.substr(comma + 1));
    return last == "error" ? ReturnCategory::Fallible : ReturnCategory::Tuple;
  }
  if (std::find(primitives.begin(), primitives.end(), t) != primitives.end()) return ReturnCategory::Primitive;
  // Plain names reach this point, such as "Foo". Any other character, as in "Vec<u8>" or "a::B",
  // leads to Complex.
  if (all_ident_chars(t)) return ReturnCategory::Named;
  return ReturnCategory::Complex;
}

std::optional<ReturnType> make_return_type(std::string_view text) {
  const std::string_view t = base::unicode::trim_view(text);
  // Keeps empty text from the classifier, which would call it Named. Types such as "void" also end
  // as no return type, through the missing category.
  if (t.empty()) return std::nullopt;
  const auto category = classify_return_type(t);
  if (!category) return std::nullopt;
  return ReturnType{std::string(t), *category};
}

std::vector<ParameterDef> extract_rust_parameters(TSNode parameters, std::string_view source) {
  std::vector<ParameterDef> out;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    const std::string_view k = kind(child);
    if (k == "parameter") {
      out.push_back({opt_field_text(child, source, "pattern"), opt_field_text(child, source, "type"),
                     ParameterKind::Positional});
    } else if (k == "self_parameter") {
      // The receiver gets the fixed name "self" and no type, whichever way it is borrowed.
      out.push_back({std::string("self"), std::nullopt, ParameterKind::Receiver});
    } else if (k == "variadic_parameter") {
      out.push_back({std::nullopt, std::nullopt, ParameterKind::Variadic});
    }
    return true;
  });
  return out;
}

// The receiver counts too: &self with one further parameter gives 2.
std::uint64_t count_rust_parameters(TSNode parameters) {
  return syntax_node::count_direct_children(parameters, {"self_parameter", "parameter"});
}

std::vector<ParameterDef> extract_python_parameters_typed(TSNode parameters, std::string_view source) {
  std::vector<ParameterDef> out;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    const std::string_view k = kind(child);
    if (k == "identifier") {
      out.push_back({opt_text(child, source), std::nullopt, ParameterKind::Positional});
    } else if (k == "typed_parameter") {
      // The name is read from an identifier child, unlike the type, which has a field. If there is
      // no such child, the parameter is still recorded, without a name.
      out.push_back({opt_text(syntax_node::first_named_child_of_kind(child, "identifier"), source),
                     opt_field_text(child, source, "type"), ParameterKind::Positional});
    } else if (k == "default_parameter") {
      out.push_back({opt_field_text(child, source, "name"), std::nullopt, ParameterKind::Defaulted});
    } else if (k == "typed_default_parameter") {
      out.push_back(
          {opt_field_text(child, source, "name"), opt_field_text(child, source, "type"), ParameterKind::Defaulted});
    } else if (k == "list_splat_pattern" || k == "dictionary_splat_pattern") {
      std::optional<std::string> name;
      if (auto t = checked_text(child, source)) {
        // Removes one or two stars alike: "*args" becomes "args" and "**kw" becomes "kw". A bare
        // star leaves no name.
        const std::string_view rest = strip_leading(*t, '*');
        if (!rest.empty()) name = std::string(rest);
      }
      out.push_back({std::move(name), std::nullopt, ParameterKind::Variadic});
    }
    return true;
  });
  return out;
}

std::uint64_t count_python_parameters(TSNode parameters) {
  const std::uint64_t listed = syntax_node::count_direct_children(
      parameters, {"identifier", "tuple_pattern", "typed_parameter", "default_parameter", "typed_default_parameter",
                   "list_splat_pattern", "dictionary_splat_pattern"});
  const std::uint64_t separators =
      syntax_node::count_direct_children(parameters, {"keyword_separator", "positional_separator"});
  // The counts are unsigned, so the comparison keeps the result at 0 where the subtraction would
  // wrap.
  return listed > separators ? listed - separators : 0;
}

std::vector<ParameterDef> extract_typescript_parameters(TSNode parameters, std::string_view source) {
  std::vector<ParameterDef> out;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    // Skips punctuation and comments. count_generic_parameters applies the same test, so its count
    // equals the number of records made here; change both together.
    if (!ts_node_is_named(child) || syntax_node::is_any(child, {"comment", "(", ")", ","})) return true;
    const TSNode pattern = field(child, "pattern");
    const bool child_rest = is(child, "rest_pattern");
    const bool has_pattern = !ts_node_is_null(pattern);
    ParameterDef p;
    bool rest = false;
    // A rest node without a pattern field is recorded as variadic without a name, and a plain node
    // without one as a nameless parameter. The later branches can therefore rely on a pattern
    // being there.
    if (child_rest && !has_pattern) {
      rest = true;
    } else if (!child_rest && !has_pattern) {
      rest = false;
    } else if (!child_rest && !is(pattern, "rest_pattern")) {
      p.name = opt_text(pattern, source);
    } else {
      rest = true;
      std::optional<std::string> name;
      if (is(pattern, "rest_pattern")) {
        syntax_node::for_each_child(pattern, [&](TSNode inner, const char*) {
          if (ts_node_is_named(inner) && syntax_node::is_any(inner, {"identifier", "shorthand_property_identifier_pattern"})) {
            name = opt_text(inner, source);
            // Stops at the first identifier inside the rest pattern.
            return false;
          }
          return true;
        });
      }
      if (!name) {
        // With no identifier directly inside, the pattern text serves as the name without its
        // leading dots: "...[a, b]" becomes "[a, b]".
        if (auto t = checked_text(pattern, source)) name = std::string(strip_leading(*t, '.'));
      }
      p.name = std::move(name);
    }
    if (auto type = syntax_node::field_text(child, source, "type")) {
      // The field text can carry its colon, so ": string" is stored as "string"; an annotation
      // with nothing behind the colon leaves the type unset.
      const std::string_view t = base::unicode::trim_view(strip_leading(*type, ':'));
      if (!t.empty()) p.type_text = std::string(t);
    }
    if (rest) {
      p.kind = ParameterKind::Variadic;
    } else {
      // A value field is the default; a rest parameter is variadic regardless of it.
      p.kind = ts_node_is_null(field(child, "value")) ? ParameterKind::Positional : ParameterKind::Defaulted;
    }
    out.push_back(std::move(p));
    return true;
  });
  return out;
}

std::uint64_t count_generic_parameters(TSNode parameters) {
  std::uint64_t n = 0;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    if (ts_node_is_named(child) && !syntax_node::is_any(child, {"comment", "(", ")", ","})) ++n;
    return true;
  });
  return n;
}

// Default values are siblings of the parameters, not their children. The first pass therefore
// lists both in source order, and the second pairs each parameter with the entry right behind it.
std::vector<ParameterDef> extract_swift_parameters(TSNode declaration, std::string_view source) {
  struct Position {
    TSNode node;
    bool parameter;  // else a default value
  };
  std::vector<Position> positions;
  syntax_node::for_each_child(declaration, [&](TSNode child, const char* field_name) {
    if (!field_name && is(child, "parameter")) {
      positions.push_back({child, true});
    } else if (field_name && std::string_view(field_name) == "default_value") {
      positions.push_back({child, false});
    }
    return true;
  });
  std::vector<ParameterDef> out;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!positions[i].parameter) continue;
    ParameterDef p;
    bool have_name = false;
    bool have_type = false;
    syntax_node::for_each_child(positions[i].node, [&](TSNode child, const char* field_name) {
      // Name and type both arrive under the field "name" and are told apart by node kind: a
      // simple_identifier is the name, anything else the type. The first of each kind wins.
      if (!field_name || std::string_view(field_name) != "name") return true;
      if (is(child, "simple_identifier")) {
        if (!have_name) p.name = opt_text(child, source);
        have_name = true;
      } else {
        if (!have_type) p.type_text = opt_text(child, source);
        have_type = true;
      }
      return true;
    });
    // For "a: Int = 1, b: Int" the list is parameter, default, parameter: a is followed by a
    // default and is Defaulted, b is last and Positional.
    const bool defaulted = i + 1 < positions.size() && !positions[i + 1].parameter;
    p.kind = defaulted ? ParameterKind::Defaulted : ParameterKind::Positional;
    out.push_back(std::move(p));
  }
  return out;
}

// One declaration can hold several names that share a type: "a, b int" gives two records, each
// with type "int". A declaration without names gives one nameless record.
std::vector<ParameterDef> extract_go_parameters(TSNode parameters, std::string_view source) {
  std::vector<ParameterDef> out;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    if (is(child, "parameter_declaration")) {
      const auto type = opt_field_text(child, source, "type");
      bool any = false;
      syntax_node::for_each_child(child, [&](TSNode inner, const char*) {
        if (is(inner, "identifier")) {
          // Set before the text is read, so an identifier whose text cannot be read does not bring
          // in the nameless record as well.
          any = true;
          if (auto name = opt_text(inner, source)) out.push_back({std::move(name), type, ParameterKind::Positional});
        }
        return true;
      });
      if (!any) out.push_back({std::nullopt, type, ParameterKind::Positional});
    } else if (is(child, "variadic_parameter_declaration")) {
      out.push_back({opt_text(syntax_node::first_child_of_kind(child, "identifier"), source),
                     opt_field_text(child, source, "type"), ParameterKind::Variadic});
    }
    return true;
  });
  return out;
}

std::uint64_t count_go_parameters(TSNode parameters) {
  std::uint64_t n = 0;
  syntax_node::for_each_child(parameters, [&](TSNode child, const char*) {
    if (is(child, "parameter_declaration")) {
      const std::uint64_t idents = syntax_node::count_direct_children(child, {"identifier"});
      // "a, b int" adds 2; a lone type adds 1, matching the nameless record of
      // extract_go_parameters.
      n += idents == 0 ? 1 : idents;
    }
    return true;
  });
  return n;
}

// Splits one declaration into type and name by taking the last piece as the name when it looks
// like one. "const char* s = x" is cut at the equals sign, then gives type "const char*", name "s"
// and Defaulted.
ParameterDef parse_cpp_param_segment(std::string_view segment) {
  std::string_view t = base::unicode::trim_view(segment);
  if (t == "...") return {std::nullopt, std::nullopt, ParameterKind::Variadic};
  ParameterKind k = ParameterKind::Positional;
  if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
    // The default's text is dropped; just the kind records that there was one. Cutting it first
    // keeps the default from being taken for the name.
    t = base::unicode::trim_view(t.substr(0, eq));
    k = ParameterKind::Defaulted;
  }
  auto whole = [&]() -> std::optional<std::string> {
    if (t.empty()) return std::nullopt;
    return std::string(t);
  };
  const std::vector<std::string_view> pieces = split_white(t);
  // A single piece such as "int" or "Foo" is a type without a name.
  if (pieces.size() < 2) return {std::nullopt, whole(), k};
  const std::string_view last = pieces.back();
  const std::string_view candidate = strip_leading(strip_leading(last, '*'), '&');
  static constexpr std::array<std::string_view, 14> keywords = {
      "int",    "char",   "bool",    "void",    "long",  "auto",  "NULL",
      "float",  "short",  "const",   "double",  "signed", "nullptr", "unsigned"};
  // A last piece that is a type word, as in "unsigned int", or not a plain identifier, as in "int
  // a[3]", cannot be the name. The whole text then becomes the type.
  if (candidate.empty() || !all_ident_chars(candidate) ||
      std::find(keywords.begin(), keywords.end(), candidate) != keywords.end()) {
    return {std::nullopt, whole(), k};
  }
  // The last piece ends the trimmed text, so its last occurrence is where it starts.
  const std::string_view type = base::unicode::trim_view(t.substr(0, t.rfind(last)));
  return {std::string(candidate), type.empty() ? std::nullopt : std::optional<std::string>(std::string(type)), k};
}

std::vector<ParameterDef> cpp_parameters_of_text(std::string_view text) {
  std::vector<ParameterDef> out;
  // The returned pending segment is left unused: parameters are built from finished segments
  // alone.
  scan_cpp_parameters(text, [&](std::string_view segment) {
    if (counts_as_segment(segment)) out.push_back(parse_cpp_param_segment(segment));
  });
  return out;
}

std::uint64_t count_cpp_parameters_of_text(std::string_view text) {
  std::uint64_t n = 0;
  const auto pending = scan_cpp_parameters(text, [&](std::string_view segment) {
    if (counts_as_segment(segment)) ++n;
  });
  // When the text breaks off before the closing parenthesis, the unfinished segment is counted:
  // "f(int a, int b" gives 2, while cpp_parameters_of_text returns one record for it.
  if (pending && counts_as_segment(*pending)) ++n;
  return n;
}

std::vector<ParameterDef> extract_cpp_parameters_typed(TSNode declarator, std::string_view source) {
  // Passes the whole declarator, name included; the scan finds the list by its first parenthesis.
  return cpp_parameters_of_text(syntax_node::text(declarator, source));
}

std::uint64_t count_cpp_parameters(TSNode declarator, std::string_view source) {
  return count_cpp_parameters_of_text(syntax_node::text(declarator, source));
}

}  // namespace tarnwick::functions::helpers
