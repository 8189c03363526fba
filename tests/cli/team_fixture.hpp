#pragma once
// A team on one bare `origin` (its members from `CliTest::member`): members that run as a
// registered person, started commands, and what a fresh clone of origin shows.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
