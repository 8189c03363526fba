/*
 * Turns YAML text into a tree of nodes held in one vector and linked by index. read_document pulls
 * libyaml events one at a time and hands them to a Builder, which keeps a stack of the collections
 * still open. A scalar or an alias is attached to the innermost open collection at once; a
 * collection is attached to its parent when it closes. The first error ends the reading, and the
 * tree is handed over only at the end of the stream.
 */
#include "tarnwick/src/taxonomy/yaml.hpp"

#include <yaml.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tarnwick::taxonomy::yaml {

namespace {

// libyaml's event parser: its loader keeps repeated keys and expands aliases without
// bounds, so the tree is built here.
struct Parser {
  yaml_parser_t parser{};
  // The destructor may delete only a parser whose initialization succeeded.
  bool ready = false;
  Parser() { ready = yaml_parser_initialize(&parser) != 0; }
  ~Parser() {
    if (ready) yaml_parser_delete(&parser);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

struct Event {
  yaml_event_t event{};
  // Set after a successful parse, so an event that was never filled is not deleted.
  bool set = false;
  ~Event() {
    if (set) yaml_event_delete(&event);
  }
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
};

// The explicit length keeps a NUL inside a scalar, which an escape in double quotes can produce;
// the overload without a length stops at the first NUL and serves anchor names.
std::string_view as_text(const yaml_char_t* s, std::size_t length) {
  return s == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(s), length);
}

std::string_view as_text(const yaml_char_t* s) {
  return s == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(s));
}

// Nodes are referred to by index because a growing vector invalidates references. A node's size
// and height are final when it is attached, so the parent can add them up once.
class Builder {
 public:
  base::Status scalar(const yaml_event_t& e) {
    const auto& s = e.data.scalar;
    const std::uint32_t index = add(Node{Kind::Scalar, std::string(as_text(s.value, s.length)),
                                         s.style == YAML_PLAIN_SCALAR_STYLE, line_of(e), {}},
                                    1, 0);
    // A scalar cannot contain itself, so its anchor is usable immediately. A reused anchor name
    // replaces the entry, while aliases already resolved keep their index.
    if (s.anchor != nullptr) anchors_[std::string(as_text(s.anchor))] = index;
    return attach(index);
  }

  base::Status open(const yaml_event_t& e, Kind kind, const yaml_char_t* anchor) {
    // The stack size plus one is the depth of the new collection: the 128th nested level is
    // accepted, the 129th refused.
    if (stack_.size() + 1 > kMaxDepth) {
      return base::error(fmt::format("line {}: nesting deeper than {} levels", line_of(e), kMaxDepth));
    }
    Frame frame;
    frame.index = add(Node{kind, {}, false, line_of(e), {}}, 1, 1);
    if (anchor != nullptr) {
      frame.anchor = std::string(as_text(anchor));
      anchors_[*frame.anchor] = std::nullopt;  // named but not finished
    }
    stack_.push_back(std::move(frame));
    return base::ok();
  }

  base::Status close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    if (nodes_[frame.index].kind == Kind::Mapping) {
      // Keys are compared at the end because a key may itself be a collection, complete only by
      // now.
      if (auto st = check_keys(frame.index); !st) return st;
    }
    // From here on an alias can name this node; until now its entry was empty, which alias()
    // reports as a node containing itself.
    if (frame.anchor) anchors_[*frame.anchor] = frame.index;
    return attach(frame.index);
  }

  base::Status alias(const yaml_event_t& e) {
    const std::string name(as_text(e.data.alias.anchor));
    const auto it = anchors_.find(name);
    if (it == anchors_.end()) return base::error(fmt::format("line {}: unknown alias *{}", line_of(e), name));
    if (!it->second) {
      return base::error(fmt::format("line {}: alias *{} names a node that contains it", line_of(e), name));
    }
    const std::uint32_t target = *it->second;
    // The target brings its own levels along: a target of height 3 fits inside 125 open
    // collections, but inside 126 it would reach 129.
    if (stack_.size() + height_[target] > kMaxDepth) {
      return base::error(fmt::format("line {}: alias *{} nests deeper than {} levels", line_of(e), name, kMaxDepth));
    }
    // The total runs over the whole document. A sequence of 10 scalars counts 11 nodes, so ten
    // aliases to it add 110. Checking after each addition keeps the sums far from overflow.
    alias_nodes_ += expanded_[target];
    if (alias_nodes_ > kMaxAliasNodes) {
      return base::error(fmt::format("line {}: aliases expand to more than {} nodes", line_of(e), kMaxAliasNodes));
    }
    return attach(target);
  }

  bool has_root() const { return root_.has_value(); }

  // Moves the nodes out and dereferences the root, so has_root() must be true and the builder is
  // spent afterwards.
  Document finish() && { return Document{std::move(nodes_), *root_}; }

 private:
  struct Frame {
    std::uint32_t index = 0;
    std::optional<std::string> anchor;
  };

  // libyaml counts lines from 0.
  static std::uint64_t line_of(const yaml_event_t& e) { return static_cast<std::uint64_t>(e.start_mark.line) + 1; }

