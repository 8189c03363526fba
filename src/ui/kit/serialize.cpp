/*
 * Turns a node tree into HTML and wraps that HTML in the script call that delivers it. write_node
 * walks the tree depth first, appending to one output string and filling the handler table in the
 * same pass, so ids and markup agree. Attributes other than "class" must pass
 * attribute_name_allowed and url_allowed, and values go through append_escaped. The table keeps
 * pointers into the tree, so the tree must outlive it with its handlers left in place.
 * apply_script quotes the finished HTML a second time, for script, through script_string.
 */
#include "src/ui/kit/serialize.hpp"

#include <array>
#include <charconv>

#include "base/src/json/writer.hpp"
#include "base/src/unicode.hpp"

namespace olvet::ui {

namespace {

constexpr std::array<std::string_view, 16> kEvents = {
    "click", "dblclick", "mousedown", "mouseup", "mouseenter", "mouseleave", "input",  "change",
    "keydown", "keyup", "focusin", "focusout", "submit", "contextmenu", "wheel", "scroll"};

constexpr std::array<std::string_view, 13> kVoid = {"area", "base", "br", "col", "embed", "hr", "img",
                                                    "input", "link", "meta", "source", "track", "wbr"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) { return base::unicode::ascii_iequals(a, b); }

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The match is exact, so a tag counts as void only when spelled in lower case.
bool is_void(std::string_view tag) {
  for (std::string_view v : kVoid) {
    if (v == tag) return true;
  }
  return false;
}

enum class UrlKind { None, Link, Source };

UrlKind url_kind(std::string_view attribute) {
  // Most names are none of these: their first letter tells at once.
  if (attribute.empty()) return UrlKind::None;
  // A shortcut that must stay in step with the two lists below: a name added there whose first
  // letter is missing here would return None, and its URL would go unchecked.
  switch (lower(attribute[0])) {
    case 'h': case 'x': case 'a': case 'f': case 'c': case 's': case 'p': break;
    default: return UrlKind::None;
  }
  for (std::string_view a : {"href", "xlink:href", "action", "formaction", "cite"}) {
    if (iequals(attribute, a)) return UrlKind::Link;
  }
  for (std::string_view a : {"src", "poster"}) {
    if (iequals(attribute, a)) return UrlKind::Source;
  }
  return UrlKind::None;
}

void append_number(std::string& out, std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so the conversion always fits and its error code needs
  // no look.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// The name goes out unescaped, so callers pass fixed names or ones that were checked; the value
// alone is escaped.
void append_attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_escaped(out, value);
  out += '"';
}

void write_node(std::string& out, Node& n, HandlerTable& table) {
  switch (n.kind) {
    case Node::Kind::Text:
      append_escaped(out, n.text);
      return;
    case Node::Kind::Raw:
      // Raw text is copied as it stands, without the escaping that Text gets.
      out += n.text;
      return;
    case Node::Kind::Fragment:
      for (Node& c : n.children) write_node(out, c, table);
      return;
    case Node::Kind::Element:
      break;
  }
  out += '<';
  out += n.tag;
  // A refused attribute is dropped whole, while its element and the other attributes are still
  // written.
  for (const auto& [name, value] : n.attrs) {
    // "class", from `cls`, is the common name and always allowed.
    if (name != "class" && (!attribute_name_allowed(name) || !url_allowed(name, value))) continue;
    append_attr(out, name, value);
  }
  if (!n.key_text.empty()) append_attr(out, "data-key", n.key_text);
  std::string stops;
  std::string prevents;
  for (Handler& h : n.handlers) {
    // The event name becomes part of an attribute name, where escaping cannot help, so it must
    // come from the fixed list.
    if (!known_event(h.event)) continue;
    if (h.fn) {
      // The size before the push is the index the handler lands on: with an empty table the first
      // two handlers get 0 and 1. A table that already has entries is continued, not cleared.
      h.id = table.size();
      table.push_back(&h);
      out += " data-h-";
      out += h.event;
      out += "=\"";
      append_number(out, h.id);
      out += '"';
    }
    // Stop and prevent are gathered even for a handler without a function, which gets no id but
    // still affects the event.
    if (h.stop) {
      if (!stops.empty()) stops += ' ';
      stops += h.event;
    }
    if (h.prevent) {
      if (!prevents.empty()) prevents += ' ';
      prevents += h.event;
    }
  }
  if (!stops.empty()) append_attr(out, "data-stop", stops);
  if (!prevents.empty()) append_attr(out, "data-prevent", prevents);
  if (!n.mount_marker.empty()) append_attr(out, "data-mount", n.mount_marker);
  out += '>';
  // A void element has no end tag; children it may hold are not written, and their handlers get no
  // id.
  if (is_void(n.tag)) return;
  for (Node& c : n.children) write_node(out, c, table);
  out += "</";
  out += n.tag;
  out += '>';
}

}  // namespace

bool known_event(std::string_view event) {
  for (std::string_view e : kEvents) {
    if (e == event) return true;
  }
  return false;
}

bool attribute_name_allowed(std::string_view name) {
  // These characters exclude blanks, quotes, '=' and '>', so a name written unescaped cannot end
  // the attribute or the tag.
  if (name.empty() || !is_letter(name[0])) return false;
  for (char c : name) {
    if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_' && c != ':') return false;
  }
  if (istarts_with(name, "on")) return false;
  // write_node writes these names itself; taken from the tree's attributes they could repeat or
  // imitate the bridge's data, such as a handler id.
  if (istarts_with(name, "data-h-") || iequals(name, "data-stop") || iequals(name, "data-key") ||
      iequals(name, "data-mount") || iequals(name, "data-prevent")) {
    return false;
  }
  // Markup inside an attribute, and image candidate lists the URL check cannot read.
  return !iequals(name, "srcdoc") && !iequals(name, "srcset");
}

bool url_allowed(std::string_view attribute, std::string_view url) {
  const UrlKind kind = url_kind(attribute);
  if (kind == UrlKind::None) return true;
  // Browsers drop leading and trailing blanks and controls and every tab and line break
  // inside, so "java\tscript:" would run: any control character refuses the URL.
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20,
    // refusing every URL with UTF-8 text in it.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) return false;
  }
  while (!url.empty() && url.front() == ' ') url.remove_prefix(1);
  while (!url.empty() && url.back() == ' ') url.remove_suffix(1);
  // A colon ends a scheme only if it comes before any '/', '?', '#' or backslash: "mailto:a" has
  // the scheme "mailto", while "a/b:c" stops at the slash and counts as relative.
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') {
      colon = i;
      break;
    }
    if (c == '/' || c == '?' || c == '#' || c == '\\') break;
  }
  if (colon == std::string_view::npos) return true;  // relative
  const std::string_view scheme = url.substr(0, colon);
  if (iequals(scheme, "http") || iequals(scheme, "https") || iequals(scheme, "mailto")) return true;
  // "data:image/png" has its colon at 4 and "image/png" after it, so it passes for src and poster
  // but not for href.
  return kind == UrlKind::Source && iequals(scheme, "data") && istarts_with(url.substr(colon + 1), "image/");
}

