#pragma once
// A team on one bare `origin` (its members from `CliTest::member`): members that run as a
// registered person, started commands, and what a fresh clone of origin shows.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Arms origin's `hook` ("pre-receive": before the push is taken in; "post-receive": right
// after) to run `olvet args...` once, as a teammate in their clone, at the next push that
// reaches origin: what another clone does at that very moment. Its output goes to `out`.
inline void arm_origin_hook(const std::filesystem::path& origin, const std::string& hook,
                            const std::filesystem::path& clone,
                            const std::vector<std::pair<std::string, std::string>>& env,
                            const std::vector<std::string>& args, const std::filesystem::path& out) {
  const auto quoted = [](const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::filesystem::path armed = origin / (hook + ".armed");
  std::string script = "#!/bin/sh\n[ -e " + quoted(armed.string()) + " ] || exit 0\nrm -f " + quoted(armed.string()) +
                       "\nunset GIT_DIR GIT_QUARANTINE_PATH GIT_OBJECT_DIRECTORY GIT_ALTERNATE_OBJECT_DIRECTORIES\n"
                       "cd " + quoted(clone.string()) + " || exit 0\nenv";
  for (const auto& [key, value] : env) {
    if (value != kUnset) script += " " + quoted(key + "=" + value);
  }
  script += " " + quoted(olvet_binary().string());
  for (const std::string& arg : args) script += " " + quoted(arg);
  script += " >" + quoted(out.string()) + " 2>&1\nexit 0\n";
  const std::filesystem::path path = origin / "hooks" / hook;
  std::ofstream(path, std::ios::binary) << script;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  std::ofstream(armed) << "";
}

class CliTeamTest : public CliTest {
 protected:
  using CliTest::member;

  // A member whose commands run as `person`, a registered person.
  Member member(const std::string& name, const std::string& person) {
    Member m = CliTest::member(name);
    EXPECT_EQ(as(m, {"people", "use", person}).status, 0);
    return m;
  }

  // `olvet args...` started as the member, in its clone.
  Child start_as(const Member& m, const std::vector<std::string>& args) {
    const auto saved = env;
    env = m.env;
    Child child = start(args, m.dir);
    env = saved;
    return child;
  }

  // A new clone of origin, made with the test's own environment.
  std::filesystem::path fresh_clone() {
    const std::filesystem::path dir = tmp / ("fresh-" + std::to_string(++fresh_));
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    return dir;
  }

  // `show` of the issue in a new clone of origin.
  std::string shown_by_fresh_clone(const std::string& id) {
    const RunResult r = olvet({"show", id}, "", fresh_clone());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  // `list` in a new clone of origin.
  std::string listed_by_fresh_clone() {
    const RunResult r = olvet({"list"}, "", fresh_clone());
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  int fresh_ = 0;
};

}  // namespace cli_test
