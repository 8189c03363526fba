// The text passes of the semantic layer take any bytes: invalid UTF-8, lone carriage
// returns, very long lines, unclosed comments, strings and docstrings.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnwick/src/activation.hpp"
#include "tarnwick/src/body_fingerprint.hpp"
#include "tarnwick/src/comment_fingerprint.hpp"
#include "tarnwick/src/doc_concepts.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/guard_sites.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/taxonomy/rules/function_badges.hpp"
#include "tarnwick/src/taxonomy/rules/role_inference/helpers.hpp"
#include "tarnwick/src/thin_wrapper.hpp"

namespace {

// Pieces that open constructs the passes look for, glued by a fixed pseudo-random walk.
std::string hostile_text(std::uint32_t seed) {
  // Openers and closers are separate pieces, so a walk can open a comment or string and close it
  // much later, twice or not at all. No piece holds a zero byte, so += copies each one whole.
  static const char* pieces[] = {
      "/**", "*/", "///", "//!", "\"\"\"", "'''", "#[doc = \"", "\"]", "\r", "\n", "\r\n", "\xff", "\xc3", "\xe2\x80",
      "if x.is_some()", "match k {", "'a' =>", "extern \"C\"", "//export ", "export function A", "\"", "'", "`", "\\",
      "# vessik:role:", "## h", "```", "é", "\t", "(", "f(", "0x1F", "_"};
  std::string out;
  std::uint32_t state = seed;
  for (int i = 0; i < 400; ++i) {
    // Unsigned arithmetic wraps at 2^32, so a seed gives the same text on every platform.
    state = state * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat with short periods in such a generator: with an
    // odd multiplier and increment the lowest bit just alternates.
    out += pieces[(state >> 8) % (sizeof pieces / sizeof *pieces)];
  }
  return out;
}

}  // namespace

TEST(LinePassesAnyBytes, NoCrashNoOverrun) {
  std::vector<std::string> texts{"", "\r", "\n\n\r\r", std::string(200000, 'x') + "\n(", "/**", "\"\"\"\n",
                                 std::string(50000, '"')};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) texts.push_back(hostile_text(seed));
  namespace fsp = tarnwick::function_span;
  for (const std::string& text : texts) {
    // The lines are views into text, so text must outlive every pass of this round.
    const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
    const std::uint64_t n = lines.size();
    // Lines count from 1, so f starts before the first line and ends past the last, g runs
    // backwards, h sits on the last line (0 to 0 for the empty text), and z ends where adding one
    // would wrap to 0.
    const std::vector<fsp::FunctionSpan> spans{
        {"f", "f", 0, n + 3, 5}, {"g", "S::g", 2, 1, 30}, {"h", "h", n, n, 1}, {"z", "z", UINT64_MAX - 1, UINT64_MAX, 2}};
    std::vector<tarnwick::activation::ActivationSite> sites;
    tarnwick::activation::string_dispatch_sites(lines, spans, sites);
    tarnwick::activation::ffi_entry_sites(lines, spans, sites);
    (void)tarnwick::activation::finish(std::move(sites));
    (void)tarnwick::activation::component_export_names(text);
    (void)tarnwick::guard_sites::guard_sites_from_lines(lines, spans);
    (void)tarnwick::body_fingerprint::body_fingerprints_from_spans(lines, spans);
    (void)tarnwick::thin_wrapper::thin_wrappers_from_spans(lines, spans);
    for (const char* ext : {"rs", "py", "ts", "cpp", "go", "swift"}) {
      auto blocks = tarnwick::doc_linker::extract::doc_blocks(ext, lines);
      // Built anew for each extension because link_blocks is handed the vector by move. The second
      // symbol runs backwards from the largest line number to 0.
      std::vector<tarnwick::doc_linker::Symbol> symbols{{"f", 1, n, tarnwick::doc_linker::DocSymbolKind::Function},
                                                        {"s", UINT64_MAX, 0, tarnwick::doc_linker::DocSymbolKind::Static}};
      const auto linked = tarnwick::doc_linker::link_blocks(ext, std::move(blocks), std::move(symbols));
      (void)tarnwick::comment_fingerprint::fingerprint_from_links(linked);
      (void)tarnwick::doc_linker::extract_file_doc_comment(std::string("x.") + ext, text);
    }
    (void)tarnwick::doc_concepts::extract_doc_concepts("x.md", text);
    namespace fb = tarnwick::taxonomy::rules::function_badges;
    // The bounds come from the byte count and ignore line and character borders: 0 and 0 for the
    // empty text, 66667 and 100001 for the one of 200002 bytes.
    const std::string_view body = fb::body_text(text, text.size() / 3, text.size() / 2);
    (void)fb::body_matches_persistence(body);
    (void)fb::surface_from_body(body);
    (void)tarnwick::taxonomy::rules::role_inference::helpers::extract_vessik_role_annotation(text);
  }
  // Reaching this point is the check: the results are thrown away, and a crash or an escaping
  // exception fails the test earlier.
  SUCCEED();
}
