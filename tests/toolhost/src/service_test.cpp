// The hub's user service: the unit text, systemd's quoting, the durability warning, and
// install and uninstall against the logging systemctl stand-in, whose call log shows
// what systemd was asked; the written units pass `systemd-analyze verify`.
#include "toolhost/src/service.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/toolhost/systemctl_stand_in.hpp"

namespace {

namespace fs = std::filesystem;
namespace service = toolhost::service;
using base_test::EnvGuard;

// The port here belongs to the service description; unit_contents and install take their own port
// argument, and the tests pass others (7000, 7979) to show that the argument is what lands in
// ExecStart.
service::Service olvet_service() { return {"olvet", 7977, "Olvet MCP hub (loopback HTTP)", {}, {}, std::nullopt}; }
// Differs from the first service by a fixed environment setting, which must appear in the unit as
// Environment=MORVEX_CLI=1.
service::Service morvex_service() {
  return {"morvex", 7978, "morvex MCP hub (loopback HTTP)", {{"MORVEX_CLI", "1"}}, {}, std::nullopt};
}

// A missing file becomes a visible marker, so a comparison fails with a readable difference
// instead of an access to an empty result.
std::string read(const fs::path& path) { return base::atomic_file::read_file(path).value_or("<unreadable>"); }

// The expected text is written out by hand and not taken from the service code, so a change to the
// unit's wording, comments included, has to be made in both places.
constexpr const char* kHead =
    "[Unit]\n"
    "# Keep the hub resident so agent hosts always have a URL to connect to.\n"
    "# Without this a reboot leaves every host config pointing at a dead port,\n"
    "# which presents as \"MCP server unavailable\" with no obvious cause.\n";
constexpr const char* kTail =
    "# A host crash must not take this down; neither should a crash of its own.\n"
    "Restart=always\n"
    "RestartSec=2\n"
    "\n"
    "# A loopback-only listener holding a bearer token gets no more of the\n"
    "# system than it needs. PrivateTmp is safe: a product's own lock state\n"
    "# lives under its repository, never in /tmp.\n"
    "NoNewPrivileges=true\n"
    "PrivateTmp=true\n"
    "ProtectSystem=full\n"
    "\n"
    "StandardOutput=journal\n"
    "StandardError=journal\n";

// Puts the expected unit together from values that are already in their escaped form; it does no
// quoting itself. The env text brings its own line ends, one per setting, and the extra newline
// behind it leaves a blank line before the tail even when env is empty.
std::string unit(const std::string& description, const std::string& exec, const std::string& workdir,
                 const std::string& env, const std::string& name) {
  return std::string(kHead) + "Description=" + description +
         "\nAfter=default.target\n\n"
         "# Rate-bound the restarts configured below. These two keys belong to this\n"
         "# section; systemd ignores them in the service section, which would\n"
         "# silently leave a crash loop unbounded.\n"
         "StartLimitIntervalSec=60\nStartLimitBurst=5\n\n[Service]\nType=simple\nExecStart=" +
         exec + "\nWorkingDirectory=" + workdir + "\n" + env + "\n" + kTail + "SyslogIdentifier=" + name +
         "-serve\n\n[Install]\nWantedBy=default.target\n";
}

TEST(ServiceUnit, TheUnitText) {
  EXPECT_EQ(olvet_service().unit_contents("/usr/bin/olvet", 7977, "/home/ann"),
            unit("Olvet MCP hub (loopback HTTP)", "/usr/bin/olvet serve --port 7977", "/home/ann", "", "olvet"));
  // The same characters are treated differently by position. A space puts the program path in
  // quotes, but the working directory takes the rest of its line, so its space and its $ stay as
  // they are and only % is doubled: a b$c%d becomes a b$c%%d.
  EXPECT_EQ(morvex_service().unit_contents("/opt/my bin/morvex", 7979, "/home/a b$c%d"),
            unit("morvex MCP hub (loopback HTTP)", "\"/opt/my bin/morvex\" serve --port 7979", "/home/a b$c%%d",
                 "Environment=MORVEX_CLI=1\n", "morvex"));
  service::Service with_socket = olvet_service();
  with_socket.runtime_dir_environment = {{"SSH_AUTH_SOCK", "ssh/agent 1.sock"}};
  with_socket.comment = "Why the socket:\r\n\nit moves";
  // In the program path both % and $ are doubled. The comment loses its carriage return, and each
  // line, the blank one too, gets its own # so that none can be read as a setting. The %t stays
  // single because systemd must expand it to the runtime directory; the space in the socket path
  // puts the whole assignment in quotes.
  EXPECT_EQ(with_socket.unit_contents("/a%b$c", 1, "/h"),
            unit("Olvet MCP hub (loopback HTTP)", "/a%%b$$c serve --port 1", "/h",
                 "# Why the socket:\n# \n# it moves\nEnvironment=\"SSH_AUTH_SOCK=%t/ssh/agent 1.sock\"\n", "olvet"));
  // A comment without environment settings is not written.
  service::Service comment_only = olvet_service();
  comment_only.comment = "unused";
  EXPECT_EQ(comment_only.unit_contents("/x", 2, "/"), olvet_service().unit_contents("/x", 2, "/"));
  EXPECT_EQ(olvet_service().unit_name(), "olvet-serve.service");
}

// Each text goes through two functions. The first only quotes and escapes; the second also doubles
// % and $, which systemd would otherwise expand. So 100% stays 100% in the first column of results
// and becomes 100%% in the second. A no-break space (bytes C2 A0) forces quotes like an ordinary
// one. Its literal is split before the b, because b is a hex digit and would be read as part of
// the escape.
TEST(ServiceUnit, Quoting) {
  struct Case {
    const char* text;
    const char* quoted;
    const char* value;
  } cases[] = {
      {"", "", ""},
      {"/usr/bin/olvet", "/usr/bin/olvet", "/usr/bin/olvet"},
      {"a b", "\"a b\"", "\"a b\""},
      {"a\tb", "\"a\tb\"", "\"a\tb\""},
      {"a\xC2\xA0" "b", "\"a\xC2\xA0" "b\"", "\"a\xC2\xA0" "b\""},
      {"it's", "\"it's\"", "\"it's\""},
      {"say \"x\"", "\"say \\\"x\\\"\"", "\"say \\\"x\\\"\""},
      {"C:\\x", "\"C:\\\\x\"", "\"C:\\\\x\""},
      {"100%", "100%", "100%%"},
      {"$HOME", "$HOME", "$$HOME"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service::quote_systemd_value(c.text), c.quoted) << c.text;
    EXPECT_EQ(service::systemd_value(c.text), c.value) << c.text;
  }
  // The result is the whole assignment, with the path placed below %t. Only the caller's path is
  // escaped: a%$ turns into a%%$$ while the leading %t keeps its single sign.
  EXPECT_EQ(service::systemd_runtime_dir_environment("SSH_AUTH_SOCK", "gnupg/S.agent"), "SSH_AUTH_SOCK=%t/gnupg/S.agent");
  EXPECT_EQ(service::systemd_runtime_dir_environment("K_1", "a%$"), "K_1=%t/a%%$$");
  // Healthy needs both answers: enabled in a lasting or runtime form, and active. Either one alone
  // is not enough.
  EXPECT_TRUE(service::systemd_status_is_healthy("enabled", "active"));
  EXPECT_TRUE(service::systemd_status_is_healthy("enabled-runtime", "active"));
  EXPECT_FALSE(service::systemd_status_is_healthy("enabled", "inactive"));
  EXPECT_FALSE(service::systemd_status_is_healthy("disabled", "active"));
}

// A bad name or path ends the process, so each call runs in a child process and the pattern is
// matched against what the child wrote to stderr. The paths cover an empty one, an absolute one,
// an empty part, a dot part, a step upwards and a trailing slash.
TEST(ServiceUnitDeathTest, RuntimeDirectoryPreconditions) {
  EXPECT_DEATH(service::systemd_runtime_dir_environment("A-B", "x"), "ASCII letters, digits, or underscores");
  EXPECT_DEATH(service::systemd_runtime_dir_environment("", "x"), "ASCII letters");
  for (const char* bad : {"", "/abs", "a//b", "a/./b", "../x", "a/"}) {
    EXPECT_DEATH(service::systemd_runtime_dir_environment("K", bad), "normalized relative path") << bad;
  }
}

TEST(ServiceUnit, DurabilityWarning) {
  // A directory counts wherever it stands in an absolute path: tmp under a home directory warns
  // just as /tmp does, and a Windows-style path is read with its backslashes as separators.
  for (const char* warned : {"/repo/target/release/olvet", "/tmp/olvet", "/home/ann/tmp/bin/olvet",
                             "/var/tmp/x/olvet", "/r/.olvet/worktrees/ISS-1/build/olvet", "C:\\tmp\\olvet",
                             "/dev/shm/x/olvet"}) {
    EXPECT_TRUE(service::Service::durability_warning("olvet", warned)) << warned;
  }
  {
    // The user's own TMPDIR, wherever it lies, and nothing beside it.
    base_test::EnvGuard tmpdir{"TMPDIR", "/scratch/run-7"};
    EXPECT_TRUE(service::Service::durability_warning("olvet", "/scratch/run-7/bin/olvet"));
    // The comparison stops at a path separator: /scratch/run-70 begins with the letters of
    // /scratch/run-7 but is another directory.
    EXPECT_FALSE(service::Service::durability_warning("olvet", "/scratch/run-70/bin/olvet"));
  }
  // The near misses. A worktree directory counts only under the service's own dot directory, so
  // .morvex is fine for olvet; targets is not target, since whole names are compared; and a
  // relative tmp/olvet is left alone.
  for (const char* fine : {"/usr/local/bin/olvet", "/home/ann/.cargo/bin/olvet", "/r/.morvex/worktrees/x/olvet",
                           "/opt/targets/olvet", "tmp/olvet"}) {
    EXPECT_FALSE(service::Service::durability_warning("olvet", fine)) << fine;
  }
  // The path appears with forward slashes although it was given with backslashes, and the name
  // fills both the advice and the command to run again.
  EXPECT_EQ(service::Service::durability_warning("morvex", "C:\\tmp\\morvex"),
            "the unit will start C:/tmp/morvex, which is a build/temporary location \xE2\x80\x94 reinstall morvex and "
            "re-run `morvex serve --install-service` so the service points at the installed binary");
}

// Points the home and configuration directories at a temporary tree, so install writes there and
// not into the account running the tests. The guards and the log path read tmp.path in their
// initializers, and members are built in order of declaration, so tmp has to stay first.
class ServiceInstall : public ::testing::Test {
 protected:
  base_test::TempDir tmp;
  EnvGuard home{"HOME", (tmp.path / "home").c_str()};
  EnvGuard config{"XDG_CONFIG_HOME", (tmp.path / "config").c_str()};
  EnvGuard state{"STANDIN_SYSTEMCTL_STATE", nullptr};
  EnvGuard fail{"STANDIN_SYSTEMCTL_FAIL", nullptr};
  EnvGuard enabled{"STANDIN_SYSTEMCTL_ENABLED", nullptr};
  EnvGuard active{"STANDIN_SYSTEMCTL_ACTIVE", nullptr};
  toolhost_test::SystemctlStandIn stand_in{tmp.path / "systemctl.log"};
  fs::path unit_path = tmp.path / "config" / "systemd" / "user" / "olvet-serve.service";

