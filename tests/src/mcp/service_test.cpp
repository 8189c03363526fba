// The product hub as a user service: which push URLs count as SSH, the agent socket
// written into the unit in its two forms, and the unit as installed through the logging
// `systemctl` stand-in, checked by systemd's own reader.
#include "src/mcp/service.hpp"

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "src/mcp/mcp_fixture.hpp"
#include "toolhost/systemctl_stand_in.hpp"

namespace {

namespace fs = std::filesystem;
namespace service = olvet::mcp::service;
using base_test::EnvGuard;

TEST(McpServiceSsh, PushUrlForms) {
  struct Case {
    const char* url;
    bool ssh;
  };
  const Case cases[] = {
      {"ssh://git@example.com/team/repo.git", true},
      {"git@example.com:team/repo.git", true},
      {"example.com:repo", true},
      {"https://example.com/team/repo.git", false},
      {"file:///srv/repo.git", false},
      {"git+ssh://example.com/repo", false},
      {"SSH://example.com/repo", false},
      {"C:\\repos\\project", false},
      {"c:/repos/project", false},
      {"./dir:with/colon", false},
      {"dir/sub:path", false},
      {"/srv/origin.git", false},
      {"host:", false},
      {":path", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(service::push_url_is_ssh(c.url), c.ssh) << c.url;
}

// One repository is changed step by step, so each answer depends on the git commands before it.
TEST(McpServiceSsh, WhatGitSaysOfAFolder) {
  mcp_test::Home home;
  const fs::path plain = home.dir.root / "plain";
  fs::create_directories(plain);
  EXPECT_FALSE(service::folder_pushes_over_ssh(plain));  // no repository
  git_test::GitRepo repo;
  EXPECT_FALSE(service::folder_pushes_over_ssh(repo.root));  // no origin
  git_test::git(repo.root, {"remote", "add", "origin", "https://example.com/r.git"});
  EXPECT_FALSE(service::folder_pushes_over_ssh(repo.root));
  // Only the push URL changes and the fetch URL stays https, so a true answer can only come from
  // the push URL.
  git_test::git(repo.root, {"remote", "set-url", "--push", "origin", "git@example.com:r.git"});
  EXPECT_TRUE(service::folder_pushes_over_ssh(repo.root));  // the push URL, not the fetch URL
  // The folder passed in is itself among those asked: the same call is true for the repository and
  // false for the plain folder.
  EXPECT_TRUE(service::any_known_project_pushes_over_ssh(repo.root));
  EXPECT_FALSE(service::any_known_project_pushes_over_ssh(plain));
  // A push URL that is not UTF-8 is no SSH URL.
  git_test::git(repo.root, {"remote", "set-url", "--push", "origin", "git@example.com:r\xFF.git"});
  EXPECT_FALSE(service::folder_pushes_over_ssh(repo.root));
}

TEST(McpServiceSocket, BelowTheRuntimeDirectoryByComponentsElseAsItIs) {
  struct Case {
    const char* socket;
    const char* runtime_dir;  // null: unset
    const char* relative;     // null: written as it is
  };
  // Paths are compared by component after `.` and doubled slashes are dropped, so
  // `/run/user/1000/./ssh//agent.sock` gives `ssh/agent.sock`. `/run/user/10000` is not below
  // `/run/user/1000`, and a path that climbs out through `..` is kept whole.
  const Case cases[] = {
      {"/run/user/1000/keyring/ssh/agent.sock", "/run/user/1000", "keyring/ssh/agent.sock"},
      {"/run/user/1000/./ssh//agent.sock", "/run/user/1000/", "ssh/agent.sock"},
      {"/run/user/10000/agent.sock", "/run/user/1000", nullptr},  // a string prefix only
      {"/run/user/1000", "/run/user/1000", nullptr},              // nothing below it
      {"/run/user/1000/../1001/agent", "/run/user/1000", nullptr},
      {"/tmp/ssh-XYZ/agent.42", "/run/user/1000", nullptr},
      {"/run/user/1000/agent", nullptr, nullptr},
      {"relative/agent", "relative", "agent"},
  };
  for (const Case& c : cases) {
    const auto runtime = c.runtime_dir ? std::optional<std::string>(c.runtime_dir) : std::nullopt;
    auto got = service::hub_service_for(true, std::string(c.socket), runtime);
    ASSERT_TRUE(got.ok()) << c.socket;
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Exactly one of the two lists is filled; the variable must not be written twice.
    if (c.relative) {
      EXPECT_EQ(got->runtime_dir_environment, (Pairs{{"SSH_AUTH_SOCK", c.relative}})) << c.socket;
      EXPECT_TRUE(got->environment.empty()) << c.socket;
    } else {
      EXPECT_EQ(got->environment, (Pairs{{"SSH_AUTH_SOCK", c.socket}})) << c.socket;
      EXPECT_TRUE(got->runtime_dir_environment.empty()) << c.socket;
    }
    ASSERT_TRUE(got->comment) << c.socket;
    EXPECT_NE(got->comment->find("Permission denied (publickey)"), std::string::npos);
  }
  // Without SSH pushes nothing is captured, whatever the socket.
  auto plain = service::hub_service_for(false, std::string("/run/user/1000/agent"), std::string("/run/user/1000"));
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->environment.empty());
  EXPECT_TRUE(plain->runtime_dir_environment.empty());
  EXPECT_FALSE(plain->comment);
  EXPECT_EQ(plain->name, "olvet");
  EXPECT_EQ(plain->default_port, 7977);
  EXPECT_EQ(plain->description, "Olvet MCP hub (loopback HTTP)");
  // SSH pushes without a socket are an error, not a service that lacks the variable.
  auto unset = service::hub_service_for(true, std::nullopt, std::string("/run/user/1000"));
  ASSERT_FALSE(unset.ok());
  EXPECT_EQ(unset.message(),
            "a known project's push remote uses SSH but SSH_AUTH_SOCK is not set; start your SSH agent and reinstall "
            "the service");
}

// Empty text means success without a word on standard error, so a mere warning from systemd fails
// the caller's comparison too. The time limit keeps a stuck reader from hanging the test.
std::string systemd_verify(const fs::path& unit) {
  base::process::Command verify{"systemd-analyze", {"verify", unit.string()}};
  const auto outcome = base::process::run_with_timeout(verify, std::chrono::seconds(30));
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr) return "systemd-analyze did not run";
  return finished->success() ? finished->err : "failed: " + finished->err;
}

bool systemd_analyze_available() {
  // `command -v` is built into the shell, so it has to be run through /bin/sh.
  const auto o = base::process::run(base::process::Command{"/bin/sh", {"-c", "command -v systemd-analyze"}, {}});
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr && f->success();
}

TEST(McpServiceInstall, TheUnitCarriesTheSocketOfAnSshProjectOnly) {
  mcp_test::Home home;
  toolhost_test::SystemctlStandIn stand_in(home.dir.root / "systemctl.log");
  EnvGuard runtime("XDG_RUNTIME_DIR", (home.dir.root / "run").c_str());
  // The socket is set from the start, so its absence from the first unit is due to the https
  // remote and not to the environment.
  EnvGuard socket("SSH_AUTH_SOCK", (home.dir.root / "run" / "ssh" / "agent.sock").c_str());
  git_test::GitRepo repo;
  git_test::git(repo.root, {"remote", "add", "origin", "https://example.com/r.git"});

  auto plain = service::install(repo.root, 8123);
  ASSERT_TRUE(plain.ok()) << plain.message();
  // Points into `plain`, which must therefore live as long as the unit path is used below.
  const auto* installed = std::get_if<toolhost::service::Installed>(&*plain);
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->unit_path, home.dir.root / "xdg-config" / "systemd" / "user" / "olvet-serve.service");
  std::string unit = base::atomic_file::read_file(installed->unit_path).value_or("");
  EXPECT_NE(unit.find("serve --port 8123"), std::string::npos) << unit;
  EXPECT_EQ(unit.find("SSH_AUTH_SOCK"), std::string::npos) << unit;

