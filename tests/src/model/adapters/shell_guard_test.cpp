// The product's shell guard over a temporary home: the shim and start-up files created,
// unchanged on a second run, removed again byte for byte, and paths the shell would
// interpret refused before anything is written.
#include "src/model/adapters/shell_guard.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "toolhost/src/shell_guard.hpp"

namespace {

namespace fs = std::filesystem;
namespace ad = olvet::model::adapters;
namespace th = toolhost::adapters;
using base_test::EnvGuard;

// Enabling and removing the guard run here against a temporary home, with HOME, XDG_DATA_HOME and
// PATH replaced for the length of each test. The cases place start-up files, call the enable
// helper or the adapter directly, and compare the returned pairs of path and action with the bytes
// on disk. The list begins with the shim's action, followed by one for each start-up file handled.
// The temporary folder is declared first because the paths and environment guards are built from
// it, and it is destroyed last.
class ProductShellGuard : public ::testing::Test {
 protected:
  base_test::TempDir tmp;
  fs::path home = tmp.path / "home";
  fs::path bin = tmp.path / "bin";
  fs::path shims = tmp.path / "data" / "olvet" / "shims";
  EnvGuard home_var{"HOME", home.c_str()};
  EnvGuard data_var{"XDG_DATA_HOME", (tmp.path / "data").c_str()};
  // The fake olvet is found in the first entry. The system folders must supply a real rg, since
  // without one the shim is skipped.
  EnvGuard path_var{"PATH", (bin.string() + ":/usr/bin:/bin").c_str()};

  void SetUp() override {
    fs::create_directories(home);
    write(bin / "olvet", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / "olvet", fs::perms::owner_all);  // a program on PATH, as the shim runs it
  }
  static std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok());
  }
  // A function that returns a value cannot use ASSERT, so a failure yields an empty list and the
  // callers' size checks stop the test.
  th::ActionList enable() {
    auto actions = ad::enable_shell_guard();
    EXPECT_TRUE(actions) << actions.message();
    return actions ? *actions : th::ActionList{};
  }
};

TEST_F(ProductShellGuard, Paths) {
  auto paths = ad::default_shell_guard_paths();
  ASSERT_TRUE(paths) << paths.message();
  EXPECT_EQ(paths->shim_dir, shims);
  EXPECT_EQ(paths->rc_files, (std::vector<fs::path>{home / ".profile", home / ".bashrc", home / ".zshrc"}));
  EXPECT_EQ(paths->guard, (bin / "olvet").string());
  // Unset, empty and relative alike: a relative shim folder would put a relative entry on PATH.
  for (const char* data : {static_cast<const char*>(nullptr), "", "rel/data"}) {
    // Each pass replaces the variable and restores it at the end of the pass; a null pointer
    // stands for unset.
    EnvGuard no_data("XDG_DATA_HOME", data);
    EXPECT_EQ(ad::default_shell_guard_paths()->shim_dir, home / ".local" / "share" / "olvet" / "shims")
        << (data ? data : "unset");
  }
  {
    EnvGuard no_home("HOME", nullptr);
    EXPECT_EQ(ad::default_shell_guard_paths().message(), "HOME is not set");
    EXPECT_EQ(ad::remove_shell_guard().message(), "HOME is not set");
  }
  EnvGuard no_olvet("PATH", "/usr/bin:/bin");
  EXPECT_EQ(ad::enable_shell_guard().message(), "cannot find `olvet` on PATH for the shell-guard shim");
}

