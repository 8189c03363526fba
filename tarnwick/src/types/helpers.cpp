/*
 * Turns pieces of source text and syntax nodes into the names, spans, fields and wire names that
 * type records hold. The serde readers find a key in an attribute's text and take the quoted value
 * assigned to it; the Rust field reader uses them first and falls back on the container's rename
 * rule. Go tags are read from their text alone. Nothing here keeps state between calls, and a
 * value that cannot be read comes back as an empty optional, not as an error.
 */
#include "tarnwick/src/types/helpers.hpp"

#include "base/src/unicode.hpp"
#include "tarnwick/src/name_anchor.hpp"
#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::types {

std::string_view model::kind_word(TypeKind kind) {
  switch (kind) {
    case TypeKind::Struct: return "struct";
    case TypeKind::Class: return "class";
    case TypeKind::Enum: return "enum";
    case TypeKind::Interface: return "interface";
    case TypeKind::Trait: return "trait";
    case TypeKind::Protocol: return "protocol";
    case TypeKind::TypeAlias: return "type";
  }
  return "type";
}

model::TypeSpan model::TypeSpan::from_node(TSNode node) {
  const auto anchor = name_anchor::name_anchor(node);
  return TypeSpan{ts_node_start_byte(node), ts_node_end_byte(node), syntax_node::start_line(node),
                  syntax_node::end_line(node), anchor.line, anchor.column};
}

namespace helpers {

namespace {

std::string_view skip_white(std::string_view s) { return base::unicode::trim_start_view(s); }

// The quoted value after `= "` following the occurrence at `at` of a key of `key_size` bytes.
std::optional<std::string> assigned_value(std::string_view text, std::size_t after) {
  std::string_view rest = skip_white(text.substr(after));
  // Only a direct assignment counts. In `rename_all(serialize = "camelCase")` the key is followed
  // by a parenthesis, so this occurrence gives nothing and the caller tries the next one.
  if (!rest.starts_with('=')) return std::nullopt;
  return extract_quoted_str(skip_white(rest.substr(1)));
}

std::string upper(std::string_view s) { return base::unicode::to_upper(s); }

// camelCase and PascalCase: underscores removed, the character after a run of them upper-cased.
std::string camel(std::string_view name, bool pascal) {
  // `user_id` becomes `userId`, or `UserId` when pascal is set. A leading underscore also sets the
  // flag, so `_id` becomes `Id` under either rule.
  std::string out;
  bool capitalise = pascal;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t at = pos;
    const char32_t c = base::unicode::decode_utf8(name, pos);
    if (c == U'_') {
      capitalise = true;
      continue;
    }
    // decode_utf8 has moved pos past the character, so this slice holds all its bytes and a
    // multi-byte letter is copied or upper-cased whole.
    const std::string_view ch = name.substr(at, pos - at);
    if (capitalise) {
      out += upper(ch);
    } else {
      out += ch;
    }
    capitalise = false;
  }
  return out;
}

std::string replace_underscores(std::string s) {
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

}  // namespace

std::uint64_t methods_of(const MethodCounts& counts, const std::string& name) {
  const auto it = counts.find(name);
  return it == counts.end() ? 0 : it->second;
}

std::optional<std::string> child_text(TSNode node, std::string_view text, std::string_view field) {
  auto t = syntax_node::field_text(node, text, field);
  if (!t) return std::nullopt;
  return std::string(*t);
}

std::string text_for(TSNode node, std::string_view text) { return std::string(syntax_node::text(node, text)); }

std::optional<std::string> first_identifier(TSNode node, std::string_view text) {
  return syntax_node::first_identifier_of(node, text,
                                          {"identifier", "type_identifier", "field_identifier", "property_identifier"});
}

std::optional<std::string> extract_quoted_str(std::string_view text) {
  if (!text.starts_with('"')) return std::nullopt;
  // The first quote after the opening one ends the value, and a backslash before it makes no
  // difference. Text after it is ignored: `"id", default` gives `id`.
  const std::size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(1, close - 1));
}

std::optional<std::string> serde_rename_all(std::string_view attribute) {
  if (attribute.find("serde") == std::string_view::npos) return std::nullopt;
  constexpr std::string_view key = "rename_all";
  // An occurrence without an assigned value does not end the search; it goes on one byte further.
  for (std::size_t at = attribute.find(key); at != std::string_view::npos; at = attribute.find(key, at + 1)) {
    if (auto v = assigned_value(attribute, at + key.size())) return v;
  }
  return std::nullopt;
}

std::optional<std::string> serde_rename(std::string_view attribute) {
  if (attribute.find("serde") == std::string_view::npos) return std::nullopt;
  constexpr std::string_view key = "rename";
  for (std::size_t at = attribute.find(key); at != std::string_view::npos; at = attribute.find(key, at + 1)) {
    // The shorter key also matches inside `rename_all`, which is a rule for the container. With
    // `rename_all = "camelCase", rename = "id"` the first hit is passed over and the second gives
    // `id`.
    if (attribute.substr(at + key.size()).starts_with("_all")) continue;
    if (auto v = assigned_value(attribute, at + key.size())) return v;
  }
  return std::nullopt;
}

