#include "src/ui/views/feed/modal_sections.hpp"

#include <md4c.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/unicode.hpp"
#include "src/ui/kit/html_entities.hpp"
#include "src/ui/kit/serialize.hpp"

namespace olvet::ui::views::feed::modal_sections {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class TagKind : unsigned char {
  Paragraph, Heading, Quote, CodeBlock, OrderedList, BulletList, Item,
  Emphasis, Strong, Strike, Link, InlineCode, Other
};

struct Tag {
  TagKind kind = TagKind::Other;
  unsigned level = 1;
  bool has_href = false;
  std::string href;
};

// The character an entity names ("&amp;", "&#123;", "&#x1F600;"), or its own text when
// HTML defines no such name.
void append_entity(std::string& out, std::string_view entity) {
  if (entity.size() >= 3 && entity[1] == '#') {
    const bool hex = entity[2] == 'x' || entity[2] == 'X';
    const std::string_view digits = entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3));
    std::uint32_t value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    const bool whole = r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !digits.empty();
    // As HTML reads them: nothing, a surrogate or a value beyond Unicode is U+FFFD.
    if (!whole || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      base::unicode::append_utf8(out, kReplacement);
    } else {
      base::unicode::append_utf8(out, static_cast<char32_t>(value));
    }
    return;
  }
  if (entity.size() >= 3) {
    if (const auto text = ui::html_entities::lookup(entity.substr(1, entity.size() - 2))) {
      out += *text;
      return;
    }
  }
  out += entity;
}

// An attribute's text with its entity and NUL pieces decoded.
std::string attribute_text(const MD_ATTRIBUTE& a) {
  std::string out;
  if (a.text == nullptr || a.substr_offsets == nullptr) return out;
  for (unsigned i = 0; a.substr_offsets[i] < a.size; ++i) {
    const std::string_view piece(a.text + a.substr_offsets[i], a.substr_offsets[i + 1] - a.substr_offsets[i]);
    switch (a.substr_types[i]) {
      case MD_TEXT_ENTITY: append_entity(out, piece); break;
      case MD_TEXT_NULLCHAR: base::unicode::append_utf8(out, kReplacement); break;
      default: out += piece; break;
    }
  }
  return out;
}

// Fills `e`, a default node already in its place, as the element of `tag`: built where
// it stays, so no node of the tree is moved more than once on its way.
void build_element(ui::Node& e, Tag& tag, std::vector<ui::Node> children) {
  switch (tag.kind) {
    case TagKind::Paragraph: e.tag = "p"; break;
    case TagKind::Heading: {
      constexpr std::string_view kHeadings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
      e.tag = tag.level >= 2 && tag.level <= 6 ? kHeadings[tag.level - 1] : kHeadings[0];
      break;
    }
    case TagKind::Quote: e.tag = "blockquote"; break;
    case TagKind::CodeBlock: {
      e.tag = "pre";
      e.cls("md-code-block");
      ui::Node& code = e.children.emplace_back();
      code.tag = "code";
      code.children = std::move(children);
      return;
    }
    case TagKind::OrderedList: e.tag = "ol"; break;
    case TagKind::BulletList: e.tag = "ul"; break;
    case TagKind::Item: e.tag = "li"; break;
    case TagKind::Emphasis: e.tag = "em"; break;
    case TagKind::Strong: e.tag = "strong"; break;
    case TagKind::Strike: e.tag = "s"; break;
    case TagKind::Link:
      e.tag = "a";
      if (tag.has_href) e.attr("href", std::move(tag.href));
      break;
    case TagKind::InlineCode: {
      // The code's pieces (and a line break inside it, as a blank) as one text node.
      e.tag = "code";
      e.cls("md-inline-code");
      ui::Node& text = e.children.emplace_back();
      text.kind = ui::Node::Kind::Text;
      for (const ui::Node& c : children) text.text += c.inner_text();
      return;
    }
    case TagKind::Other: e.tag = "span"; break;
  }
  e.children = std::move(children);
}

// The two stacks. The children stack is kept flat: the open lists lie one after another
// in `pending`, each from its mark in `marks` (the bottom list from 0), so an element takes
// its children in one exact allocation instead of growing a list of its own.
struct Fold {
  std::vector<ui::Node> pending;
  std::vector<std::size_t> marks;
  std::vector<Tag> tags;
  // Starts past the depth cap whose ends are still to come.
  std::size_t skipped = 0;

  void start(Tag tag) {
    if (tags.size() >= kMarkdownMaxDepth) {
      ++skipped;
      return;
    }
    marks.push_back(pending.size());
    tags.push_back(std::move(tag));
  }

  // The top list, taken off the children stack.
  std::vector<ui::Node> pop_top() {
    const std::size_t mark = marks.empty() ? 0 : marks.back();
    if (!marks.empty()) marks.pop_back();
    // The list from the bottom (the top-level nodes, or an element that started them) is
    // the whole buffer: handed on as it is.
    if (mark == 0) return std::exchange(pending, {});
    std::vector<ui::Node> out;
    out.reserve(pending.size() - mark);
    for (std::size_t i = mark; i < pending.size(); ++i) out.push_back(std::move(pending[i]));
    pending.resize(mark);
    return out;
  }

