// Arbitrary bytes as the texts the dashboard reads from shared records: a plan's next
// step summary and a scope field are parts of their description, the newest activity of
// any entries is found without throwing, and the clipboard script's literal reads back
// through the JSON reader as the text (ill-formed UTF-8 as U+FFFD).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/unicode.hpp"
#include "fuzz/record_fields.hpp"
#include "src/ui/app/futures.hpp"
#include "src/ui/app/handlers.hpp"
#include "src/ui/home/plan_rail.hpp"
#include "src/ui/home/shell_actions.hpp"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

void expect_part(std::string_view whole, std::string_view part, const char* what) {
  if (whole.find(part) == std::string_view::npos) finding(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto summary = olvet::ui::home::plan_rail::plan_next_summary(bytes)) {
    if (summary->empty()) finding("an empty summary");
    expect_part(bytes, *summary, "the summary is not part of the description");
  }
  for (const char* label : {"Concrete change", "Main surface", "Proof of done", "Out of scope"}) {
    expect_part(bytes, olvet::ui::app::handlers::extract_scope_field(bytes, label), "a scope field is not part of the text");
  }

  fuzz_input::Fields f(bytes);
  std::vector<olvet::ui::app::futures::HomeHeroActivitySignalRecord> entries;
  for (int i = 0; i < 4; ++i) {
    olvet::ui::app::futures::HomeHeroActivitySignalRecord r;
    r.operation_id = f.text();
    const std::string kind = f.text();
    r.kind = static_cast<olvet::ui::app::futures::HomeHeroActivitySignalKind>(kind.empty() ? 0 : kind[0] % 5);
    r.recorded_at = f.text();
    r.expires_at = f.text();
    entries.push_back(std::move(r));
  }
  (void)olvet::ui::app::futures::latest_unexpired_home_hero_activity_kind(entries);

  const std::string script = olvet::ui::home::shell_actions::copy_text_to_clipboard_script(bytes);
  constexpr std::string_view prefix = "(function(){var text=";
  // The fixed tail starts after the literal, which may itself hold any of its text.
  const std::string tail = olvet::ui::home::shell_actions::copy_text_to_clipboard_script("");
  const std::string_view suffix = std::string_view(tail).substr(prefix.size() + 2);
  if (script.rfind(prefix, 0) != 0 || !std::string_view(script).ends_with(suffix)) finding("the script lost its shape");
  const std::size_t end = script.size() - suffix.size();
  const std::string literal = script.substr(prefix.size(), end - prefix.size());
  if (literal.find('\n') != std::string::npos || literal.find("\xe2\x80\xa8") != std::string::npos ||
      literal.find("\xe2\x80\xa9") != std::string::npos) {
    finding("a line terminator stands raw in the literal");
  }
  const auto back = base::json::parse("[" + literal + "]");
  if (!back.ok()) finding("the literal is not a JSON string");
  if ((*back)[0].get<std::string>() != base::unicode::to_valid_utf8(bytes)) finding("the literal reads back otherwise");
  return 0;
}
