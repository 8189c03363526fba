// Arbitrary bytes through the agent guards and the host configuration editors; the
// first byte picks the part:
//   0 both guards on a hook payload and on a command (a command without "git" or "rg"
//     is never blocked);
//   1 the rg guard's short-flag bundles (a bundle without "r" never engages replace);
//   2 the Codex block replacement (none, or a text ending in exactly one line feed
//     with no own section left after a removal);
//   3 the managed instruction block (a second edit changes nothing);
//   4 the start-up file block on a text ending in a line feed (removal gives it back);
//   5 the TOML parse of a host file;
//   6 both hosts' transport matchers on the parsed inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/model/lifecycle_guard.hpp"
#include "toolhost/src/adapters/host_model.hpp"
#include "toolhost/src/adapters/managed.hpp"
#include "toolhost/src/adapters/render.hpp"
#include "toolhost/src/agent_guard.hpp"
#include "toolhost/src/shell_guard.hpp"

namespace {

namespace a = toolhost::adapters;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

void guards(std::string_view text) {
  (void)toolhost::agent_guard::evaluate_hook_payload(text);
  (void)olvet::model::lifecycle_guard::evaluate_hook_payload(text);
  const bool rg = toolhost::agent_guard::evaluate_bash_command(text).has_value();
  if (rg && text.find("rg") == std::string_view::npos) finding("rg guard blocked a command without rg");
  const bool git = olvet::model::lifecycle_guard::evaluate_bash_command(text, "/nonexistent-fuzz-dir").has_value();
  if (git && text.find("git") == std::string_view::npos) finding("lifecycle guard blocked a command without git");
  (void)olvet::model::lifecycle_guard::find_git_invocation(text);
}

void codex_block(std::string_view text) {
  const auto nul = text.find('\0');
  const std::string_view config = text.substr(0, nul);
  const std::string_view replacement = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
  const auto replaced = a::replace_codex_server_block(config, "olvet", replacement);
  if (!replaced) return;
  if (!replaced->ends_with('\n') || (replaced->size() > 1 && replaced->ends_with("\n\n"))) {
    finding("a replaced block does not end in exactly one line feed");
  }
  if (base::unicode::is_blank(replacement) && a::replace_codex_server_block(*replaced, "olvet", "").has_value()) {
    finding("an own section is left after the removal");
  }
}

void managed_block(std::string_view text) {
  const a::HostInstall install =
      a::HostInstall("p").set_managed_markdown_body("Body").set_managed_markdown_markers("<!-- b -->", "<!-- e -->");
  const std::string once = a::text_with_managed_block(install, std::string(text));
  if (a::text_with_managed_block(install, once) != once) finding("a second managed-block edit changed the text");
}

void rc_block(std::string_view text) {
  namespace sg = toolhost::shell_guard;
  std::string old(text);
  if (!old.ends_with('\n')) old += '\n';
  if (sg::find_block(old, "olvet")) return;  // an earlier block is replaced, not given back
  const std::string with = sg::text_with_rc_block(old, "olvet", "/home/u/.local/share/olvet/shims");
  if (sg::text_with_rc_block(with, "olvet", "/home/u/.local/share/olvet/shims") != with) {
    finding("a second start-up block edit changed the text");
  }
  if (sg::text_without_rc_block(with, "olvet") != old) finding("removing the start-up block did not give the text back");
}

void matchers(std::string_view text) {
  const a::HostTransport transports[] = {
      a::HttpTransport{{}, "http://127.0.0.1:7977/mcp"},
      a::StdioTransport{"olvet", {"mcp"}},
      a::StdioTransport{"", {}},
  };
  auto json = a::parse_config_json(text);
  auto toml = a::parse_toml_materialized(text, "fuzz");
  for (const a::HostTransport& t : transports) {
    for (bool exact : {false, true}) {
      if (json) {
        (void)a::claude_matches_transport(*json, t, exact);
        if (json->is_object()) {
          for (const auto& [key, value] : json->items()) (void)a::claude_matches_transport(value, t, exact);
        }
      }
      if (toml) {
        (void)a::codex_matches_transport(*toml, t, exact);
        for (const auto& entry : toml->entries) {
          if (const auto* table = entry.value.table()) (void)a::codex_matches_transport(*table, t, exact);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      guards(text);
      break;
    case 1:
      if (toolhost::agent_guard::bundle_engages_replace(text) && text.find('r') == std::string_view::npos) {
        finding("a bundle without r engaged replace");
      }
      break;
    case 2:
      codex_block(text);
      break;
    case 3:
      managed_block(text);
      break;
    case 4:
      rc_block(text);
      break;
    case 5:
      (void)a::parse_toml_materialized(text, "fuzz");
      break;
    default:
      matchers(text);
      break;
  }
  return 0;
}