TEST_F(ProductShellGuard, EnableTwiceThenRemove) {
  write(home / ".bashrc", "alias ll='ls -l'\n");
  // No final line feed here, unlike .bashrc, so the block needs one added in front of it.
  write(home / ".zshrc", "setopt x");
  const th::ActionList first = enable();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], (std::pair{(shims / "rg").string(), th::AdapterAction::created()}));
  EXPECT_EQ(first[1], (std::pair{(home / ".bashrc").string(), th::AdapterAction::updated()}));
  EXPECT_EQ(first[2], (std::pair{(home / ".zshrc").string(), th::AdapterAction::updated()}));
  EXPECT_FALSE(fs::exists(home / ".profile")) << "only existing start-up files";
  EXPECT_EQ(read(shims / "rg"), toolhost::shell_guard::shim_script("olvet", (bin / "olvet").string()));
  // The text already ends in a line feed; the second one makes a blank line before the block, and
  // removal takes it out again.
  EXPECT_EQ(read(home / ".bashrc"), "alias ll='ls -l'\n\n" + toolhost::shell_guard::rc_block("olvet", shims.string()));

  fs::permissions(shims / "rg", fs::perms(0644));
  // The action reports on content, so a shim whose mode alone is repaired still counts as
  // unchanged.
  for (const auto& [label, action] : enable()) EXPECT_EQ(action, th::AdapterAction::unchanged()) << label;
  EXPECT_EQ(fs::status(shims / "rg").permissions() & fs::perms::all, fs::perms(0755)) << "the lost bits come back";

  auto removed = ad::remove_shell_guard();
  ASSERT_TRUE(removed) << removed.message();
  ASSERT_EQ(removed->size(), 3u);
  EXPECT_EQ((*removed)[0].second, th::AdapterAction::updated()) << "a deleted shim reads as updated";
  EXPECT_EQ(read(home / ".bashrc"), "alias ll='ls -l'\n");
  EXPECT_EQ(read(home / ".zshrc"), "setopt x\n") << "the line feed added before the block stays";
  EXPECT_FALSE(fs::exists(shims));

  auto again = ad::remove_shell_guard();
  ASSERT_TRUE(again);
  // Removing twice is no error: the missing shim is skipped and the start-up files, now without a
  // block, are unchanged.
  EXPECT_EQ((*again)[0].second, th::AdapterAction::skipped("no shim installed"));
  EXPECT_EQ((*again)[1].second, th::AdapterAction::unchanged());
}

TEST_F(ProductShellGuard, NoStartupFileCreatesProfile) {
  const th::ActionList actions = enable();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1], (std::pair{(home / ".profile").string(), th::AdapterAction::created()}));
  ASSERT_TRUE(ad::remove_shell_guard());
  EXPECT_EQ(read(home / ".profile"), "");
}

TEST_F(ProductShellGuard, NoRealRgSkipsTheShimButGuardsTheStartupFiles) {
  // With bin alone on PATH, olvet is still found but rg is not.
  EnvGuard path("PATH", bin.string().c_str());
  const th::ActionList actions = enable();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].second,
            th::AdapterAction::skipped("rg is not installed or not on PATH \xE2\x80\x94 nothing to guard, so no shim was written"));
  EXPECT_EQ(actions[1].second, th::AdapterAction::created());
}

TEST_F(ProductShellGuard, AStartupFileThatIsNotTextIsSkipped) {
  // The byte E9 followed by a line feed is not valid UTF-8.
  write(home / ".bashrc", "caf\xE9\n");
  const th::ActionList actions = enable();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_TRUE(actions[1].second.is_skipped());
  EXPECT_EQ(read(home / ".bashrc"), "caf\xE9\n");
}

TEST_F(ProductShellGuard, PathsTheShellWouldInterpretAreRefused) {
  // The first four characters keep a special meaning inside double quotes in a shell, and a line
  // feed would break the line.
  for (const char* bad : {"da\"ta", "da$ta", "da`ta", "da\\ta", "da\nta"}) {
    EnvGuard data("XDG_DATA_HOME", (tmp.path / bad).c_str());
    auto refused = ad::enable_shell_guard();
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.message(), "cannot install the shell guard: " + (tmp.path / bad / "olvet" / "shims").string() +
                                     " contains a character the shell would interpret");
  }
  const fs::path odd_bin = tmp.path / "b$n";
  write(odd_bin / "olvet", "#!/bin/sh\n");
  fs::permissions(odd_bin / "olvet", fs::perms::owner_all);
  // The loop's data folder guard has ended, so the shim folder is acceptable again and the
  // program's own path is what gets refused.
  EnvGuard path("PATH", (odd_bin.string() + ":/usr/bin").c_str());
  EXPECT_EQ(ad::enable_shell_guard().message(),
            "cannot install the shell guard: " + (odd_bin / "olvet").string() + " contains a character the shell would interpret");
  EXPECT_FALSE(fs::exists(home / ".profile")) << "nothing written";
  EXPECT_FALSE(fs::exists(tmp.path / "data"));
}

}  // namespace
