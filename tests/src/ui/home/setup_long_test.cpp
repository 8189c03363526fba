// The home shell's agent setup with the real functions, in a temporary HOME, XDG folders
// and CODEX_HOME with the logging `systemctl` on PATH: the shell only checks at mount and
// offers "Finish setup"; nothing is written under HOME and no service is touched until the
// button is pressed, and then the setup runs and its outcome becomes the bar's sentence.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "src/ui/app/context.hpp"
#include "src/ui/home/mod.hpp"
#include "src/ui/home/shell_tasks.hpp"
#include "src/ui/kit/headless.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "toolhost/systemctl_stand_in.hpp"

namespace {

namespace fs = std::filesystem;
namespace mod = olvet::ui::home::mod;
namespace st = olvet::ui::home::shell_tasks;

// Every file under the folder with its size and time of change.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
    const auto time = fs::last_write_time(it->path(), ec).time_since_epoch().count();
    out[fs::relative(it->path(), dir).string()] =
        std::to_string(it->is_regular_file() ? it->file_size() : 0) + "@" + std::to_string(time);
  }
  return out;
}

TEST(HomeShellSetupLongTest, NothingIsWrittenUnderHomeBeforeFinishSetup) {
  morvex_test::TempRepo place;
  const fs::path home = place.root / "home";
  const fs::path project = place.root / "project";
  for (const fs::path& d : {home, project, place.root / "xdg-config", place.root / "xdg-data", place.root / "codex"}) {
    fs::create_directories(d);
  }
  const base_test::EnvGuard home_var("HOME", home.c_str());
  const base_test::EnvGuard config("XDG_CONFIG_HOME", (place.root / "xdg-config").c_str());
  const base_test::EnvGuard data("XDG_DATA_HOME", (place.root / "xdg-data").c_str());
  const base_test::EnvGuard codex("CODEX_HOME", (place.root / "codex").c_str());
  const toolhost_test::SystemctlStandIn systemctl(place.root / "systemctl.log");

  auto props = std::make_shared<mod::HomeShellProps>();
  props->pending_start = olvet::ui::Signal<std::optional<std::string>>::make(std::nullopt);
  props->form_seed = olvet::ui::Signal<std::optional<olvet::ui::home::issue_form::V3FormSeed>>::make(std::nullopt);
  olvet::ui::HeadlessRuntime rt([props, project](olvet::ui::Cx& cx) {
    cx.provide(olvet::ui::app::ProjectRoot{project});
    return cx.component("HomeShell", "", *props, &mod::HomeShell);
  });
  const auto before = tree(home);
  rt.run_jobs();
  ASSERT_NE(rt.find_class("setupbar"), nullptr);
  EXPECT_EQ(rt.find_class("setupbar-text")->inner_text(), st::kSetupIncomplete);
  ASSERT_NE(rt.find_class("setupbar-action"), nullptr);
  EXPECT_EQ(rt.find_class("setupbar-action")->inner_text(), "Finish setup");
  EXPECT_EQ(tree(home), before);
  EXPECT_FALSE(fs::exists(systemctl.log));

  rt.fire(*rt.find_class("setupbar-action"), "click");
  EXPECT_EQ(rt.find_class("setupbar-text")->inner_text(), st::kFinishingSetup);
  EXPECT_EQ(rt.find_class("setupbar-action"), nullptr);
  rt.run_jobs();
  const std::string line = rt.find_class("setupbar-text")->inner_text();
  EXPECT_NE(line, st::kFinishingSetup);
  EXPECT_NE(line, st::kSetupDidNotFinish);
  // The setup ran for real: the user service manager was asked.
  EXPECT_TRUE(fs::exists(systemctl.log));
}

}  // namespace
