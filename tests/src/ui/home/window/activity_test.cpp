// The activity rail in a real window: what the real journal writer appends while the
// rail is shown appears within a few seconds, and once it is gone nothing opens the
// journal any more.

#include "src/ui/home/activity.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/ui/home/window/page_facts.hpp"
#include "tests/src/ui/host/window_test_host.hpp"

namespace {

using namespace std::chrono_literals;
namespace act = olvet::ui::home::activity;
namespace de = olvet::model::durability_events;
using de::StepState;
using de::SyncStep;
using home_window_test::attrs;
using home_window_test::classes;
using home_window_test::count;
using home_window_test::property;
using home_window_test::texts;
using home_window_test::wait_for;
using ui_host_test::mount;
using ui_host_test::Recorder;

struct RailHost {
  bool shown = true;
  act::ActivityRailProps rail;
  friend bool operator==(const RailHost&, const RailHost&) = default;
};

olvet::ui::Node rail_host(olvet::ui::Cx& cx, const RailHost& props) {
  olvet::ui::Node out = olvet::ui::h("div").cls("host");
  if (props.shown) out.child(cx.component("ActivityRail", "", props.rail, &act::ActivityRail));
  return out;
}

// Counts the opens of one file.
struct OpenWatch {
  int fd = ::inotify_init1(IN_NONBLOCK);
  explicit OpenWatch(const std::filesystem::path& file) { ::inotify_add_watch(fd, file.c_str(), IN_OPEN); }
  ~OpenWatch() { ::close(fd); }
  int opens() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    while (true) {
      const ssize_t got = ::read(fd, buf, sizeof buf);
      if (got <= 0) return n;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
};

TEST(ActivityRailWindowTest, NewJournalEntriesAppearAndStopWithThePanel) {
  Recorder rec;
  morvex_test::TempRepo dir;
  RailHost host{true, {dir.root, false, rec.call("sync")}};
  auto m = mount(&rail_host, host);
  ASSERT_TRUE(m.window);
  auto& w = *m.window;
  EXPECT_EQ(texts(w, ".railpanel-h > span"), "Activity");
  EXPECT_EQ(texts(w, ".railpanel-manage"), "⟳ Update project");
  EXPECT_EQ(attrs(w, ".railpanel-manage", "title"),
            "Update this project — bring in changes from other computers and publish yours");
  EXPECT_EQ(texts(w, ".railpanel-empty"), "No project updates recorded on this computer yet.");

  // A run that fails its backup, written by the real writer while the panel is shown.
  de::SyncCycle cycle{dir.root, 41, 0};
  cycle.record(SyncStep::Fetch, StepState::Started, {});
  cycle.record(SyncStep::Fetch, StepState::Ok, de::StepFields{"origin", "0123456789ab", "fedcba987654", {}});
  cycle.record(SyncStep::AtomicPush, StepState::Started, {});
  cycle.record(SyncStep::AtomicPush, StepState::Failed, de::StepFields{}.set_detail("rejected <non-fast-forward>"));
  const std::string labels = "Array.from(document.querySelectorAll('.actrow-label')).map(e => e.textContent).join(' | ')";
  EXPECT_EQ(wait_for(w, labels, "Checked the remote | Backup failed"), "Checked the remote | Backup failed");
  EXPECT_EQ(texts(w, ".actcycle-title"), "Update");
  EXPECT_EQ(texts(w, ".actcycle-when"), "now");
  EXPECT_EQ(classes(w, ".actrow-glyph"), "actrow-glyph actrow-ok | actrow-glyph actrow-fail");
  EXPECT_EQ(texts(w, ".actrow-glyph"), "✓ | ✕");
  EXPECT_EQ(texts(w, ".actrow-detail"), "origin 0123456 → fedcba9 | rejected <non-fast-forward>");
  EXPECT_EQ(texts(w, ".actrow-when"), "now | now");
  EXPECT_EQ(attrs(w, ".actcycle", "data-key"), "41#0");
  EXPECT_EQ(attrs(w, ".actrow", "data-key"), "41-0 | 41-1");
  EXPECT_EQ(count(w, ".railpanel-empty"), 0);

  // A second run, then the first cycle again: three blocks, newest first, told apart.
  de::SyncCycle second{dir.root, 42, 0};
  second.record(SyncStep::ReconcileStore, StepState::Skipped, de::StepFields{}.set_ref_name("refs/olvet/store"));
  cycle.record(SyncStep::FastForwardMain, StepState::Ok, {});
  const std::string keys = "Array.from(document.querySelectorAll('.actcycle')).map(e => e.dataset.key).join(' | ')";
  EXPECT_EQ(wait_for(w, keys, "41#0 | 42#1 | 41#2"), "41#0 | 42#1 | 41#2");
  EXPECT_EQ(texts(w, ".actrow-label"), "Project files updated | Issue records already current | Checked the remote | Backup failed");
  w.snapshot("failed-run");

  // Busy while the shell updates; the click reaches the shell when it is not.
  host.rail.updating = true;
  m.set(host);
  EXPECT_EQ(texts(w, ".railpanel-manage"), "Updating project…");
  EXPECT_EQ(property(w, ".railpanel-manage", "disabled"), "true");
  w.click(".railpanel-manage");
  host.rail.updating = false;
  m.set(host);
  w.click(".railpanel-manage");
  w.drain();
  EXPECT_EQ(rec.seen(), (std::vector<std::string>{"sync"}));

  // The panel reads the journal every 2 seconds while shown, and never once it is gone.
  OpenWatch watch(dir.root / de::journal_file);
  w.pump(2500ms);
  EXPECT_GE(watch.opens(), 1);
  host.shown = false;
  m.set(host);
  EXPECT_EQ(count(w, ".actpanel"), 0);
  watch.opens();
  w.pump(4500ms);
  EXPECT_EQ(watch.opens(), 0);
}

}  // namespace
