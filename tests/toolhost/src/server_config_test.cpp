// The server configuration: defaults, builders that replace, the environment prefix
// and the owner texts.
#include "toolhost/src/server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using toolhost::server::ServerConfig;
namespace server = toolhost::server;

TEST(ServerConfig, DefaultsAndBuilders) {
  int released = 0;
  // The custom deleter makes the hook's lifetime visible: released rises only when the last owner
  // of the pointer goes away.
  std::shared_ptr<int> counted(new int(0), [&released](int* p) {
    ++released;
    delete p;
  });
  ServerConfig c = ServerConfig::make("olvet", "1.2", "/repo")
                       .with_instructions("use it")
                       .with_mutation_hook([counted](const auto&, std::string_view, auto&) { return std::nullopt; });
  // From here the hook's capture is what keeps the counter's pointer alive, so released can reach
  // 1 only if the stored hook is destroyed.
  counted.reset();
  EXPECT_EQ(c.env_prefix, "OLVET");
  EXPECT_EQ(c.tool_context.server_name, "olvet");
  EXPECT_EQ(c.tool_context.root, "/repo");
  EXPECT_EQ(c.owner_source, "toolhost_sidecar");
  EXPECT_EQ(c.owner_prose.code, -32010);
  EXPECT_TRUE(c.owner_required);
  EXPECT_FALSE(c.inline_dispatch);
  EXPECT_FALSE(c.degraded_reads);
  EXPECT_FALSE(c.sidecar);
  EXPECT_EQ(c.instructions, "use it");
  EXPECT_EQ(released, 0);
  // This hook captures nothing. If the builder chained hooks or kept the old one beside it,
  // released would stay 0.
  c = std::move(c).with_mutation_hook([](const auto&, std::string_view, auto&) { return std::string("w"); });
  EXPECT_EQ(released, 1);  // the old hook is let go
  // An empty argument still sets the field, so set but empty stays distinct from the unset state
  // checked above.
  c = std::move(c).annotate_degraded_reads({});
  ASSERT_TRUE(c.degraded_reads);
  EXPECT_TRUE(c.degraded_reads->empty());
}

TEST(ServerConfig, EnvironmentPrefix) {
  // One underscore stands for one character, not one byte: the two bytes c3 a9 followed by 7 give
  // _7. The lone invalid byte ff gives one as well. The literal is split before the 7 because a
  // hex escape would otherwise take that digit in.
  for (const auto& [name, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"", "TOOLHOST"}, {"olvet", "OLVET"}, {"a-b", "A_B"}, {"x.y z", "X_Y_Z"}, {"\xc3\xa9" "7", "_7"},
           {"Mo9", "MO9"}, {"\xff", "_"}}) {
    EXPECT_EQ(server::default_env_prefix(name), prefix) << name;
  }
}

TEST(OwnerProse, Texts) {
  const server::OwnerProse p;
  EXPECT_EQ(p.down("gone"),
            "resident owner unavailable \u2014 mutation refused; no changes were made. The resident owner is down and "
            "could not be re-elected (gone). Restart the app owner process and retry.");
  EXPECT_EQ(p.reelected_unreachable("refused"),
            "resident owner unavailable \u2014 mutation refused; no changes were made. A fresh resident owner was "
            "elected but could not be reached (refused). Restart the app owner process and retry.");
  // Unlike the two refusals above, this text must not claim that nothing changed, since the owner
  // had already accepted the request.
  EXPECT_EQ(p.ambiguous_commit("eof"),
            "write may have committed; verify before retrying. The resident owner accepted the request but the "
            "response was not received (eof). Confirm with a read before any retry; reuse mutation_id when retrying "
            "creates. Restart the app owner process.");
}

}  // namespace
