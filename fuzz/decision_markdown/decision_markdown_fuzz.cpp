// Arbitrary bytes as a decision section: the rendered and filtered HTML holds only md4c's
// elements, every '<' opening or closing one of them, no link or image address the
// allowlist refuses once decoded, valid UTF-8, and no more than a fixed multiple of the
// input; and the first non-blank line is a trimmed, non-blank piece of the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/ui/app/decision_view/markdown.hpp"
#include "src/ui/app/decision_view/writes.hpp"
#include "src/ui/kit/filtered_html.hpp"

namespace {

namespace dv = olvet::ui::app::decision_view;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Walks the tags of the HTML: each a known element, its addresses allowed.
void check_tags(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    std::size_t j = i + 1;
    if (j < html.size() && html[j] == '/') ++j;
    const std::size_t name = j;
    while (j < html.size() && name_char(html[j])) ++j;
    if (!olvet::ui::markdown_element(html.substr(name, j - name))) finding("a '<' that opens no md4c element");
    const std::size_t end = html.find('>', j);
    if (end == std::string_view::npos) finding("a tag left open");
    const std::string_view attributes = html.substr(j, end - j);
    for (std::string_view attribute : {std::string_view(" href=\""), std::string_view(" src=\"")}) {
      for (std::size_t at = attributes.find(attribute); at != std::string_view::npos;
           at = attributes.find(attribute, at + 1)) {
        const std::size_t start = at + attribute.size();
        const std::string_view value = attributes.substr(start, attributes.find('"', start) - start);
        if (!olvet::ui::markdown_address_allowed(attribute.substr(1, attribute.size() - 3), value)) {
          finding("an address the allowlist refuses");
        }
      }
    }
    i = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string html = dv::render_markdown(text).html();
  check_tags(html);
  if (!base::unicode::is_valid_utf8(html)) finding("invalid UTF-8 in the HTML");
  // md4c's widest constructs (nested quotes, escaped quotes in addresses) stay far below this.
  if (html.size() > 64 * size + 2 * olvet::ui::kAddressBytesFloor * 8) finding("output beyond a fixed multiple of the input");

  const auto line = dv::first_nonempty_line(text);
  if (line.has_value() != !base::unicode::is_blank(text)) finding("a first line exactly when the text is not blank");
  if (line) {
    if (line->empty() || base::unicode::trim_view(*line) != *line) finding("a first line untrimmed or empty");
    if (text.find(*line) == std::string_view::npos) finding("a first line that is not in the text");
    if (line->find('\n') != std::string::npos) finding("a first line holding a line feed");
  }
  return 0;
}