// The rules take the name to be in snake_case, as Rust fields usually are. `user_id` gives
// `USER_ID`, `userId`, `UserId`, `user-id` or `USER-ID`; an empty result tells the caller that no
// wire name differs from the field's own.
std::optional<std::string> apply_rename_rule(std::string_view rule, std::string_view name) {
  if (rule == "UPPERCASE" || rule == "SCREAMING_SNAKE_CASE") return upper(name);
  if (rule == "camelCase") return camel(name, false);
  if (rule == "PascalCase" || rule == "UpperCamelCase") return camel(name, true);
  if (rule == "kebab-case") return replace_underscores(std::string(name));
  if (rule == "SCREAMING-KEBAB-CASE") return replace_underscores(upper(name));
  return std::nullopt;  // lowercase, snake_case and unknown rules
}

std::vector<FieldDef> extract_rust_struct_fields(TSNode node, std::string_view text,
                                                 const std::optional<std::string>& rename_rule) {
  // Named and positional fields sit in different list nodes and are read in separate ways. A body
  // that is neither kind leaves the list empty.
  std::vector<FieldDef> out;
  const TSNode body = syntax_node::field(node, "body");
  if (syntax_node::is(body, "field_declaration_list")) {
    std::vector<std::string_view> pending;
    syntax_node::for_each_child(body, [&](TSNode child, const char*) {
      if (!ts_node_is_named(child)) return true;
      if (syntax_node::is(child, "attribute_item")) {
        // Attributes are siblings that stand before their field, so they are held back until the
        // field_declaration arrives. Unnamed tokens such as commas return earlier and leave the
        // held ones alone.
        pending.push_back(syntax_node::text(child, text));
        return true;
      }
      if (syntax_node::is(child, "field_declaration")) {
        FieldDef f;
        f.visibility = visibility::from_rust_visibility(syntax_node::text(child, text));
        f.name = child_text(child, text, "name");
        f.type_text = child_text(child, text, "type");
        for (std::string_view attr : pending) {
          // The assignment inside the condition is intended: the first attribute that yields a
          // rename sets wire_name and ends the loop.
          if ((f.wire_name = serde_rename(attr))) break;
        }
        out.push_back(std::move(f));
      }
      // Anything else between an attribute and its field cuts the attribute off.
      pending.clear();
      return true;
    });
  } else if (syntax_node::is(body, "ordered_field_declaration_list")) {
    // The visibility written before the next positional field; private without one.
    visibility::Visibility pending = visibility::Visibility::Private;
    syntax_node::for_each_child(body, [&](TSNode child, const char*) {
      if (syntax_node::is_any(child, {"(", ")", ",", ";", "attribute_item"})) return true;
      if (syntax_node::is(child, "visibility_modifier")) {
        pending = visibility::from_rust_visibility(std::string(syntax_node::text(child, text)) + " ");
        return true;
      }
      if (!ts_node_is_named(child)) return true;
      // A positional field has only a type and a visibility. Having no name, it is also passed
      // over by the rename rule below.
      out.push_back(FieldDef{std::nullopt, text_for(child, text), std::nullopt, pending});
      // The modifier applies to one field only. In `(pub u8, u16)` the first field takes the
      // visibility of `pub` and the second is private again.
      pending = visibility::Visibility::Private;
      return true;
    });
  }
  if (rename_rule) {
    for (auto& f : out) {
      // A rename on the field itself takes precedence, so the container's rule fills in only the
      // wire names still unset.
      if (f.name && !f.wire_name) f.wire_name = apply_rename_rule(*rename_rule, *f.name);
    }
  }
  return out;
}

std::optional<std::string> go_json_tag_wire_name(std::string_view tag) {
  std::string_view t = base::unicode::trim_view(tag);
  while (!t.empty() && t.front() == '`') t.remove_prefix(1);
  while (!t.empty() && t.back() == '`') t.remove_suffix(1);
  constexpr std::string_view key = "json:\"";
  const std::size_t at = t.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = t.substr(at + key.size());
  const std::size_t close = rest.find('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view value = rest.substr(0, close);
  // Options follow the name after a comma: `json:"user_id,omitempty"` gives `user_id`, while
  // `json:",omitempty"` leaves an empty value and so no wire name.
  if (const std::size_t comma = value.find(','); comma != std::string_view::npos) value = value.substr(0, comma);
  value = base::unicode::trim_view(value);
  if (value.empty() || value == "-") return std::nullopt;
  return std::string(value);
}

}  // namespace helpers

}  // namespace tarnwick::types
