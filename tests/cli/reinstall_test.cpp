// `reinstall` through the built program on a tiny CMake checkout, installing into a
// temporary home: a first install, a second one that sets the first aside and retires a
// real resident owner process, and a third that cleans the aside image and reports an
// owner registration it will not call.
#include <signal.h>

#include <thread>

#include "tests/cli/cli_fixture.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTail =
    "\nLong-lived host adapter processes drain on host disconnect; all subsequent store mutations are routed "
    "through the newly elected owner.\n";

class CliReinstallLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    env.emplace_back("CMAKE_INSTALL_PREFIX", kUnset);
    checkout = tmp / "source";
    write(checkout / "CMakeLists.txt",
          "cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\nadd_executable(olvet main.c)\n"
          "install(TARGETS olvet RUNTIME DESTINATION bin)\n");
    say("v1");
  }

  void say(const std::string& greeting) {
    write(checkout / "main.c", "#include <stdio.h>\nint main(void) { puts(\"" + greeting + "\"); return 0; }\n");
  }

  fs::path bin() const { return home / ".local" / "bin"; }

  // The report, after whatever the build printed before it.
  static std::string report_of(const RunResult& r) {
    const auto at = r.out.find("Reinstalled olvet into ");
    return at == std::string::npos ? r.out : r.out.substr(at);
  }

  std::string installed_says() {
    Child c = start_program((bin() / "olvet").string(), {}, tmp);
    return c.finish_within(5s).out;
  }

  std::vector<std::string> aside_images() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(bin())) {
      if (e.path().filename().string().starts_with("olvet.old-")) names.push_back(e.path().string());
    }
    return names;
  }

  fs::path checkout;
};

TEST_F(CliReinstallLongTest, InstallsSetsAsideAndRetiresTheResidentOwner) {
  const RunResult first = olvet({"reinstall", "--path", checkout.string()}, "", tmp);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(report_of(first), "Reinstalled olvet into " + bin().string() +
                                  ":\n  renamed-aside: (no prior binary)\n  cmake --install: exit 0\n"
                                  "  resident owner: none running for this workspace\n" +
                                  kTail);
  EXPECT_EQ(installed_says(), "v1\n");

  // A real resident owner of the checkout, publishing its endpoint where the program looks.
  const fs::path fixture = olvet_binary().parent_path() / "toolhost_fixture_server";
  ASSERT_TRUE(fs::exists(fixture)) << fixture;
  Child owner = start_program(fixture.string(), {"--path", (checkout / ".olvet").string(), "mcp-owner"}, tmp);
  struct KillUnlessEnded {
    pid_t pid;
    ~KillUnlessEnded() {
      if (pid > 0) ::kill(pid, SIGKILL);
    }
  } guard{owner.pid};
  const fs::path endpoint = checkout / ".olvet" / "cache" / "mcp-owner.json";
  for (int i = 0; i < 100 && !fs::exists(endpoint); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(endpoint));

  say("v2");
  const RunResult second = olvet({"reinstall", "--path", checkout.string()}, "", tmp);
  ASSERT_EQ(second.status, 0) << second.err;
  const auto aside = aside_images();
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_EQ(report_of(second), "Reinstalled olvet into " + bin().string() + ":\n  renamed-aside: " + aside[0] +
                                   "\n  cmake --install: exit 0\n"
                                   "  resident owner: retired; the next mutation will elect the new binary\n" +
                                   kTail);
  EXPECT_EQ(owner.finish_within(5s).status, 0) << "the owner ended of itself";
  guard.pid = -1;
  EXPECT_EQ(installed_says(), "v2\n");

  // A registration naming an address off the loopback is never called, and the reinstall
  // still succeeds.
  write(endpoint, R"({"addr":"192.0.2.7:4000","token":"t","pid":1,"fingerprint":"f","response_timeout_ms":100,)"
                  R"("generation":"g"})");
  say("v3");
  const RunResult third = olvet({"reinstall", "--path", checkout.string()}, "", tmp);
  ASSERT_EQ(third.status, 0) << third.err;
  const auto third_aside = aside_images();
  ASSERT_EQ(third_aside.size(), 1U);
  EXPECT_EQ(report_of(third), "Reinstalled olvet into " + bin().string() + ":\n  renamed-aside: " + third_aside[0] +
                                  "\n  cleaned stranded images:\n    " + aside[0] + "\n  cmake --install: exit 0\n" +
                                  kTail);
  EXPECT_NE(third.err.find("  resident owner: reinstall succeeded, but stale-owner retirement needs attention: could "
                           "not parse resident owner registration " +
                           endpoint.string() + ": the address 192.0.2.7:4000 is not on the loopback interface\n"),
            std::string::npos)
      << third.err;
  EXPECT_EQ(installed_says(), "v3\n");

  // A build that fails is one error line, and the owner registration is left alone.
  write(checkout / "main.c", "this is not C\n");
  const RunResult broken = olvet({"reinstall", "--path", checkout.string()}, "", tmp);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out.find("Reinstalled olvet"), std::string::npos) << broken.out;
  EXPECT_NE(broken.err.find("Error: The install command failed with exit status"), std::string::npos) << broken.err;
  EXPECT_TRUE(fs::exists(endpoint));
  EXPECT_EQ(installed_says(), "v3\n");
}

}  // namespace
}  // namespace cli_test
