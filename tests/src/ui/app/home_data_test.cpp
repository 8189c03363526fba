// The home layout's values worked out again after a change of the issues, from the last
// derivation, equal a derivation from nothing, for each kind of change the dashboard
// makes (an edit, a new issue, a deletion, a status change that a split parent shows, a
// comment, a new time, a list read again from the store); and the issue rows of what did
// not change are the same rows as before, not rebuilt ones.

#include "src/ui/app/home_data.hpp"
#include "src/ui/app/projections.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

namespace app = olvet::ui::app;
namespace hd = olvet::ui::app::home_data;
namespace ip = olvet::ui::home::issue_projection;
namespace mt = olvet::model::model_types;
namespace plan = olvet::model::plan;
using app::IssueList;

mt::Issue make_issue(int n) {
  mt::Issue i;
  i.id = fmt::format("ISS-{:02}", n);
  i.title = fmt::format("Issue number {}", n);
  i.description = "**Concrete change:** something";
  i.status = n % 3 == 0 ? mt::Status::Done : (n % 3 == 1 ? mt::Status::Backlog : mt::Status::Active);
  // Two issues share each time, so equal times keep the list's order.
  i.recorded_at = fmt::format("2024-05-{:02}T10:00:00Z", 1 + n / 2);
  if (i.status == mt::Status::Done) i.closed_at = fmt::format("2024-06-{:02}T10:00:00Z", 1 + n / 2);
  if (i.status == mt::Status::Active) i.started_at = i.recorded_at;
  i.owner_id = n % 2 == 0 ? std::optional<std::string>("ann") : std::nullopt;
  i.labels = {n % 2 == 0 ? "mid" : "later"};
  if (n == 4) i.comments = {{"ann", "2024-05-04T11:00:00Z", "first look"}};
  return i;
}

// Twenty issues; ISS-10 is split into ISS-11 and ISS-12, and half of them are in a plan.
hd::Inputs base_inputs() {
  std::vector<mt::Issue> issues;
  for (int n = 1; n <= 20; ++n) issues.push_back(make_issue(n));
  issues[9].decomposed_into = {"ISS-11", "ISS-12"};
  issues[10].decomposed_from = "ISS-10";
  issues[11].decomposed_from = "ISS-10";
  hd::Inputs in = hd::empty_inputs("/nonexistent/olvet-home-data");
  in.issues = IssueList(std::move(issues));
  in.people = std::make_shared<const std::vector<mt::Person>>(
      std::vector<mt::Person>{{"ann", "Ann Archer", {}, std::string("Maintainer"), {}}});
  plan::AllPlans plans;
  plan::NamedPlan named;
  named.id = "plan-first-1";
  named.name = "First";
  for (int n = 2; n <= 20; n += 2) named.plan.entries.push_back({"local", fmt::format("ISS-{:02}", n)});
  plans.named_plans.push_back(named);
  plans.active_plan_id = named.id;
  in.plans = std::make_shared<const plan::AllPlans>(std::move(plans));
  in.current_person = "ann";
  in.now = "2024-07-01T00:00:00Z";
  return in;
}

// The first row in which the two differ ("" when none), by its id: rows print as bytes.
std::string first_difference(const ip::IssueRows& a, const ip::IssueRows& b) {
  const std::size_t n = std::max(a.rows().size(), b.rows().size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= a.rows().size()) return "missing " + b.rows()[i].id;
    if (i >= b.rows().size()) return "extra " + a.rows()[i].id;
    if (!(a.rows()[i] == b.rows()[i])) return a.rows()[i].id + " at " + std::to_string(i);
  }
  return "";
}

// A derivation from a previous one gives what a derivation from nothing gives: the same
// rows, and every other value of the shell.
void expect_as_fresh(const hd::Home& updated, const hd::Inputs& in) {
  const auto fresh = hd::derive(in, nullptr);
  EXPECT_EQ(first_difference(updated.shell.issue_rows, fresh->shell.issue_rows), "");
  olvet::ui::home::mod::HomeShellProps expected = fresh->shell;
  expected.issue_rows = updated.shell.issue_rows;
  EXPECT_TRUE(updated.shell == expected);
}

// One issue changed as the dashboard changes one: a new issue, the others still shared.
IssueList with(const IssueList& list, const std::string& id, const std::function<void(mt::Issue&)>& change) {
  IssueList out = list;
  const std::size_t at = out.index_of(id);
  mt::Issue changed = out[at];
  change(changed);
  out.replace(at, std::move(changed));
  return out;
}

