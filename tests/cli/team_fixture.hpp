#pragma once
// A team on one bare `origin`: each member a clone of it with a home, data and XDG
// folders and a git identity of their own.

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliTeamTest : public CliTest {
 protected:
  // One team member: a clone of origin and an environment of its own.
  struct Member {
    std::filesystem::path dir;
    std::vector<std::pair<std::string, std::string>> env;
  };

  // A clone of origin in tmp/<name> whose commands run as `person` (registered), or as
  // nobody in particular when it is empty.
  Member member(const std::string& name, const std::string& person) {
    Member m{tmp / name / "repo", env};
    const std::filesystem::path own = tmp / name;
    for (const char* dir : {"home", "data", "xdg-config", "xdg-data", "xdg-cache", "xdg-state"}) {
      std::filesystem::create_directories(own / dir);
    }
    write(own / "home" / ".gitconfig", "[user]\n\tname = " + name + "\n\temail = " + name +
                                           "@example.invalid\n[init]\n\tdefaultBranch = main\n");
    for (auto& [key, value] : m.env) {
      if (key == "HOME") value = (own / "home").string();
      if (key == "OLVET_DATA_DIR") value = (own / "data").string();
      if (key.starts_with("XDG_")) {
        std::string sub = key.substr(4, key.size() - 9);  // CONFIG, DATA, CACHE, STATE
        for (auto& c : sub) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        value = (own / ("xdg-" + sub)).string();
      }
    }
    git(tmp, {"clone", "-q", origin.string(), m.dir.string()});
    if (!person.empty()) {
      EXPECT_EQ(as(m, {"people", "use", person}).status, 0);
    }
    return m;
  }

  RunResult as(const Member& m, const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    return start_as(m, args, cwd).finish();
  }

  Child start_as(const Member& m, const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    const auto saved = env;
    env = m.env;
    Child child = start(args, cwd.empty() ? m.dir : cwd);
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
