#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "src/model/project_registry.hpp"
#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNoDisplay = "olvet: cannot open the dashboard window: no display (DISPLAY is not set)\n";

// The launch without a display: the lock and the library run, the window does not.
class DashboardLaunchTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    env.emplace_back("DISPLAY", kUnset);
    env.emplace_back("WAYLAND_DISPLAY", kUnset);
  }

  fs::path data() const { return tmp / "data"; }
  fs::path lock_file(const fs::path& dir) const { return dir / "ui-instance.lock"; }

  // util-linux flock(1) holding the lock file until its input closes.
  Child hold(const fs::path& dir) {
    fs::create_directories(dir);
    Child holder = start_program("flock", {"-o", lock_file(dir).string(), "sh", "-c", "echo locked; read x; exit 0"});
    EXPECT_EQ(holder.read_line(10s), std::optional<std::string>("locked"));
    return holder;
  }

  std::vector<fs::path> library(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : olvet::model::project_registry::ProjectRegistry::load(dir / "projects.toml").projects) {
      out.push_back(e.path);
    }
    return out;
  }

  std::string already_running(const fs::path& root) {
    return "Olvet is already running; added " + root.string() +
           " to your project library \xe2\x80\x94 open it from the Library.\n";
  }
};

TEST_F(DashboardLaunchTest, WithoutADisplayTheLaunchTakesTheLockAndEndsWithOne) {
  init_store();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dash"}, std::vector<std::string>{}}) {
    Child child = start(args);
    const pid_t pid = child.pid;
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kNoDisplay);
    EXPECT_EQ(read(lock_file(data())), std::to_string(pid));
  }
  EXPECT_TRUE(library(data()).empty());
}

TEST_F(DashboardLaunchTest, ARunningDashboardGetsTheRootAddedToTheLibraryInstead) {
  init_store();
  Child holder = hold(data());
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = olvet({"dash"});
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, already_running(repo));
  EXPECT_GE(waited, 250ms);
  EXPECT_EQ(library(data()), std::vector<fs::path>{repo});

  // A linked worktree is the main repository's project.
  git(repo, {"worktree", "add", "-q", (tmp / "linked").string()});
  const RunResult linked = olvet({"dash"}, "", tmp / "linked");
  EXPECT_EQ(linked.status, 0);
  EXPECT_EQ(linked.err, already_running(repo));
  EXPECT_EQ(library(data()), std::vector<fs::path>{repo});

  // A library that cannot be written: only the failure is told.
  fs::remove(data() / "projects.toml");
  fs::create_directories(data() / "projects.toml");
  const RunResult failing = olvet({"dash"});
  EXPECT_EQ(failing.status, 0);
  EXPECT_EQ(failing.err.rfind("olvet: could not add " + repo.string() + " to the project library: ", 0), 0u)
      << failing.err;
  EXPECT_EQ(failing.err.find('\n'), failing.err.size() - 1);
  EXPECT_EQ(holder.finish().status, 0);
}

TEST_F(DashboardLaunchTest, ALeftoverLockFileIsTakenOverAndEachDataDirectoryHasItsOwnLock) {
  init_store();
  fs::create_directories(data());
  write(lock_file(data()), "99999999\n");
  Child child = start({"dash"});
  const pid_t pid = child.pid;
  EXPECT_EQ(child.finish().err, kNoDisplay);
  EXPECT_EQ(read(lock_file(data())), std::to_string(pid));

  const fs::path other = tmp / "other-data";
  Child holder = hold(other);
  EXPECT_EQ(olvet({"dash"}).err, kNoDisplay);  // its own lock is free
  env.emplace_back("OLVET_DATA_DIR", other.string());
  EXPECT_EQ(olvet({"dash"}).err, already_running(repo));
  EXPECT_EQ(holder.finish().status, 0);
}

TEST_F(DashboardLaunchTest, ADataDirectoryUnderAFileLaunchesWithoutTheLock) {
  write(tmp / "plain", "x");
  env.emplace_back("OLVET_DATA_DIR", (tmp / "plain" / "data").string());
  const RunResult r = olvet({"dash"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("olvet: single-instance lock unavailable; launching anyway.\n") + kNoDisplay);
}

// Every command starts without the dashboard's own libraries (its Markdown renderer, its
// ZIP writer and what they load, the window toolkit and web view): they cost each of the
// thousands of short commands a script runs. The dashboard's program still loads them.
TEST_F(DashboardLaunchTest, OnlyTheDashboardsProgramLoadsTheDashboardsLibraries) {
  // The dynamic loader's listing mode, as `ldd` asks for it: the file name of each
  // library it would map.
  const auto loaded = [&](const fs::path& program) {
    env.emplace_back("LD_TRACE_LOADED_OBJECTS", "1");
    const RunResult r = start_program(program.string(), {}).finish();
    env.pop_back();
    EXPECT_EQ(r.status, 0) << program << ": " << r.err;
    std::set<std::string> names;
    std::stringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos) continue;
      const std::size_t end = line.find_first_of(" \t", start);
      const std::string name = fs::path(line.substr(start, end - start)).filename().string();
      names.insert(name.substr(0, name.find(".so")));
    }
    return names;
  };
  const fs::path olvet_program = olvet_binary();
  const std::set<std::string> command = loaded(olvet_program);
  const std::set<std::string> dashboard = loaded(olvet_program.parent_path() / "olvet-dashboard");
  EXPECT_TRUE(command.count("libgit2")) << "the listing names no library of the commands";
  // What the dashboard links itself, and libzip's compression library under it.
  const struct {
    const char* library;
    bool linked_by_the_dashboard;
  } cases[] = {{"libmd4c", true},  {"libmd4c-html", true}, {"libzip", true},
               {"libgtk-3", true}, {"libwebkit2gtk-4.1", true}, {"libbz2", false}};
  for (const auto& c : cases) {
    EXPECT_FALSE(command.count(c.library)) << "olvet loads " << c.library;
    if (c.linked_by_the_dashboard) {
      EXPECT_TRUE(dashboard.count(c.library)) << "olvet-dashboard does not load " << c.library;
    }
  }
}

}  // namespace
}  // namespace cli_test
