/*
 * Builds source spans from syntax nodes and picks out calls with a side effect by comparing
 * receiver and callee text with a fixed list of words. No types are resolved: a call counts when
 * its receiver contains a marker and its callee equals a name of the same group.
 */
#include "tarnwick/src/calls/model.hpp"

#include <array>
#include <string_view>

#include "tarnwick/src/syntax_node.hpp"

namespace tarnwick::calls::model {

CallSpan CallSpan::from_node(TSNode node) {
  return CallSpan{ts_node_start_byte(node), ts_node_end_byte(node), syntax_node::start_line(node),
                  syntax_node::end_line(node)};
}

namespace {

struct EffectGroup {
  EffectKind kind;
  std::vector<std::string_view> markers;
  std::vector<std::string_view> names;
};

// Built on the first call and reused afterwards. Group order matters, since the first group that
// fits a call wins.
const std::vector<EffectGroup>& effect_groups() {
  static const std::vector<EffectGroup> groups = {
      {EffectKind::FileSystem,
       {"std::fs", "std::filesystem", "fs", "pathlib", "os."},
       {"write", "create", "remove", "rename", "write_all", "remove_dir", "remove_file"}},
      {EffectKind::Database,
       {"sqlx", "diesel", "rusqlite", "database/sql", "sqlite", "psycopg"},
       {"query", "execute", "query_one", "query_row"}},
      {EffectKind::Network,
       {"reqwest", "requests", "urllib", "net/http", "http", "axios", "URLSession"},
       {"get", "put", "Get", "Put", "post", "send", "Post", "delete", "Delete", "request", "dataTask"}},
      {EffectKind::Process,
       {"std::process", "subprocess", "os/exec", "child_process"},
       {"run", "call", "exec", "spawn", "output"}},
      {EffectKind::Storage, {"localStorage", "UserDefaults"}, {"set", "setItem", "removeItem", "removeObject"}},
      {EffectKind::Console, {"console", "std::io"}, {"log", "error", "println"}},
  };
  return groups;
}

}  // namespace

std::vector<EffectCall> effect_calls_from_calls(const std::vector<CallSite>& calls, bool in_test_file,
                                                const std::vector<std::pair<std::uint64_t, std::uint64_t>>& test_spans) {
  std::vector<EffectCall> out;
  for (const CallSite& site : calls) {
    // Type references and value uses are dropped here, as are calls without receiver text.
    if (site.kind != CallSiteKind::Call || !site.has_receiver || !site.receiver) continue;
    const std::string& receiver = *site.receiver;
    for (const EffectGroup& group : effect_groups()) {
      bool marked = false;
      // Substring match: "std::fs" contains "fs", so a callee "write" on it becomes FileSystem.
      for (std::string_view m : group.markers) marked = marked || receiver.find(m) != std::string::npos;
      if (!marked) continue;
      bool named = false;
      for (std::string_view n : group.names) named = named || site.callee == n;
      if (!named) continue;
      bool in_test = in_test_file;
      for (const auto& [start, end] : test_spans) {
        in_test = in_test || (start <= site.span.start_line && site.span.end_line <= end);
      }
      out.push_back(EffectCall{site.callee, site.caller, receiver, site.span, in_test, group.kind});
      // Limits a call to one effect.
      break;
    }
  }
  return out;
}

}  // namespace tarnwick::calls::model
