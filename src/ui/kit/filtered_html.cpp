/*
 * Rebuilds rendered HTML in one pass from left to right. Text is copied, a recognised tag is
 * written anew from its parsed parts, and an angle bracket that belongs to no such tag is escaped.
 * A stack of open elements decides which closing tags count and what must be closed at the end.
 * Tags and attributes are views into the input or the tables here, so the input must outlive the
 * pass.
 */
#include "src/ui/kit/filtered_html.hpp"

#include <array>
#include <optional>
#include <vector>

#include "src/ui/kit/html_entities.hpp"
#include "src/ui/kit/serialize.hpp"

namespace olvet::ui {

namespace {

// Unused attribute slots stay empty, which is why `takes` has to skip them.
struct Element {
  std::string_view tag;
  bool is_void = false;
  std::array<std::string_view, 3> attributes{};
};

constexpr std::array<Element, 19> kElements = {{
    {"p"},
    {"h1"},
    {"h2"},
    {"h3"},
    {"h4"},
    {"h5"},
    {"h6"},
    {"blockquote"},
    {"ul"},
    {"ol", false, {"start"}},
    {"li"},
    {"hr", true},
    {"pre"},
    {"code", false, {"class"}},
    {"em"},
    {"strong"},
    {"del"},
    {"a", false, {"href", "title"}},
    {"img", true, {"src", "alt", "title"}},
}};
constexpr Element kBreak{"br", true};

const Element* element_of(std::string_view tag) {
  if (tag == kBreak.tag) return &kBreak;
  for (const Element& e : kElements) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

bool takes(const Element& e, std::string_view attribute) {
  for (std::string_view a : e.attributes) {
    // Without the empty test, the blank name read from "<p >" would match an unused slot and be
    // accepted as an attribute.
    if (!a.empty() && a == attribute) return true;
  }
  return false;
}

// Lower case only: "<P>" yields an empty name, matches no element and ends up escaped.
bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

struct Attribute {
  std::string_view name;
  std::string_view value;  // as written, between the double quotes
};

struct Tag {
  const Element* element = nullptr;
  bool closing = false;
  std::vector<Attribute> attributes;
  std::size_t end = 0;  // past the '>'
};

// The tag at html[at] ('<') in the renderer's form: `<name( attr="value")*>` or
// `</name>`, with a known element, its own attributes once each and values holding no
// '"', '<' or '>'. Anything else is no tag.
std::optional<Tag> tag_at(std::string_view html, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t name_start = i;
  while (i < html.size() && is_name_char(html[i])) ++i;
  tag.element = element_of(html.substr(name_start, i - name_start));
  if (tag.element == nullptr) return std::nullopt;
  if (tag.closing) {
    // A void element has no closing form, so "</br>" is refused, as is a closing tag with a space
    // before its '>'.
    if (tag.element->is_void || i >= html.size() || html[i] != '>') return std::nullopt;
    tag.end = i + 1;
    return tag;
  }
  while (i < html.size() && html[i] == ' ') {
    ++i;
    const std::size_t attr_start = i;
    while (i < html.size() && html[i] >= 'a' && html[i] <= 'z') ++i;
    const std::string_view name = html.substr(attr_start, i - attr_start);
    if (!takes(*tag.element, name) || html.substr(i, 2) != "=\"") return std::nullopt;
    for (const Attribute& seen : tag.attributes) {
      if (seen.name == name) return std::nullopt;
    }
    i += 2;
    const std::size_t value_end = html.find_first_of("\"<>", i);
    // A value that meets '<' or '>' before its closing quote, or never ends, makes the whole tag
    // invalid.
    if (value_end == std::string_view::npos || html[value_end] != '"') return std::nullopt;
    tag.attributes.push_back(Attribute{name, html.substr(i, value_end - i)});
    i = value_end + 1;
  }
  if (i >= html.size() || html[i] != '>') return std::nullopt;
  tag.end = i + 1;
  return tag;
}

void append_close(std::string& out, std::string_view tag) {
  out += "</";
  out += tag;
  out += '>';
}

}  // namespace

bool markdown_element(std::string_view tag) { return element_of(tag) != nullptr; }

// Decoding has to come before stripping: "java&#9;script:x" first gains a real tab, then loses it,
// and the allowlist sees "javascript:x". The stripped text serves this test alone; the filter
// writes the value as it stood.
bool markdown_address_allowed(std::string_view attribute, std::string_view escaped_value) {
  const std::string decoded = html_entities::decode_references(escaped_value);
  std::string stripped;
  stripped.reserve(decoded.size());
  // ASCII white space and every control character: a browser drops them from the ends
  // and tabs and line breaks from anywhere, so none may hide a scheme.
  for (char c : decoded) {
    // With a signed char, the bytes of non-ASCII UTF-8 would be negative and be dropped as if they
    // were control characters.
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b != 0x7f) stripped += c;
  }
  return url_allowed(attribute, stripped);
}

FilteredHtml filter_markdown_html(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 16);
  std::vector<std::string_view> open;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '>') {
      out += "&gt;";
      ++i;
      continue;
    }
    if (c != '<') {
      const std::size_t next = html.find_first_of("<>", i);
      const std::size_t end = next == std::string_view::npos ? html.size() : next;
      // An '&' is copied as it is, so references already in the text are not escaped twice.
      out.append(html, i, end - i);
      i = end;
      continue;
    }
    const std::optional<Tag> tag = tag_at(html, i);
    // A closing tag counts only for the innermost open element. "<em><strong></em>" becomes
    // "<em><strong>&lt;/em&gt;</strong></em>": the early "</em>" turns into text and the end of
    // the pass closes both.
    const bool closes_top = tag && tag->closing && !open.empty() && open.back() == tag->element->tag;
    if (!tag || (tag->closing && !closes_top)) {
      out += "&lt;";
      // Moves past the '<' alone, so the rest of the refused tag is scanned as text and a real tag
      // inside it is still found.
      ++i;
      continue;
    }
    if (tag->closing) {
      append_close(out, tag->element->tag);
      open.pop_back();
    } else {
      out += '<';
      out += tag->element->tag;
      for (const Attribute& a : tag->attributes) {
        const bool address = a.name == "href" || a.name == "src";
        // A refused address costs only that attribute; the element, its title and its content
        // stay.
        if (address && !markdown_address_allowed(a.name, a.value)) continue;
        out += ' ';
        out += a.name;
        out += "=\"";
        out += a.value;
        out += '"';
      }
      out += '>';
      if (!tag->element->is_void) open.push_back(tag->element->tag);
    }
    i = tag->end;
  }
  // Innermost first, to keep the nesting valid.
  for (auto it = open.rbegin(); it != open.rend(); ++it) append_close(out, *it);
  return FilteredHtml(std::move(out));
}

Node filtered_html(const FilteredHtml& html) {
  Node n;
  n.kind = Node::Kind::Raw;
  n.text = html.html();
  return n;
}

}  // namespace olvet::ui