// Copies plain runs in one piece and breaks them only at an escaped character. For "a<b" the loop
// appends "a" and "&lt;" at index 1 and sets plain to 2; the last append adds "b".
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text, plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

void serialize_into(std::string& out, Node& tree, HandlerTable& table) { write_node(out, tree, table); }

std::string serialize(Node& tree, HandlerTable& table) {
  std::string out;
  serialize_into(out, tree, table);
  return out;
}

std::string script_string(std::string_view text) {
  std::string json;
  json.reserve(text.size() + text.size() / 8 + 2);
  base::json::writer::append_string(json, text);
  std::string out;
  out.reserve(json.size());
  // JSON lets U+2028 and U+2029 stand raw in a string; older script parsers end a line there.
  for (std::size_t i = 0; i < json.size(); ++i) {
    // In UTF-8 the two separators are E2 80 A8 and E2 80 A9, so the third byte picks the escape.
    // The i += 2 and the loop's own step together pass all three bytes.
    if (json[i] == '\xe2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
        (json[i + 2] == '\xa8' || json[i + 2] == '\xa9')) {
      out += json[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += json[i];
  }
  return out;
}

std::string apply_script(std::uint64_t generation, std::string_view html) {
  const std::string literal = script_string(html);
  std::string out;
  // The fixed text takes 16 characters and the number at most 20, so 40 spares a second
  // allocation.
  out.reserve(literal.size() + 40);
  out += "__olvet.apply(";
  append_number(out, generation);
  out += ',';
  out += literal;
  out += ')';
  return out;
}

}  // namespace olvet::ui