  // No log file means systemctl was not called, which reads as an empty log and not as the
  // unreadable marker.
  std::string calls() { return fs::exists(stand_in.log) ? read(stand_in.log) : ""; }
};

TEST_F(ServiceInstall, InstallsEnablesAndAsks) {
  fs::create_directories(tmp.path / "home");
  auto outcome = olvet_service().install(7977);
  ASSERT_TRUE(outcome) << outcome.message();
  // The outcome has two layers: a failed step is an error with a message, while a success holds
  // one of several results. Having no session is one of those results, so the kind has to be
  // checked as well.
  const auto* installed = std::get_if<service::Installed>(&*outcome);
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->unit_path, unit_path);
  EXPECT_EQ(installed->enabled, "enabled");
  EXPECT_EQ(installed->active, "active");
  EXPECT_TRUE(installed->healthy);
  // The order matters: the session is probed before anything else, and daemon-reload comes before
  // enable so that systemd has read the new unit by the time it starts it. The last two calls
  // supply the enabled and active texts of the result.
  EXPECT_EQ(calls(),
            "--user is-system-running\n--user daemon-reload\n--user enable --now olvet-serve.service\n"
            "--user is-enabled olvet-serve.service\n--user is-active olvet-serve.service\n");
  // The unit starts this test program, wherever its checkout is: the warning is the
  // one for that path (the cases of the warning are above).
  std::error_code ec;
  // The link leads to the running test binary, the same program the unit is expected to start, so
  // the expected text follows the build directory.
  const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  EXPECT_EQ(installed->warning, service::Service::durability_warning("olvet", exe));
  EXPECT_EQ(read(unit_path), olvet_service().unit_contents(exe, 7977, (tmp.path / "home").string()));