  // The three vectors grow together, so one index addresses a node, its expanded size and its
  // height.
  std::uint32_t add(Node node, std::uint64_t expanded, std::uint64_t height) {
    nodes_.push_back(std::move(node));
    expanded_.push_back(expanded);
    height_.push_back(height);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  base::Status attach(std::uint32_t index) {
    // With nothing open, the node is the document's root. read_document refuses a second document
    // before its nodes arrive, so the root is not overwritten.
    if (stack_.empty()) {
      root_ = index;
      return base::ok();
    }
    const std::uint32_t parent = stack_.back().index;
    nodes_[parent].children.push_back(index);
    // Only the direct parent is updated; its totals move further up when it closes and is attached
    // in turn.
    expanded_[parent] += expanded_[index];
    height_[parent] = std::max(height_[parent], height_[index] + 1);
    return base::ok();
  }

  // A key's identity for the repeated-key test; keys that are collections compare by
  // their content.
  void identity(std::uint32_t index, std::string& out) const {
    const Node& n = nodes_[index];
    if (n.kind == Kind::Scalar) {
      // The length prefix keeps different contents apart: [ab, c] gives "q2(s2:abs1:c)" and [a,
      // bc] gives "q2(s1:as2:bc)". The recursion is bounded by the nesting limit.
      out += fmt::format("s{}:", n.text.size());
      out += n.text;
      return;
    }
    out += fmt::format("{}{}(", n.kind == Kind::Sequence ? 'q' : 'm', n.children.size());
    for (std::uint32_t child : n.children) identity(child, out);
    out += ')';
  }

  base::Status check_keys(std::uint32_t mapping) const {
    const std::vector<std::uint32_t>& children = nodes_[mapping].children;
    // The views point into the nodes' texts, which stay unchanged during this check. Quoting is
    // not compared, so 'a' and a are the same key.
    std::unordered_set<std::string_view> scalars;
    std::set<std::string> others;
    // Keys sit at even positions, each followed by its value.
    for (std::size_t i = 0; i < children.size(); i += 2) {
      const Node& key = nodes_[children[i]];
      bool fresh;
      if (key.kind == Kind::Scalar) {
        fresh = scalars.insert(key.text).second;
      } else {
        std::string id;
        identity(children[i], id);
        fresh = others.insert(std::move(id)).second;
      }
      if (!fresh) {
        return base::error(fmt::format("line {}: the key {} is repeated in its mapping", key.line,
                                       key.kind == Kind::Scalar ? "'" + key.text + "'" : "written"));
      }
    }
    return base::ok();
  }

  std::vector<Node> nodes_;
  std::vector<std::uint64_t> expanded_;  // nodes of the subtree with aliases followed
  std::vector<std::uint64_t> height_;    // 0 for a scalar, 1 plus the highest child otherwise
  std::vector<Frame> stack_;
  std::unordered_map<std::string, std::optional<std::uint32_t>> anchors_;
  std::uint64_t alias_nodes_ = 0;
  std::optional<std::uint32_t> root_;
};

}  // namespace

base::Result<Document> read_document(std::string_view text) {
  Parser p;
  if (!p.ready) return base::error("the YAML parser could not start (out of memory)");
  // libyaml reads from this buffer without copying it, so the text must stay alive until the loop
  // ends.
  yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // A fixed encoding turns off libyaml's detection by byte order mark.
  yaml_parser_set_encoding(&p.parser, YAML_UTF8_ENCODING);

  Builder builder;
  int documents = 0;
  for (;;) {
    // Scoped to one round, so each event is released on every path out, early returns included.
    // The builder copies the strings it keeps.
    Event ev;
    if (yaml_parser_parse(&p.parser, &ev.event) == 0) {
      const char* problem = p.parser.problem != nullptr ? p.parser.problem : "invalid YAML";
      return base::error(
          fmt::format("line {}: {}", static_cast<std::uint64_t>(p.parser.problem_mark.line) + 1, problem));
    }
    ev.set = true;
    const yaml_event_t& e = ev.event;
    base::Status st;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        // Empty text, or text of comments alone, reaches the end of the stream without a root.
        if (!builder.has_root()) return base::error("the text holds no YAML document");
        return std::move(builder).finish();
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          return base::error(fmt::format("line {}: a second YAML document follows the first",
                                         static_cast<std::uint64_t>(e.start_mark.line) + 1));
        }
        break;
      case YAML_SCALAR_EVENT:
        st = builder.scalar(e);
        break;
      case YAML_SEQUENCE_START_EVENT:
        st = builder.open(e, Kind::Sequence, e.data.sequence_start.anchor);
        break;
      case YAML_MAPPING_START_EVENT:
        st = builder.open(e, Kind::Mapping, e.data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        st = builder.close();
        break;
      case YAML_ALIAS_EVENT:
        st = builder.alias(e);
        break;
      default:  // stream start, document end
        break;
    }
    if (!st) return st.error();
  }
}

}  // namespace tarnwick::taxonomy::yaml