TEST(HomeDataUpdate, AChangedListGivesWhatAFreshDerivationGivesAndKeepsTheRowsOfWhatStayed) {
  const hd::Inputs base = base_inputs();
  const auto before = hd::derive(base, nullptr);
  struct Case {
    const char* name;
    std::function<IssueList(const IssueList&)> change;
    std::vector<std::string> rebuilt;  // the rows that must be built again (others shared)
  } cases[] = {
      {"an edit of the title", [](const IssueList& l) { return with(l, "ISS-05", [](mt::Issue& i) { i.title = "Renamed"; }); },
       {"ISS-05"}},
      {"a comment", [](const IssueList& l) {
         return with(l, "ISS-04", [](mt::Issue& i) { i.comments.push_back({"ann", "2024-07-01T00:00:00Z", "more"}); });
       },
       {"ISS-04"}},
      {"a status change a split parent shows",
       [](const IssueList& l) { return with(l, "ISS-11", [](mt::Issue& i) { i.status = mt::Status::Done; }); },
       {"ISS-11", "ISS-10"}},
      {"a move to done of a planned issue",
       [](const IssueList& l) {
         return with(l, "ISS-08", [](mt::Issue& i) {
           i.status = mt::Status::Done;
           i.closed_at = "2024-06-30T00:00:00Z";
         });
       },
       {"ISS-08"}},
      {"a new issue, the newest",
       [](const IssueList& l) {
         IssueList out = l;
         mt::Issue fresh = make_issue(21);
         fresh.recorded_at = "2024-06-30T00:00:00Z";
         out.push_back(std::move(fresh));
         return out;
       },
       {"ISS-21"}},
      {"a new issue without a time",
       [](const IssueList& l) {
         IssueList out = l;
         mt::Issue fresh = make_issue(22);
         fresh.recorded_at.reset();
         out.push_back(std::move(fresh));
         return out;
       },
       {"ISS-22"}},
      {"a deleted split child",
       [](const IssueList& l) {
         IssueList out = l;
         out.erase_id("ISS-12");
         return out;
       },
       {"ISS-10"}},
      {"a new time that moves the issue up",
       [](const IssueList& l) {
         return with(l, "ISS-02", [](mt::Issue& i) { i.recorded_at = "2024-06-15T00:00:00Z"; });
       },
       {"ISS-02"}},
      {"the store read again, in another order, one issue changed there",
       [](const IssueList& l) {
         std::vector<mt::Issue> fresh = l.to_vector();
         std::reverse(fresh.begin(), fresh.end());
         fresh[3].labels = {"urgent"};
         return app::share_unchanged(std::move(fresh), l);
       },
       {"ISS-17"}},
      {"nothing changed but the list", [](const IssueList& l) { return app::share_unchanged(l.to_vector(), l); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hd::Inputs next = base;
    next.issues = c.change(base.issues);
    const auto updated = hd::derive(next, before.get());
    expect_as_fresh(*updated, next);
    // The rows of the issues that stayed are the rows made before.
    for (const ip::IssueRows::Row& row : updated->shell.issue_rows.shared_rows()) {
      const bool rebuilt = std::find(c.rebuilt.begin(), c.rebuilt.end(), row->id) != c.rebuilt.end();
      const ip::V3IssueRow* old = before->shell.issue_rows.get(row->id);
      if (rebuilt || old == nullptr) continue;
      EXPECT_EQ(row.get(), old) << row->id << " was built again";
    }
  }
}

TEST(HomeDataUpdate, TwoIssuesOfOneIdOrAChangeOfThePeopleBuildTheRowsAnew) {
  const hd::Inputs base = base_inputs();
  const auto before = hd::derive(base, nullptr);
  // A second record of one id: the rows are built from nothing, still as a fresh build.
  hd::Inputs twice = base;
  twice.issues.push_back(make_issue(5));
  const auto updated = hd::derive(twice, before.get());
  EXPECT_EQ(first_difference(updated->shell.issue_rows, hd::derive(twice, nullptr)->shell.issue_rows), "");

  // Other people: every row's initials may change, so none is kept.
  hd::Inputs renamed = base;
  renamed.people = std::make_shared<const std::vector<mt::Person>>(
      std::vector<mt::Person>{{"ann", "Zoe Young", {}, std::nullopt, {}}});
  const auto again = hd::derive(renamed, before.get());
  EXPECT_EQ(first_difference(again->shell.issue_rows, hd::derive(renamed, nullptr)->shell.issue_rows), "");
  EXPECT_EQ(again->shell.issue_rows.get("ISS-02")->owner_initials, "ZY");

  // The same inputs: the previous values themselves.
  const auto same = hd::derive(base, before.get());
  EXPECT_TRUE(same->shell.issue_rows == before->shell.issue_rows);
}

TEST(HomeDataUpdate, ALargeProjectWorkedOutOnSeveralThreadsGivesWhatEachStepGivesAlone) {
  hd::Inputs in = base_inputs();
  std::vector<mt::Issue> many;
  for (int n = 1; n <= static_cast<int>(hd::kDeriveAtOnceBelow) + 100; ++n) many.push_back(make_issue(n));
  in.issues = IssueList(many);
  ASSERT_FALSE(hd::derive_at_once(in.issues));
  const auto home = hd::derive(in, nullptr);
  EXPECT_EQ(*home->own_issues, many);
  const ip::IssueRows alone(ip::build_issue_rows(many, true, *in.people, in.current_person, *in.plans));
  EXPECT_EQ(first_difference(home->shell.issue_rows, alone), "");
  const auto roadmap = olvet::ui::app::projections::roadmap_of(in.root, many, *in.plans);
  EXPECT_TRUE(home->shell.roadmap_data == roadmap);
  EXPECT_TRUE(home->shell.feed_events ==
              olvet::ui::app::projections::feed_events_of(*in.plans, roadmap, many, *in.decisions));
  EXPECT_EQ(home->shell.active_count, static_cast<std::uint64_t>(std::count_if(
                                          many.begin(), many.end(), [](const mt::Issue& i) { return i.status == mt::Status::Active; })));
}

}  // namespace

// What arrives after the first screen without touching its projections (the agent hosts'
// readiness, the hero's activity, the linked projects' first, empty load) gives what a
// fresh derivation gives, keeping the previous projections themselves instead of working
// them out again; a list made over a vector is read as that vector until it changes.
TEST(HomeDataUpdate, ArrivalsThatTouchNoProjectionKeepThePreviousOnesAndGiveAFreshDerivationsValues) {
  const hd::Inputs base = base_inputs();
  const auto before = hd::derive(base, nullptr);
  toolhost::adapters::HostReadinessReport claude;
  claude.host = "Claude Code";
  claude.configured = true;
  struct Case {
    const char* name;
    std::function<void(hd::Inputs&)> change;
    bool kept;  // the rows are the previous ones, not a copy
  } cases[] = {
      {"the agent hosts' readiness", [&](hd::Inputs& in) { in.host_readiness = {claude}; }, true},
      {"the hero's activity", [](hd::Inputs& in) { in.hero_activity = hd::HeroKind::WaitingOnTool; }, true},
      {"the linked projects' first load, empty",
       [](hd::Inputs& in) { in.linked_projects = std::make_shared<const std::vector<app::state::LinkedProjectEntry>>(); },
       true},
      {"a search typed", [](hd::Inputs& in) { in.search_text = "number 4"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hd::Inputs next = base;
    c.change(next);
    const auto updated = hd::derive(next, before.get());
    expect_as_fresh(*updated, next);
    EXPECT_EQ(updated->made_of.host_readiness, next.host_readiness);
    EXPECT_EQ(updated->made_of.hero_activity, next.hero_activity);
    // The previous derivation stays as it was: the window may still show it.
    EXPECT_EQ(before->made_of.host_readiness, base.host_readiness);
    EXPECT_EQ(before->shell.hero_state, hd::derive(base, nullptr)->shell.hero_state);
    EXPECT_EQ(updated->own_issues, before->own_issues);
    if (c.kept) {
      EXPECT_EQ(updated->shell.issue_rows.shared_rows().data(), before->shell.issue_rows.shared_rows().data());
    }
  }

  const auto over = std::make_shared<const std::vector<mt::Issue>>(base.issues.to_vector());
  hd::Inputs made_over = base;
  made_over.issues = IssueList::over(over);
  EXPECT_EQ(made_over.issues.whole(), over);
  EXPECT_TRUE(made_over.issues == base.issues);
  EXPECT_EQ(hd::derive(made_over, nullptr)->own_issues, over) << "the vector was copied";
  IssueList changed = with(made_over.issues, "ISS-03", [](mt::Issue& i) { i.title = "Changed"; });
  EXPECT_EQ(changed.whole(), nullptr);
  EXPECT_EQ(made_over.issues.whole(), over) << "a change of a copy changed the list it was copied from";
  EXPECT_EQ(hd::derive(made_over, nullptr)->shell.issue_rows.get("ISS-03")->title, "Issue number 3");
  changed.push_back(make_issue(30));
  EXPECT_EQ((*hd::derive([&] { hd::Inputs in = base; in.issues = changed; return in; }(), nullptr)->own_issues)[2].title,
            "Changed");
}
