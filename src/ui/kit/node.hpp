#pragma once
// The element tree that components return: tags and attribute names from code, text and
// attribute values from anywhere (the serializer escapes them), event handlers by event
// name. Built as h("div").cls("row").attr("title", t).on("click", fn).key(id).child(...).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace olvet::ui {

// What the page reports with an event: the field's value and checked state for input
// and change, the key for keyboard events, the deltas of a wheel turn as reported, and
// the tag (lower case) of the element the event began at, which a handler on an
// ancestor may tell a typing field by. A wheel turn also says when the page took it, in
// the page's own monotonic milliseconds: a pace of the user's turns is timed by it, not by
// when a busy machine got the message to us.
struct Event {
  std::string type;
  std::string value;
  bool checked = false;
  std::string key;
  double delta_x = 0.0;
  double delta_y = 0.0;
  std::string target = {};  // initialised, so the shorter brace forms stay complete
  std::optional<double> page_ms = {};
};

struct Handler {
  std::string_view event;        // "click", "mouseenter", ...
  std::function<void(const Event&)> fn;  // empty: only stops the event
  bool stop = false;             // the page's bubble walk ends at this element
  bool prevent = false;          // the page also cancels the event's default action here
  std::size_t id = 0;            // set when the tree is committed
};

// Text written into the program: tags, attribute and event names, and the one way to
// place markup unescaped. The constructor is consteval, so run-time text cannot become one.
struct Literal {
  consteval Literal(const char* text) : text(text) {}  // implicit on purpose: h("div")
  std::string_view text;
};

struct Node {
  enum class Kind : unsigned char { Element, Text, Raw, Fragment };

  Kind kind = Kind::Element;
  std::string_view tag;  // a literal of the program
  std::vector<std::pair<std::string_view, std::string>> attrs;
  std::vector<Node> children;
  std::string text;  // Text and Raw
  std::string key_text;
  std::vector<Handler> handlers;
  std::string_view mount_marker;  // "focus": run once when the page inserts the element

  // Appends class words.
  Node& cls(std::string_view words) &;
  Node&& cls(std::string_view words) && { return std::move(cls(words)); }
  // Sets an attribute (replacing one of the same name); names come from code only.
  Node& attr(Literal name, std::string value) &;
  Node&& attr(Literal name, std::string value) && { return std::move(attr(name, std::move(value))); }
  // A boolean attribute, present when `on`.
  Node& flag(Literal name, bool on) &;
  Node&& flag(Literal name, bool on) && { return std::move(flag(name, on)); }
  Node& on(Literal event, std::function<void(const Event&)> fn) &;
  Node&& on(Literal event, std::function<void(const Event&)> fn) && {
    return std::move(on(event, std::move(fn)));
  }
  // The page stops walking up from here for this event.
  Node& stop(Literal event) &;
  Node&& stop(Literal event) && { return std::move(stop(event)); }
  // The page stops walking up from here and cancels the event's default action (a wheel
  // turn then scrolls nothing).
  Node& prevent(Literal event) &;
  Node&& prevent(Literal event) && { return std::move(prevent(event)); }
  // Matches the element across renders (siblings with keys are matched by key).
  Node& key(std::string k) &;
  Node&& key(std::string k) && { return std::move(key(std::move(k))); }
  Node& focus_on_mount() &;
  Node&& focus_on_mount() && { return std::move(focus_on_mount()); }
  Node& child(Node n) &;
  Node&& child(Node n) && { return std::move(child(std::move(n))); }
  // Appends a text child.
  Node& text_child(std::string t) &;
  Node&& text_child(std::string t) && { return std::move(text_child(std::move(t))); }
  Node& children_from(std::vector<Node> nodes) &;
  Node&& children_from(std::vector<Node> nodes) && { return std::move(children_from(std::move(nodes))); }

  // The attribute's value, or null.
  const std::string* find_attr(std::string_view name) const;
  bool has_class(std::string_view word) const;
  // The text of the subtree, text nodes joined in document order.
  std::string inner_text() const;
};

Node h(Literal tag);
// A text node.
Node txt(std::string text);
// Compiled-in markup, placed as it is.
Node raw(Literal markup);
// Children without an element of their own.
Node fragment(std::vector<Node> children = {});

}  // namespace olvet::ui