  // Enabled but not active: installed, not healthy.
  EnvGuard inactive("STANDIN_SYSTEMCTL_ACTIVE", "inactive");
  // Installing over an existing unit is allowed and rewrites it: the file now names port 7000. The
  // call still succeeds while inactive, so callers must look at healthy and not just at success.
  auto again = olvet_service().install(7000);
  ASSERT_TRUE(again) << again.message();
  EXPECT_FALSE(std::get<service::Installed>(*again).healthy);
  EXPECT_NE(read(unit_path).find("serve --port 7000\n"), std::string::npos);
}

TEST_F(ServiceInstall, ASessionIsReachableUnlessOffline) {
  struct Case {
    const char* state;
    bool reachable;
  } cases[] = {{"running", true}, {"degraded", true}, {"starting", true}, {"offline", false}, {"", false}};
  // The function returns a reason when there is no session and nothing when there is one, hence
  // the negation. A degraded or starting session can still take requests; only offline and an
  // empty answer count as unreachable.
  for (const Case& c : cases) {
    EnvGuard state_now("STANDIN_SYSTEMCTL_STATE", c.state);
    EXPECT_EQ(!service::Service::systemd_user_available(), c.reachable) << c.state;
  }
  // Drops the probes logged by the loop above, so the log checked below holds only what install
  // and uninstall asked.
  fs::remove(stand_in.log);
  EnvGuard offline("STANDIN_SYSTEMCTL_STATE", "offline");
  for (auto outcome : {olvet_service().install(7977), olvet_service().uninstall()}) {
    ASSERT_TRUE(outcome) << outcome.message();
    EXPECT_EQ(std::get<service::Unavailable>(*outcome).reason,
              "no systemd --user session is available here, so nothing was installed");
  }
  EXPECT_FALSE(fs::exists(tmp.path / "config" / "systemd"));
  // One probe each and nothing more: both stop before they touch a file or ask systemd to change
  // anything.
  EXPECT_EQ(calls(), "--user is-system-running\n--user is-system-running\n");
  // No systemctl at all: no session either.
  EnvGuard no_path("PATH", (tmp.path / "nothing").c_str());
  EXPECT_TRUE(service::Service::systemd_user_available());
}

