/*
 * Builds the nodes of the tree a component renders. The setters change the node in place and
 * return it, so calls can be chained. Attributes and handlers sit in small vectors searched from
 * the front, and the setters keep one entry per attribute name and per event. The queries at the
 * end read the same vectors.
 */
#include "src/ui/kit/node.hpp"

#include <algorithm>

namespace olvet::ui {

// Adds to the class list where `attr` would replace it: "card" and then "open" gives "card open".
// Repeated words are kept.
Node& Node::cls(std::string_view words) & {
  if (words.empty()) return *this;
  for (auto& [name, value] : attrs) {
    if (name == "class") {
      if (!value.empty()) value += ' ';
      value += words;
      return *this;
    }
  }
  attrs.emplace_back("class", std::string(words));
  return *this;
}

// Setting a name again replaces the value and keeps the attribute's place in the order.
Node& Node::attr(Literal name, std::string value) & {
  for (auto& [n, v] : attrs) {
    if (n == name.text) {
      v = std::move(value);
      return *this;
    }
  }
  attrs.emplace_back(name.text, std::move(value));
  return *this;
}

Node& Node::flag(Literal name, bool on) & {
  if (on) return attr(name, {});
  // Turning a flag off removes the attribute even if `attr` had set it with a value.
  std::erase_if(attrs, [&](const auto& a) { return a.first == name.text; });
  return *this;
}

namespace {

// One entry per event lets `on`, `stop` and `prevent` come in any order and add up. The reference
// holds only until the vector next grows, so use it at once.
Handler& handler_for(std::vector<Handler>& handlers, std::string_view event) {
  for (Handler& h : handlers) {
    if (h.event == event) return h;
  }
  handlers.push_back(Handler{event, {}, false, 0});
  return handlers.back();
}

void append_text(const Node& n, std::string& out) {
  if (n.kind == Node::Kind::Text) {
    out += n.text;
    return;
  }
  for (const Node& c : n.children) append_text(c, out);
}

}  // namespace

Node& Node::on(Literal event, std::function<void(const Event&)> fn) & {
  handler_for(handlers, event.text).fn = std::move(fn);
  return *this;
}

Node& Node::stop(Literal event) & {
  handler_for(handlers, event.text).stop = true;
  return *this;
}

// Preventing an event also stops it from reaching the ancestors.
Node& Node::prevent(Literal event) & {
  Handler& h = handler_for(handlers, event.text);
  h.stop = true;
  h.prevent = true;
  return *this;
}

Node& Node::key(std::string k) & {
  key_text = std::move(k);
  return *this;
}

Node& Node::focus_on_mount() & {
  mount_marker = "focus";
  return *this;
}

Node& Node::child(Node n) & {
  children.push_back(std::move(n));
  return *this;
}

Node& Node::text_child(std::string t) & {
  children.push_back(txt(std::move(t)));
  return *this;
}

Node& Node::children_from(std::vector<Node> nodes) & {
  if (children.empty()) {
    children = std::move(nodes);
  } else {
    children.insert(children.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
  }
  return *this;
}

const std::string* Node::find_attr(std::string_view name) const {
  for (const auto& [n, v] : attrs) {
    if (n == name) return &v;
  }
  return nullptr;
}

// Matches whole words: "btn btn-on" has "btn" but not "on". Double spaces give empty words, which
// cannot match because an empty `word` is refused first.
bool Node::has_class(std::string_view word) const {
  const std::string* classes = find_attr("class");
  if (classes == nullptr || word.empty()) return false;
  std::string_view rest = *classes;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

// Joins the text nodes below in document order, with nothing between them. Markup held by a raw
// node is left out.
std::string Node::inner_text() const {
  std::string out;
  append_text(*this, out);
  return out;
}

Node h(Literal tag) {
  Node n;
  n.tag = tag.text;
  return n;
}

Node txt(std::string text) {
  Node n;
  n.kind = Node::Kind::Text;
  n.text = std::move(text);
  return n;
}

Node raw(Literal markup) {
  Node n;
  n.kind = Node::Kind::Raw;
  n.text = std::string(markup.text);
  return n;
}

Node fragment(std::vector<Node> children) {
  Node n;
  n.kind = Node::Kind::Fragment;
  n.children = std::move(children);
  return n;
}

}  // namespace olvet::ui