  // Without --push this changes the one URL that serves both fetch and push.
  git_test::git(repo.root, {"remote", "set-url", "origin", "ssh://git@example.com/r.git"});
  auto ssh = service::install(repo.root, 8123);
  ASSERT_TRUE(ssh.ok()) << ssh.message();
  unit = base::atomic_file::read_file(installed->unit_path).value_or("");
  // systemd replaces %t with the runtime directory, so the unit holds only the part of the
  // socket's path below it.
  EXPECT_NE(unit.find("SSH_AUTH_SOCK=%t/ssh/agent.sock"), std::string::npos) << unit;
  EXPECT_NE(unit.find("# When Olvet pushes to an SSH remote"), std::string::npos) << unit;
  if (systemd_analyze_available()) {
    EXPECT_EQ(systemd_verify(installed->unit_path), "") << unit;
  }

  // The socket elsewhere is written as it is; a socket that is not Unicode, or none, writes nothing.
  EnvGuard elsewhere("SSH_AUTH_SOCK", "/tmp/ssh-agent dir/agent.1");
  ASSERT_TRUE(service::install(repo.root, 8123).ok());
  unit = base::atomic_file::read_file(installed->unit_path).value_or("");
  EXPECT_NE(unit.find("SSH_AUTH_SOCK=/tmp/ssh-agent dir/agent.1"), std::string::npos) << unit;
  if (systemd_analyze_available()) {
    EXPECT_EQ(systemd_verify(installed->unit_path), "") << unit;
  }
  for (const char* value : {"/tmp/agent\xFF", static_cast<const char*>(nullptr)}) {
    EnvGuard bad("SSH_AUTH_SOCK", value);
    // The earlier installs may have written the log; with it removed, a log found afterwards can
    // only come from this attempt.
    fs::remove(stand_in.log);
    // The port differs from the 8123 of the installed unit, so a unit rewritten in spite of the
    // refusal would show in the comparison below.
    auto refused = service::install(repo.root, 9000);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), value ? "SSH_AUTH_SOCK is not valid Unicode; cannot preserve it in the service"
                                       : "a known project's push remote uses SSH but SSH_AUTH_SOCK is not set; start "
                                         "your SSH agent and reinstall the service");
    EXPECT_EQ(base::atomic_file::read_file(installed->unit_path).value_or(""), unit) << "the unit stays";
    EXPECT_FALSE(fs::exists(stand_in.log)) << "systemctl was not asked";
  }
}

}  // namespace