// Each block sets one failure and lifts it at its closing brace. The blocks build on each other:
// the unit file left by the first is still there when the last one checks that uninstall kept it.
TEST_F(ServiceInstall, FailuresNameTheStepAndKeepWhatWasDone) {
  {
    EnvGuard reload("STANDIN_SYSTEMCTL_FAIL", "daemon-reload");
    auto outcome = olvet_service().install(7977);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.message(), "systemctl --user daemon-reload failed: Failed to daemon-reload: stand-in failure");
    EXPECT_TRUE(fs::exists(unit_path)) << "the unit written before stays";
  }
  {
    EnvGuard enable("STANDIN_SYSTEMCTL_FAIL", "enable");
    auto outcome = olvet_service().install(7977);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.message(),
              "systemctl --user enable --now olvet-serve.service failed: Failed to enable: stand-in failure");
  }
  {
    // The unit directory cannot be made: its parent is a file.
    EnvGuard config_file("XDG_CONFIG_HOME", (tmp.path / "file").c_str());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "file", "x").ok());
    auto outcome = olvet_service().install(7977);
    ASSERT_FALSE(outcome);
    // Only the start of the message is compared, because the reason after the colon is the
    // operating system's text.
    EXPECT_EQ(outcome.message().rfind("create " + (tmp.path / "file" / "systemd" / "user").string() + ": ", 0), 0u)
        << outcome.message();
  }
  {
    EnvGuard disable("STANDIN_SYSTEMCTL_FAIL", "disable");
    auto outcome = olvet_service().uninstall();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.message(),
              "systemctl --user disable --now olvet-serve.service failed, so the service may still be running: "
              "Failed to disable: stand-in failure");
    // While the service may still be running, its unit has to stay, or the user would have no unit
    // left to stop it by. So disable comes first, and the file goes only after that has worked.
    EXPECT_TRUE(fs::exists(unit_path));
  }
}

