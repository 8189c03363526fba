// The settings modal from its props alone: the person shown, the identity button, the
// publication and ownership rows, its markup and texts, closing, the identity hand-off
// and the export status line.

#include "src/ui/app/modals.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "src/ui/app/context.hpp"
#include "src/ui/kit/headless.hpp"

namespace {

namespace fs = std::filesystem;
namespace modals = olvet::ui::app::modals;
using olvet::model::publish_state::StoreCurrency;
using olvet::model::publisher::PublishHealth;
using olvet::ui::home::people::V3PersonCard;

// The id is copied into `user_id` and read again for the name, so it must not be moved at the
// first use. Tests rely on the derived name: "ana" gives "Name of ana".
V3PersonCard card(std::string id, bool is_you = false) {
  V3PersonCard c;
  c.user_id = id;
  c.name = "Name of " + id;
  c.is_you = is_you;
  return c;
}

// The choice runs in three steps: a card whose id equals the current one, else the first card
// flagged `is_you`, else null.
TEST(SettingsModalRows, ThePersonShownFollowsTheIdThenTheFlag) {
  const std::vector<V3PersonCard> people = {card("ana", true), card("bo"), card("cy", true)};
  struct Case {
    const char* name;
    std::vector<V3PersonCard> people;
    std::optional<std::string> current;
    const char* shown;  // null: none
  };
  // In the shared list "ana" and "cy" are both flagged and "bo" is not. So "bo" shows the id
  // beating a flag that comes earlier, and "zed" must give "ana", the first flag in list order,
  // not "cy". "BO" also ends at "ana", because a match that ignored case would have returned "bo".
  const Case cases[] = {
      {"the id wins over an earlier flag", people, "bo", "bo"},
      {"no match falls back to the first flag", people, "zed", "ana"},
      {"no id, the first flag", people, std::nullopt, "ana"},
      {"the id is compared byte for byte", people, "BO", "ana"},
      {"nobody flagged and no match", {card("bo")}, "zed", nullptr},
      {"no people", {}, "bo", nullptr},
  };
  for (const Case& c : cases) {
    const V3PersonCard* shown = modals::settings_shown_person(c.people, c.current);
    EXPECT_EQ(shown ? shown->user_id : std::string("<none>"), c.shown ? c.shown : "<none>") << c.name;
  }
  EXPECT_EQ(modals::settings_identity_button(StoreCurrency::Local), "Manage identity");
  for (StoreCurrency shared : {StoreCurrency::Synced, StoreCurrency::Behind, StoreCurrency::Unverified}) {
    EXPECT_EQ(modals::settings_identity_button(shared), "Select, create, or link a person");
  }
}

// The cases fix an order of precedence for the publication row: a nonzero unpublished count comes
// first, then the health, and the currency decides between the healthy rows. Ownership depends on
// the currency alone.
TEST(SettingsModalRows, PublicationAndOwnershipRowsFollowTheirTables) {
  const PublishHealth healthy{PublishHealth::Healthy{}};
  const PublishHealth deferred{PublishHealth::Deferred{2, false, "offline"}};
  const PublishHealth conflict{PublishHealth::Conflict{{"a.toml"}}};
  struct Case {
    std::uint32_t unpublished;
    PublishHealth health;
    StoreCurrency currency;
    modals::SettingsStatusRow row;
  };
  // Two cases share this row: 3 unpublished with healthy publication, and 1 unpublished with a
  // conflict. The second shows that waiting changes hide the conflict row until the count is 0.
  const modals::SettingsStatusRow waiting{"pending", "Waiting to publish",
                                          "Your changes are safe on this computer and will publish in the background."};
  const Case cases[] = {
      {3, healthy, StoreCurrency::Synced, waiting},
      {1, conflict, StoreCurrency::Behind, waiting},
      {0, healthy, StoreCurrency::Local,
       {"local", "Stored on this computer", "This project has no shared publication destination."}},
      {0, healthy, StoreCurrency::Synced,
       {"ok", "Background publication healthy", "Ordinary project changes are reaching the shared project normally."}},
      {0, deferred, StoreCurrency::Local,
       {"pending", "Publication waiting", "Reconnect to the shared project; Olvet will retry in the background."}},
      {0, deferred, StoreCurrency::Synced,
       {"pending", "Publication waiting", "Reconnect to the shared project; Olvet will retry in the background."}},
      {0, conflict, StoreCurrency::Unverified,
       {"attention", "Publication needs attention", "Ask your agent to resolve the conflicting project records."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modals::settings_publication_row(c.unpublished, c.health, c.currency), c.row) << c.row.label;
  }
  const std::pair<StoreCurrency, modals::SettingsStatusRow> ownership[] = {
      {StoreCurrency::Local,
       {"local", "Available on this computer", "Ownership changes are confirmed by this project's local authority."}},
      {StoreCurrency::Synced,
       {"ok", "Available for this shared project",
        "The shared project is current, so ownership changes can be confirmed."}},
      {StoreCurrency::Behind, {"attention", "Update required", "Update the project before changing who owns work."}},
      {StoreCurrency::Unverified,
       {"pending", "Not confirmed yet", "Connect and update the project to confirm ownership changes are available."}},
  };
  for (const auto& [currency, row] : ownership) EXPECT_EQ(modals::settings_ownership_row(currency), row);
}

// Mounts the modal under a small host component that owns the open flag, and stands in for the
// system dialogs. Its callbacks capture `this`, so a Harness must stay where it was constructed.
struct Harness {
  // Answers of dialogs that were opened and not yet replied to, oldest first. Save and folder
  // dialogs share the queue; a test calls the front one, then pops it.
  std::deque<std::function<void(std::optional<fs::path>)>> waiting;
  int manage = 0;
  modals::SettingsModalProps props;
  // Empty until the first render creates the state; afterwards it lets a test read the flag from
  // outside the component.
  std::optional<olvet::ui::Signal<bool>> open;
  // Declared last so that it is destroyed first, while the members its render function and dialogs
  // refer to still exist.
  std::unique_ptr<olvet::ui::HeadlessRuntime> rt;

  explicit Harness(modals::SettingsModalProps p) : props(std::move(p)) {
    olvet::ui::Dialogs d;
    d.id = 9;
    // The callback is stored instead of answered, so the test decides when the reply arrives and
    // whether it is a path or a cancel.
    d.save_file = [this](std::string, std::string, std::string, std::string,
                         std::function<void(std::optional<fs::path>)> answer) { waiting.push_back(std::move(answer)); };
    d.pick_folder = [this](std::string, std::function<void(std::optional<fs::path>)> answer) {
      waiting.push_back(std::move(answer));
    };
    props.on_manage_identity = [this] { ++manage; };
    rt = std::make_unique<olvet::ui::HeadlessRuntime>(
        [this](olvet::ui::Cx& cx) {
          const auto is_open = cx.state(true);
          open = is_open;
          // The root points at a folder that is not expected to exist, which is what makes the
          // export task fail in the test below.
          cx.provide(olvet::ui::app::ProjectRoot{"/nonexistent/project"});
          // Closing swaps the modal for this marker, so a test proves a close by finding the
          // "closed" class.
          if (!is_open.get()) return olvet::ui::h("div").cls("closed");
          modals::SettingsModalProps p = props;
          p.open = is_open;
          return cx.component("SettingsModal", "", p, &modals::SettingsModal);
        },
        olvet::ui::Window{}, d);
  }
  std::string text_of(std::string_view cls) const {
    const olvet::ui::Node* n = rt->find_class(cls);
    return n == nullptr ? std::string("<none>") : n->inner_text();
  }
};

// No current person id is set, so "ana" is shown through her flag. Only the currency is changed
// from the defaults, and it moves the ownership row to "Update required" while the publication row
// stays healthy.
TEST(SettingsModal, ShowsTheIdentityTheRowsAndTheExportButtonsAndCloses) {
  modals::SettingsModalProps p;
  p.people = {card("ana", true)};
  p.store_currency = StoreCurrency::Behind;
  Harness h(p);
  EXPECT_EQ(h.text_of("settingsm-kicker"), "OLVET");
  EXPECT_EQ(h.text_of("syncm-title"), "Settings");
  const olvet::ui::Node* close = h.rt->find_class("syncm-x");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(*close->find_attr("title"), "Close settings");
  EXPECT_EQ(h.text_of("settingsm-person-name"), "Name of ana");
  EXPECT_EQ(h.text_of("settingsm-person-id"), "You on this computer · ana");
  EXPECT_EQ(h.text_of("settingsm-manage"), "Select, create, or link a person");
  const auto labels = h.rt->find_all_class("settingsm-status-label");
  ASSERT_EQ(labels.size(), 2U);
  EXPECT_EQ(labels[0]->inner_text(), "Background publication healthy");
  EXPECT_EQ(labels[1]->inner_text(), "Ownership transitions: Update required");
  const auto dots = h.rt->find_all_class("settingsm-dot");
  ASSERT_EQ(dots.size(), 2U);
  // The row's state word becomes the dot's second class, here "attention" for a store that is
  // behind.
  EXPECT_EQ(*dots[1]->find_attr("class"), "settingsm-dot attention");
  const auto buttons = h.rt->find_all_class("settingsm-export");
  ASSERT_EQ(buttons.size(), 4U);
  // `inner_text` joins the button's title and hint with nothing between them, hence "ZIPOne".
  EXPECT_EQ(buttons[0]->inner_text(), "Everything — ZIPOne portable .zip file");
  EXPECT_EQ(buttons[3]->inner_text(), "ADRs onlyAll decisions in one .md file");
  EXPECT_EQ(h.text_of("settingsm-foot"),
            "Identity is machine-local. Project records remain durable and shared according to the status above.");

  // A click in the panel stays there; the identity button hands over to the host.
  h.rt->fire(*h.rt->find_class("settingsm-section"), "click");
  // A click on the scrim closes the modal, as the next test shows, so a panel click that reached
  // it would make this false.
  EXPECT_TRUE(h.open->peek());
  h.rt->fire(*h.rt->find_class("settingsm-manage"), "click");
  EXPECT_EQ(h.manage, 1);

  // An export whose task fails shows its error; a cancelled dialog clears it.
  h.rt->fire(*h.rt->find_all_class("settingsm-export")[2], "click");
  ASSERT_EQ(h.waiting.size(), 1U);
  // Choosing a path only queues the export; the work happens in `run_jobs`, whose count of 1 shows
  // that a single task was queued.
  h.waiting.front()(fs::path("/tmp/olvet-settings-test-issues.md"));
  h.waiting.pop_front();
  EXPECT_EQ(h.rt->run_jobs(), 1U);
  const olvet::ui::Node* status = h.rt->find_class("settingsm-export-status");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->has_class("error"));
  // Just the prefix is compared, and the whole text is printed on failure.
  EXPECT_TRUE(status->inner_text().starts_with("Could not locate the project folder: ")) << status->inner_text();
  h.rt->fire(*h.rt->find_all_class("settingsm-export")[0], "click");
  // An empty path is a cancelled dialog. The earlier error must vanish after a plain settle, with
  // no job run by the test.
  h.waiting.front()(std::nullopt);
  h.waiting.pop_front();
  h.rt->settle();
  EXPECT_EQ(h.rt->find_class("settingsm-export-status"), nullptr);

  h.rt->fire(*h.rt->find_class("syncm-x"), "click");
  EXPECT_NE(h.rt->find_class("closed"), nullptr);
}

TEST(SettingsModal, WithoutAPersonShowsTheYouCardOrTheEmptyPanelAndTheScrimCloses) {
  // The untouched currency behaves as Local: the button reads "Manage identity", which the first
  // test expects for Local alone. With no people, "zed" matches nobody.
  modals::SettingsModalProps local;
  local.current_person_id = "zed";
  Harness a(local);
  EXPECT_EQ(a.text_of("settingsm-person-name"), "You");
  EXPECT_EQ(a.text_of("settingsm-person-id"), "Created automatically when you first start work · no onboarding");
  EXPECT_EQ(a.text_of("settingsm-manage"), "Manage identity");
  EXPECT_EQ(a.rt->find_class("settingsm-empty"), nullptr);
  a.rt->fire(*a.rt->find_class("syncm-scrim"), "click");
  EXPECT_NE(a.rt->find_class("closed"), nullptr);

  // The copy differs from the first props in the currency alone, so the empty panel replacing the
  // "You" card is due to the store being shared.
  modals::SettingsModalProps shared = local;
  shared.store_currency = StoreCurrency::Unverified;
  Harness b(shared);
  EXPECT_EQ(b.rt->find_class("settingsm-person"), nullptr);
  EXPECT_EQ(b.text_of("settingsm-empty"),
            "Choose who you areSelect an existing shared person or create one before starting work.");
  EXPECT_EQ(b.text_of("settingsm-manage"), "Select, create, or link a person");
}

}  // namespace
