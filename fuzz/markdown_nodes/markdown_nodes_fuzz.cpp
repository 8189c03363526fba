// Arbitrary bytes as an issue's Markdown: the nodes and their HTML must not crash, hold
// only the elements Markdown maps to, no attribute but `class` and an allowed `href`,
// stay within the nesting cap, and carry only valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/unicode.hpp"
#include "src/ui/kit/serialize.hpp"
#include "src/ui/views/feed/modal_sections.hpp"

namespace {

namespace ms = olvet::ui::views::feed::modal::modal_sections;
using olvet::ui::Node;

// Since this never returns, a failed check needs no break or return after it.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// Compares the exact spelling, so a tag in capitals counts as unknown.
bool known_tag(std::string_view tag) {
  for (std::string_view t : {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "code", "ol", "ul",
                             "li", "em", "strong", "s", "a", "span", "br", "hr"}) {
    if (t == tag) return true;
  }
  return false;
}

// Walks the tree with its own stack instead of recursion, so a tree nested too deeply is reported
// by the depth check and does not exhaust the call stack first.
void check(const Node& root) {
  std::vector<std::pair<const Node*, std::size_t>> todo = {{&root, 0}};
  while (!todo.empty()) {
    // The pair is copied, not referenced, because pop_back destroys the stack's own element.
    const auto [n, depth] = todo.back();
    todo.pop_back();
    // The root has depth 0 and one level above the cap is allowed: with a cap of 10, depth 11
    // passes and 12 is a finding.
    if (depth > ms::kMarkdownMaxDepth + 1) finding("nesting beyond the cap");
    switch (n->kind) {
      // No fall into the text case happens here, as finding does not return.
      case Node::Kind::Raw: finding("raw markup");
      case Node::Kind::Text:
        if (!base::unicode::is_valid_utf8(n->text)) finding("invalid UTF-8 in a text node");
        break;
      case Node::Kind::Fragment:
        // A fragment may only be the root, so one inside another node is a finding.
        if (depth != 0) finding("a fragment below the top");
        break;
      case Node::Kind::Element:
        if (!known_tag(n->tag)) finding("an element Markdown does not map to");
        if (!n->handlers.empty() || !n->key_text.empty() || !n->mount_marker.empty()) finding("handlers or keys");
        for (const auto& [name, value] : n->attrs) {
          if (name == "class") continue;
          if (name != "href" || n->tag != "a") finding("an attribute other than class and a link's href");
          // Asks the same allowlist by attribute name and value, so a link without an href passes.
          if (!olvet::ui::url_allowed("href", value)) finding("an href the allowlist refuses");
        }
        break;
    }
    for (const Node& c : n->children) todo.emplace_back(&c, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Node n = ms::markdown_to_rsx(text);
  check(n);
  olvet::ui::HandlerTable table;
  const std::string html = olvet::ui::serialize(n, table);
  if (!table.empty()) finding("a handler in the HTML");
  // The walk checks the encoding of text nodes only; this check also covers attribute values such
  // as an href.
  if (!base::unicode::is_valid_utf8(html)) finding("invalid UTF-8 in the HTML");
  return 0;
}
