#include "src/ui/app/decision_view/markdown.hpp"

#include <md4c-html.h>
#include <md4c.h>

#include <cstdint>
#include <string>

#include "base/src/unicode.hpp"
#include "src/ui/kit/serialize.hpp"

namespace olvet::ui::app::decision_view {

namespace {

constexpr unsigned kParserFlags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH;

struct AddressCount {
  std::size_t bytes = 0;
  std::size_t limit = 0;
};

int no_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int no_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }
int no_leave_span(MD_SPANTYPE, void*, void*) { return 0; }

// Counts what each link and image would write; stops the parse once past the limit.
int count_span(MD_SPANTYPE type, void* detail, void* userdata) {
  auto* count = static_cast<AddressCount*>(userdata);
  if (type == MD_SPAN_A) {
    const auto* a = static_cast<const MD_SPAN_A_DETAIL*>(detail);
    count->bytes += a->href.size + a->title.size;
  } else if (type == MD_SPAN_IMG) {
    const auto* img = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
    count->bytes += img->src.size + img->title.size;
  }
  return count->bytes > count->limit ? 1 : 0;
}

bool addresses_within_limit(std::string_view text) {
  AddressCount count{0, markdown_address_budget(text.size())};
  MD_PARSER parser{};
  parser.flags = kParserFlags;
  parser.enter_block = no_block;
  parser.leave_block = no_block;
  parser.enter_span = count_span;
  parser.leave_span = no_leave_span;
  parser.text = no_text;
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &count);
  return count.bytes <= count.limit;
}

void collect(const MD_CHAR* text, MD_SIZE size, void* userdata) {
  static_cast<std::string*>(userdata)->append(text, size);
}

}  // namespace

FilteredHtml render_markdown(std::string_view text) {
  // md4c 0.4.8 reads one byte past the end of some inputs: it parses an owned copy, whose
  // terminating NUL is that byte. Invalid UTF-8 would pass into the page as it is.
  const std::string owned =
      base::unicode::is_valid_utf8(text) ? std::string(text) : base::unicode::to_valid_utf8(text);
  text = owned;
  // The parser counts in 32 bits.
  if (text.size() > UINT32_MAX) text = text.substr(0, UINT32_MAX);
  std::string html;
  if (addresses_within_limit(text)) {
    html.reserve(text.size() + text.size() / 4 + 16);
    md_html(text.data(), static_cast<MD_SIZE>(text.size()), collect, &html, kParserFlags, 0);
  } else {
    html = "<pre><code>";
    append_escaped(html, text);
    html += "</code></pre>\n";
  }
  return filter_markdown_html(html);
}

}  // namespace olvet::ui::app::decision_view