  void end() {
    if (skipped > 0) {
      --skipped;
      return;
    }
    // Every open tag has its list, so the stacks pop together and the bottom list stays.
    if (tags.empty()) return;
    std::vector<ui::Node> popped = pop_top();
    Tag tag = std::move(tags.back());
    tags.pop_back();
    build_element(pending.emplace_back(), tag, std::move(popped));
  }

  // An element without children: a rule or a line break.
  void append_empty(std::string_view tag) { pending.emplace_back().tag = tag; }

  // Adjacent pieces of text join one text node: the page shows the same text.
  void append_text(std::string_view text) {
    if (text.empty()) return;
    const std::size_t mark = marks.empty() ? 0 : marks.back();
    if (pending.size() > mark && pending.back().kind == ui::Node::Kind::Text) {
      pending.back().text += text;
    } else {
      ui::Node& n = pending.emplace_back();
      n.kind = ui::Node::Kind::Text;
      n.text.assign(text);
    }
  }
};

Fold& fold_of(void* userdata) { return *static_cast<Fold*>(userdata); }

int enter_block(MD_BLOCKTYPE type, void* detail, void* userdata) {
  Fold& f = fold_of(userdata);
  Tag tag;
  switch (type) {
    case MD_BLOCK_DOC: return 0;  // else every result would be wrapped in a span
    case MD_BLOCK_HR: f.append_empty("hr"); return 0;
    case MD_BLOCK_P: tag.kind = TagKind::Paragraph; break;
    case MD_BLOCK_H:
      tag.kind = TagKind::Heading;
      tag.level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
      break;
    case MD_BLOCK_QUOTE: tag.kind = TagKind::Quote; break;
    case MD_BLOCK_CODE: tag.kind = TagKind::CodeBlock; break;
    case MD_BLOCK_OL: tag.kind = TagKind::OrderedList; break;
    case MD_BLOCK_UL: tag.kind = TagKind::BulletList; break;
    case MD_BLOCK_LI: tag.kind = TagKind::Item; break;
    default: break;  // an HTML block, or a kind these options never produce: a span
  }
  f.start(std::move(tag));
  return 0;
}

int leave_block(MD_BLOCKTYPE type, void*, void* userdata) {
  if (type != MD_BLOCK_DOC && type != MD_BLOCK_HR) fold_of(userdata).end();
  return 0;
}

int enter_span(MD_SPANTYPE type, void* detail, void* userdata) {
  Tag tag;
  switch (type) {
    case MD_SPAN_EM: tag.kind = TagKind::Emphasis; break;
    case MD_SPAN_STRONG: tag.kind = TagKind::Strong; break;
    case MD_SPAN_DEL: tag.kind = TagKind::Strike; break;
    case MD_SPAN_CODE: tag.kind = TagKind::InlineCode; break;
    case MD_SPAN_A: {
      tag.kind = TagKind::Link;
      // Issue text comes from anyone: a destination the page's allowlist refuses
      // (javascript:, data:, file:, ...) leaves a link without a target.
      std::string href = attribute_text(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href);
      if (ui::url_allowed("href", href)) {
        tag.has_href = true;
        tag.href = std::move(href);
      }
      break;
    }
    default: break;  // an image (its alternative text), or a kind never produced: a span
  }
  fold_of(userdata).start(std::move(tag));
  return 0;
}

int leave_span(MD_SPANTYPE, void*, void* userdata) {
  fold_of(userdata).end();
  return 0;
}

int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata) {
  Fold& f = fold_of(userdata);
  const std::string_view piece(text, size);
  switch (type) {
    case MD_TEXT_NORMAL:
    case MD_TEXT_CODE: f.append_text(piece); break;
    case MD_TEXT_NULLCHAR: f.append_text("\xEF\xBF\xBD"); break;
    case MD_TEXT_BR: f.append_empty("br"); break;
    case MD_TEXT_SOFTBR: f.append_text(" "); break;
    case MD_TEXT_ENTITY: {
      std::string decoded;
      append_entity(decoded, piece);
      f.append_text(decoded);
      break;
    }
    default: break;  // raw HTML and math: dropped, never shown as text
  }
  return 0;
}

}  // namespace

ui::Node markdown_to_rsx(std::string_view text) {
  // md4c 0.4.8 reads one byte past the end of some inputs (a link destination cut off by
  // the end, for one): it parses an owned copy, whose terminating NUL is that byte.
  const std::string owned =
      base::unicode::is_valid_utf8(text) ? std::string(text) : base::unicode::to_valid_utf8(text);
  text = owned;
  // The parser counts in 32 bits; no issue text comes near it.
  if (text.size() > UINT32_MAX) text = text.substr(0, UINT32_MAX);
  MD_PARSER parser{};
  parser.flags = MD_FLAG_STRIKETHROUGH;
  parser.enter_block = enter_block;
  parser.leave_block = leave_block;
  parser.enter_span = enter_span;
  parser.leave_span = leave_span;
  parser.text = on_text;
  Fold fold;
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &fold);
  fold.marks.clear();
  return ui::fragment(fold.pop_top());
}

}  // namespace olvet::ui::views::feed::modal_sections
