// The self-reinstall with CMake on tiny checkouts in temporary folders and a temporary
// home: where it installs, which set-aside images go, and what a failed install leaves.
#include "src/model/self_reinstall.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/src/process.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace olvet::model::self_reinstall {
namespace {

namespace fs = std::filesystem;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;

// A temporary home with no install prefix named; its bin folder.
struct Home {
  // Members initialise in declaration order, so the folder has to exist before the guard below
  // reads its path. Destruction runs in reverse, so the guards end before the folder does.
  TempRepo dir;
  EnvGuard home{"HOME", dir.root.c_str()};
  // A value in the caller's environment would take precedence over HOME and send the install
  // outside this folder, so the prefix starts out cleared.
  EnvGuard prefix{"CMAKE_INSTALL_PREFIX", nullptr};
  EnvGuard profile{"USERPROFILE", nullptr};
  fs::path bin() const { return dir.root / ".local" / "bin"; }
  // Puts a previous binary in place. The text is a shell script with mode 0755, so a test can run
  // it as well as read it.
  void install_old(std::string_view text) const {
    dir.write(".local/bin/olvet", text);
    ::chmod((bin() / "olvet").c_str(), 0755);
  }
};

// A checkout whose `olvet` prints `greeting`; `source` replaces the whole program.
struct Checkout {
  // Holds the source tree handed to reinstall(). The project asks for C only and installs into
  // `bin`, relative to whatever prefix the install is given.
  TempRepo dir;
  explicit Checkout(std::string_view greeting) {
    dir.write("CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(tiny C)\nadd_executable(olvet main.c)\n"
              "install(TARGETS olvet RUNTIME DESTINATION bin)\n");
    say(greeting);
  }
  // Rewrites main.c, so the next reinstall has something new to compile. The doubled braces are
  // fmt escapes. The greeting lands unescaped in a C string literal, so it must not hold quotes or
  // backslashes.
  void say(std::string_view greeting) const {
    dir.write("main.c", fmt::format("#include <stdio.h>\nint main(void) {{ puts(\"{}\"); return 0; }}\n", greeting));
  }
};

// Gives the standard output of a successful run. Any other result becomes a marker text, so a
// comparison fails with a readable value. `puts` adds the newline, hence "v1\n" for the greeting
// "v1".
std::string run_output(const fs::path& program) {
  const auto o = base::process::run(base::process::Command{program.string(), {}});
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr && f->success() ? f->out : std::string("<did not run>");
}

TEST(SelfReinstall, InstallPrefixFromTheEnvironment) {
  struct Case {
    const char* prefix;
    const char* home;
    const char* profile;
    std::optional<fs::path> expected;
  };
  // A non-empty prefix is used as it stands, without `.local`. An empty variable counts as not
  // set: the second row falls through "" to HOME and gives /home/ann/.local. USERPROFILE is used
  // only when HOME gives nothing.
  const Case cases[] = {
      {"/opt/o", "/home/ann", "C:/Users/ann", fs::path("/opt/o")},
      {"", "/home/ann", nullptr, fs::path("/home/ann/.local")},
      {nullptr, "/home/ann", "C:/Users/ann", fs::path("/home/ann/.local")},
      {nullptr, nullptr, "/users/ann", fs::path("/users/ann/.local")},
      {nullptr, "", "", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // The guards live for one pass of the loop, so each row sets all three variables itself and
    // inherits nothing from the row before.
    EnvGuard prefix("CMAKE_INSTALL_PREFIX", c.prefix);
    EnvGuard home("HOME", c.home);
    EnvGuard profile("USERPROFILE", c.profile);
    auto got = install_prefix();
    ASSERT_EQ(got.ok(), c.expected.has_value()) << (got.ok() ? got->string() : got.message());
    if (c.expected) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      // With nothing to go by, the message has to name all three variables, so the user learns
      // every way to fix it.
      for (const char* name : {"CMAKE_INSTALL_PREFIX", "HOME", "USERPROFILE"}) {
        EXPECT_NE(got.message().find(name), std::string::npos) << got.message();
      }
      EXPECT_NE(got.message().find("none of"), std::string::npos) << got.message();
    }
  }
}

TEST(SelfReinstall, WithoutAnyHomeNothingIsTouched) {
  TempRepo t;
  EnvGuard prefix("CMAKE_INSTALL_PREFIX", nullptr);
  EnvGuard home("HOME", nullptr);
  EnvGuard profile("USERPROFILE", nullptr);
  EXPECT_FALSE(reinstall(t.root).ok());
  // The prefix has to be resolved before any build work begins; otherwise a refused run would
  // leave a build folder in the checkout.
  EXPECT_FALSE(fs::exists(t.root / kBuildFolder));
}

TEST(SelfReinstall, LeftOverImagesByTheirNames) {
  TempRepo t;
  // A name goes only if it starts with exactly `olvet.old-`. What follows may be anything, even
  // nothing, so "olvet.old-" goes while "olvet.old" and "xolvet.old-1" stay.
  const std::pair<std::string, bool> cases[] = {
      {"olvet.old-", true},          {"olvet.old-1765000000", true}, {"olvet.old-x.y", true},
      {"olvet.old", false},          {"olvet.older", false},         {"olvetold-1", false},
      {"olvet", false},              {"xolvet.old-1", false},        {"morvex.old-1", false},
  };
  for (const auto& [name, _] : cases) t.write("bin/" + name, "x");
  t.write("bin/olvet.old-dir/inside", "x");  // not empty: its deletion fails and is skipped
  std::vector<fs::path> cleaned = clean_left_over_images(t.root / "bin");
  // A directory listing has no fixed order, so both lists are sorted before they are compared.
  std::sort(cleaned.begin(), cleaned.end());
  std::vector<fs::path> expected;
  for (const auto& [name, goes] : cases) {
    EXPECT_EQ(fs::exists(t.root / "bin" / name), !goes) << name;
    if (goes) expected.push_back(t.root / "bin" / name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cleaned, expected);
  EXPECT_TRUE(fs::exists(t.root / "bin/olvet.old-dir/inside"));
  // A missing bin folder is the normal state before a first install and gives an empty list, not
  // an error.
  EXPECT_TRUE(clean_left_over_images(t.root / "no-such-folder").empty());

  // The number is appended after `.old-`, which is the form the cleaning above looks for. A later
  // run can therefore find and delete what this one set aside.
  EXPECT_EQ(aside_path("/h/.local/bin/olvet", 1765432100), fs::path("/h/.local/bin/olvet.old-1765432100"));
  EXPECT_EQ(aside_path("/h/.local/bin/olvet", 0), fs::path("/h/.local/bin/olvet.old-0"));
}

TEST(SelfReinstall, AFailedConfigurePutsThePreviousBinaryBack) {
  Home home;
  home.install_old("#!/bin/sh\necho old\n");
  // This left-over should disappear even though the install then fails, because cleaning is not
  // undone with the rest.
  home.dir.write(".local/bin/olvet.old-12", "older");
  TempRepo empty_checkout;  // no CMakeLists.txt: the configure step fails at once
  auto out = reinstall(empty_checkout.root);
  ASSERT_FALSE(out.ok());
  EXPECT_NE(out.message().find("The install command failed with exit status"), std::string::npos) << out.message();
  EXPECT_NE(out.message().find("the previous binary was put back at " + (home.bin() / "olvet").string()),
            std::string::npos)
      << out.message();
  EXPECT_EQ(git_test::file_text(home.bin() / "olvet"), "#!/bin/sh\necho old\n");
  // Exactly one file may remain: the old-12 image was cleaned, and the copy set aside in this run
  // was moved back under its own name.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(home.bin())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"olvet"});
}

TEST(SelfReinstallLongTest, NothingInstalledYetThenTwoReinstallsInARow) {
  Home home;
  Checkout checkout("v1");
  auto first = reinstall(checkout.dir.root);
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->bin_dir, home.bin());
  EXPECT_EQ(first->executable, "olvet");
  // The bin folder does not exist yet, so there is neither an image to clean nor a binary to set
  // aside.
  EXPECT_TRUE(first->cleaned.empty());
  EXPECT_EQ(first->moved_aside, std::nullopt);
  EXPECT_EQ(first->exit_code, 0);
  EXPECT_EQ(run_output(home.bin() / "olvet"), "v1\n");

  checkout.say("v2");
  auto second = reinstall(checkout.dir.root);
  ASSERT_TRUE(second.ok()) << second.message();
  // The first install set nothing aside, so there is still nothing to clean. Images set aside by a
  // run are left for the next one.
  EXPECT_TRUE(second->cleaned.empty());
  ASSERT_TRUE(second->moved_aside.has_value());
  EXPECT_EQ(second->moved_aside->parent_path(), home.bin());
  EXPECT_EQ(second->moved_aside->filename().string().rfind("olvet.old-", 0), 0u);
  EXPECT_EQ(run_output(*second->moved_aside), "v1\n");  // the running image stays usable
  EXPECT_EQ(run_output(home.bin() / "olvet"), "v2\n");

  checkout.say("v3");
  auto third = reinstall(checkout.dir.root);
  ASSERT_TRUE(third.ok()) << third.message();
  // The v1 image from the second run is removed now, while v2 is set aside in its place. Repeated
  // reinstalls thus keep one old image at a time.
  EXPECT_EQ(third->cleaned, std::vector<fs::path>{*second->moved_aside});
  ASSERT_TRUE(third->moved_aside.has_value());
  EXPECT_EQ(run_output(*third->moved_aside), "v2\n");
  EXPECT_EQ(run_output(home.bin() / "olvet"), "v3\n");
}

TEST(SelfReinstallLongTest, InstallPrefixVariableWins) {
  Home home;
  TempRepo prefix;
  // Home has cleared this variable, so the new guard must come after it to take effect.
  EnvGuard named("CMAKE_INSTALL_PREFIX", prefix.root.c_str());
  Checkout checkout("prefixed");
  auto report = reinstall(checkout.dir.root);
  ASSERT_TRUE(report.ok()) << report.message();
  EXPECT_EQ(report->bin_dir, prefix.root / "bin");
  EXPECT_EQ(run_output(prefix.root / "bin" / "olvet"), "prefixed\n");
  // Checks that the default location was not even created when a prefix is named.
  EXPECT_FALSE(fs::exists(home.bin()));
}

TEST(SelfReinstallLongTest, AFailingBuildRestoresTheOldExecutable) {
  Home home;
  Checkout broken("v1");
  // The CMake files stay valid, so configuring succeeds and the compile step is the one that
  // fails.
  broken.dir.write("main.c", "this is not C\n");

  // Nothing installed: nothing to put back, and nothing appears.
  auto none = reinstall(broken.dir.root);
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.message().find("The install command failed with exit status"), std::string::npos) << none.message();
  // The message quotes the failing command, which tells a build failure from a configure failure.
  EXPECT_NE(none.message().find("--build"), std::string::npos) << none.message();
  EXPECT_EQ(none.message().find("previous binary"), std::string::npos) << none.message();
  EXPECT_FALSE(fs::exists(home.bin() / "olvet"));

  home.install_old("#!/bin/sh\necho old\n");
  auto failed = reinstall(broken.dir.root);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.message().find("the previous binary was put back at " + (home.bin() / "olvet").string()),
            std::string::npos)
      << failed.message();
  // Running the file, and not just reading it, shows that the restored binary kept its executable
  // bit.
  EXPECT_EQ(run_output(home.bin() / "olvet"), "old\n");
  for (const auto& e : fs::directory_iterator(home.bin())) EXPECT_EQ(e.path().filename(), "olvet");
}

}  // namespace
}  // namespace olvet::model::self_reinstall