TEST_F(ServiceInstall, UninstallRemovesTheUnit) {
  ASSERT_TRUE(olvet_service().install(7977));
  fs::remove(stand_in.log);
  auto removed = olvet_service().uninstall();
  ASSERT_TRUE(removed) << removed.message();
  // The flag tells whether there was a unit file to remove; the second uninstall below gets the
  // same path with false.
  EXPECT_EQ(std::get<service::Removed>(*removed), (service::Removed{unit_path, true}));
  EXPECT_FALSE(fs::exists(unit_path));
  EXPECT_EQ(calls(), "--user is-system-running\n--user disable --now olvet-serve.service\n--user daemon-reload\n");
  // Nothing to remove, and a disable that fails harmlessly for a unit that is gone.
  EnvGuard disable("STANDIN_SYSTEMCTL_FAIL", "disable");
  auto again = olvet_service().uninstall();
  ASSERT_TRUE(again) << again.message();
  EXPECT_EQ(std::get<service::Removed>(*again), (service::Removed{unit_path, false}));
  // Sets the same variable as the guard before it, so now disable works and the reload fails. The
  // reload is asked for even when no unit file was left.
  EnvGuard reload("STANDIN_SYSTEMCTL_FAIL", "daemon-reload");
  auto failed = olvet_service().uninstall();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "removed " + unit_path.string() +
                                  " but systemctl --user daemon-reload failed: Failed to daemon-reload: stand-in failure");
}

// systemd's own reader accepts the units (system mode: --user needs a runtime directory
// of a session).
TEST(ServiceUnit, SystemdVerifiesTheUnits) {
  base_test::TempDir tmp;
  service::Service with_socket = olvet_service();
  with_socket.runtime_dir_environment = {{"SSH_AUTH_SOCK", "ssh/agent.sock"}};
  with_socket.comment = "The SSH agent socket moves with each login.";
  // Two entries share a file name; the loop writes and verifies one at a time, so the later unit
  // simply replaces the earlier.
  const std::pair<const char*, service::Service> units[] = {
      {"olvet-serve.service", olvet_service()},
      {"morvex-serve.service", morvex_service()},
      {"olvet-serve.service", with_socket},
  };
  for (const auto& [file, svc] : units) {
    const fs::path path = tmp.path / file;
    // The program is one that exists, since the check also looks at the executable, and the home
    // path holds a space, $ and % so that the escaping meets systemd's real parser.
    ASSERT_TRUE(base::atomic_file::write_file_atomic(path, svc.unit_contents("/bin/true", 7977, "/home/a b$c%d")).ok());
    base::process::Command verify{"systemd-analyze", {"verify", path.string()}};
    const auto outcome = base::process::run_with_timeout(verify, std::chrono::seconds(30));
    const auto* finished = std::get_if<base::process::Finished>(&outcome);
    // A run that could not start or passed the 30 seconds gives another kind of outcome; without
    // this stop the next line would follow a null pointer.
    ASSERT_NE(finished, nullptr) << "systemd-analyze did not run";
    EXPECT_TRUE(finished->success()) << finished->err;
    // An exit code of success is not enough: systemd reports ignored or misplaced keys as warnings
    // on stderr, so that text has to be empty too.
    EXPECT_EQ(finished->err, "") << read(path);
  }
}

}  // namespace
