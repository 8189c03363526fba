// Ids in a team: clones of one bare `origin`, each with its own home, data folders and git
// identity, filing records through the command line and through `olvet mcp` at once, one
// of them interrupted in the middle of a `new`. Whatever a command or a tool answered as
// filed stays on origin under the id it was answered with (or the one a note named), and
// every record a clone filed apart keeps its content and its references. Each scenario
// ends with what origin holds and what a fresh clone lists.

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "cli/cli_fixture.hpp"
#include "cli/mcp_session.hpp"
#include "cli/team_fixture.hpp"
#include "process_ended.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/project_store/container.hpp"
#include "toolhost/src/sidecar.hpp"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "[ID] title" lines of a listing, id to title.
std::map<std::string, std::string> titles_in(const std::string& listing) {
  static const std::regex row(R"(^\s*\[([A-Z]+-[0-9]+)\] (.*?)( \[[A-Z]+\])?$)");
  std::map<std::string, std::string> titles;
  for (const std::string& line : lines_of(listing)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) titles[m[1]] = m[2];
  }
  return titles;
}

// The id a `new` said it created: the one its issue keeps, whatever a note says next.
std::string final_id(const RunResult& filed) {
  static const std::regex created(R"(Created (?:child )?\[([A-Z]+-[0-9]+)\])");
  std::smatch m;
  return std::regex_search(filed.out, m, created) ? std::string(m[1]) : std::string();
}

// One person of the team with a clone of their own.
struct Member {
  fs::path dir;
  Env env;
};

class TeamIdsLongTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    env.push_back({"OLVET_OWNER_IDLE_TIMEOUT_MS", "120000"});
    description_ = contract_file();
  }
  void TearDown() override {
    for (const fs::path& dir : owners_) stop_owner(dir);
    CliTest::TearDown();
  }

  Member alice() { return Member{repo, env}; }
  // A clone of origin with its own home, its first command run.
  Member join(const std::string& name) {
    Member m{tmp / name, own_home(tmp, env, name)};
    git(tmp, {"clone", "-q", origin.string(), m.dir.string()});
    const RunResult listed = as(m, {"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return m;
  }
  RunResult as(const Member& m, const std::vector<std::string>& args) { return olvet_as(m.env, args, m.dir); }
  RunResult new_issue(const Member& m, const std::string& title, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"new", title, "--description-file", description_.string(), "--plan", "P",
                                     "--depends-on", "none", "--labels", "mid"};
    if (std::find(more.begin(), more.end(), "--decisions") == more.end()) args.insert(args.end(), {"--decisions", "none"});
    args.insert(args.end(), more.begin(), more.end());
    return as(m, args);
  }
  Session mcp(const Member& m) {
    owners_.push_back(m.dir);
    return Session{start_as(m.env, {"--path", m.dir.string(), "mcp"}, m.dir)};
  }
  // Ends the resident owner the clone's `olvet mcp` started, by its pid.
  static void stop_owner(const fs::path& dir) {
    const auto endpoint = toolhost::sidecar::read_endpoint(olvet::mcp::sidecar_config(dir));
    if (!endpoint || endpoint->pid <= 0) return;
    const auto pid = static_cast<pid_t>(endpoint->pid);
    if (::kill(pid, SIGTERM) == 0 && !test_support::process_ends_within(pid, 10s)) ::kill(pid, SIGKILL);
  }

  // A fresh clone of origin, with the output of `list` and then of `args` there.
  RunResult in_fresh_clone(const std::vector<std::string>& args = {"list"}) {
    const fs::path dir = tmp / fmt::format("fresh-{}", ++fresh_);
    git(tmp, {"clone", "-q", origin.string(), dir.string()});
    RunResult listed = olvet({"list"}, "", dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    if (args != std::vector<std::string>{"list"}) listed = olvet(args, "", dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    return listed;
  }
  std::map<std::string, std::string> fresh_titles() { return titles_in(in_fresh_clone().out); }
  // What a command shows in a fresh clone: texts it must hold and texts it must not.
  struct Shown {
    std::vector<std::string> args;
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
  };
  void expect_fresh_clone_shows(const std::vector<Shown>& rows) {
    for (const Shown& row : rows) {
      const RunResult shown = in_fresh_clone(row.args);
      SCOPED_TRACE(shown.out);
      for (const std::string& text : row.holds) EXPECT_TRUE(contains(shown.out, text)) << text;
      for (const std::string& text : row.lacks) EXPECT_FALSE(contains(shown.out, text)) << text;
    }
  }
  // The ids of a record kind's files on origin.
  std::vector<std::string> origin_ids(const std::string& kind) {
    std::vector<std::string> ids;
    const std::string dir = ".olvet/records/" + kind + "/";
    for (const std::string& path : lines_of(git_result(origin, {"ls-tree", "-r", "--name-only", "refs/olvet/store"}).out)) {
      if (path.starts_with(dir) && path.ends_with(".rec")) ids.push_back(path.substr(dir.size(), path.size() - dir.size() - 4));
    }
    return ids;
  }
  // How many commits of origin's store have this subject.
  std::size_t on_origin(const std::string& subject) {
    const auto log = store_log(origin);
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), subject));
  }
  // Waits for origin to hold `count` commits of the subject; whether it came to.
  bool origin_reaches(const std::string& subject, std::size_t count, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (on_origin(subject) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  // Whether a fresh clone of origin lists an issue of this title.
  bool on_origin_has(const std::string& title) {
    for (const auto& [id, listed] : fresh_titles()) {
      if (listed == title) return true;
    }
    return false;
  }

  fs::path description_;
  int fresh_ = 0;
  std::vector<fs::path> owners_;
};

// Runs `new` in the clone and kills it once its record is saved and before the command has
// told anything; the children it left are waited for, and a ref lock file the kill left
// is removed once the next command named it, as its user would.
void kill_new_once_saved(Child child, const fs::path& clone, const fs::path& origin) {
  const fs::path issues = clone / ".olvet/records/issues";
  auto count = [&] {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(issues, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->path().extension() == ".rec") ++n;
    }
    return n;
  };
  const std::size_t before = count();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (count() == before && !test_support::process_ended(child.pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const test_support::LeftBehind left;
  ::kill(child.pid, SIGKILL);
  (void)child.finish();
  left.wait();
  test_support::wait_until_no_git_runs_on({clone, origin});
}

// Row by row a clone's `new` is stopped before its store commit (by a ref lock file left by
// a killed git, or by a kill once it saved), a teammate files under the id it took, and the
// clone goes on: its next commands never publish its issue over the teammate's.
TEST_F(TeamIdsLongTest, AnInterruptedNewNeverTakesTheIdOfATeammatesIssue) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bob");
  const fs::path ref_lock = b.dir / ".git/refs/olvet/store.lock";
  std::map<std::string, std::string> by_a;  // id A's `new` gave (after notes) -> title
  std::vector<std::string> by_b;           // titles B filed
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    const std::string interrupted = fmt::format("Interrupted in B {}", round);
    if (round % 2 == 0) {
      write(ref_lock, "");
      const RunResult stopped = new_issue(b, interrupted);
      EXPECT_EQ(stopped.status, 1) << stopped.out;
      EXPECT_TRUE(contains(stopped.err, "saved in .olvet/ but was not committed")) << stopped.err;
      fs::remove(ref_lock);
    } else {
      const std::vector<std::string> args = {"new", interrupted, "--description-file", description_.string(),
                                             "--plan", "P", "--decisions", "none", "--depends-on", "none", "--labels",
                                             "mid"};
      kill_new_once_saved(start_as(b.env, args, b.dir), b.dir, origin);
      if (fs::exists(ref_lock)) {
        EXPECT_TRUE(contains(as(b, {"list"}).err + as(b, {"status"}).out, "store.lock"));
        fs::remove(ref_lock);
      }
    }
    by_b.push_back(interrupted);
    const std::string from_a = fmt::format("Filed in A {}", round);
    const RunResult filed = new_issue(a, from_a);
    ASSERT_EQ(filed.status, 0) << filed.err;
    by_a[final_id(filed)] = from_a;

    // B's next commands: a read after a plain fetch, then an issue filed at once.
    git(b.dir, {"fetch", "-q", "origin"});
    const RunResult listed = as(b, {"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::string next = fmt::format("Filed in B {}", round);
    const RunResult again = new_issue(b, next);
    EXPECT_EQ(again.status, 0) << again.err;
    by_b.push_back(next);

    EXPECT_EQ(store_tip(b.dir), store_tip(origin));
    const auto on_origin = fresh_titles();
    for (const auto& [id, title] : by_a) {
      EXPECT_EQ(on_origin.count(id) == 0U ? "(none)" : on_origin.at(id), title) << "A's `new` said " << id;
    }
    for (const std::string& title : by_b) {
      EXPECT_EQ(std::count_if(on_origin.begin(), on_origin.end(), [&](const auto& e) { return e.second == title; }), 1)
          << title;
    }
  }
  EXPECT_EQ(origin_ids("issues").size(), 2U + 3U * kRounds);
  const RunResult doctor = as(b, {"doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.out;
  const RunResult plan = in_fresh_clone({"plan", "show"});
  EXPECT_EQ(lines_of(plan.out).size(), 1U + 2U + 3U * kRounds) << plan.out;
}

// A teammate files a record of the same kind at the moment this clone's command publishes
// (origin's hook runs it right before the push is taken in): the id the command printed is
// the one its record keeps on origin, and the note of the renumber follows it.
TEST_F(TeamIdsLongTest, TheIdACommandPrintsIsTheIdItsRecordKeeps) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bob");
  const std::vector<std::string> contract = {"--description-file", description_.string(), "--decisions", "none",
                                             "--depends-on", "none", "--labels", "mid"};
  auto with_contract = [&](std::vector<std::string> args) {
    args.insert(args.end(), contract.begin(), contract.end());
    return args;
  };
  write(tmp / "batch.toml", fmt::format("version = 1\n[[command]]\nop = \"new\"\ntitle = \"B batch\"\nlabels = "
                                        "\"mid\"\ndescription = \"\"\"\n{}\"\"\"\n",
                                        read(description_)));
  struct Row {
    std::vector<std::string> teammate;
    std::vector<std::string> command;
    std::string printed;  // the pattern of the line naming the record, the id its group
    std::vector<std::string> show;  // the command showing the record, its id last
    std::string shows;
  };
  const std::vector<Row> rows = {
      {with_contract({"new", "A racing", "--plan", "P"}), with_contract({"new", "B filed", "--plan", "P"}),
       R"(Created \[(ISS-[0-9]+)\] B filed)", {"show"}, "B filed"},
      {with_contract({"new", "A racing again", "--plan", "P"}), with_contract({"decompose", "ISS-01", "B child"}),
       R"(Created child \[(ISS-[0-9]+)\] B child)", {"show"}, "B child"},
      {{"decision", "new", "A decision", "--decision", "a", "--problem", "a"},
       {"decision", "new", "B decision", "--decision", "b", "--problem", "b"}, R"(Created decision \[(DEC-[0-9]+)\])",
       {"decision", "show"}, "B decision"},
      {{"milestone", "new", "A milestone"}, {"milestone", "new", "B milestone"},
       R"(Created milestone \[(MS-[0-9]+)\] B milestone)", {"milestone", "show"}, "B milestone"},
      {with_contract({"new", "A racing a batch", "--plan", "P"}), {"batch", (tmp / "batch.toml").string()},
       R"(new +\S+ (ISS-[0-9]+) title="B batch")", {"show"}, "B batch"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command.front());
    arm_origin_hook(origin, "pre-receive", a.dir, a.env, row.teammate, tmp / "teammate.out");
    const RunResult r = as(b, row.command);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(read(tmp / "teammate.out"), "Created")) << read(tmp / "teammate.out");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(row.printed))) << r.out;
    const std::string id = m[1];
    EXPECT_TRUE(contains(r.err, "is now " + id + ".")) << "the teammate took the id first: " << r.err;
    EXPECT_EQ(store_tip(b.dir), store_tip(origin));
    std::vector<std::string> show = row.show;
    show.push_back(id);
    const RunResult shown = in_fresh_clone(show);
    EXPECT_TRUE(contains(shown.out, row.shows)) << id << ": " << shown.out;
  }
}

// How many operations each side makes in a round: OLVET_CONCURRENT_CHANGES / 4 (25 by default).
int changes_per_round() {
  const char* from_env = std::getenv("OLVET_CONCURRENT_CHANGES");
  const int changes = from_env != nullptr && std::atoi(from_env) > 0 ? std::atoi(from_env) : 100;
  return std::max(2, changes / 4);
}

// The command line in clone A and an agent through `olvet mcp` in clone B file at once; the
// agent edits each issue right after filing it, by the id the answer gave. Every `new` of
// A and every answer of B stays true on origin.
TEST_F(TeamIdsLongTest, TheToolServerKeepsEveryIdItAnswered) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bea");
  Session s = mcp(b);
  s.open();
  const int n = changes_per_round();
  constexpr int kRounds = 3;
  std::map<std::string, std::string> by_a;  // id (after notes) -> title
  std::map<std::string, std::string> by_b;  // id answered -> title after the edit
  std::vector<std::string> failures;
  int call = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    std::vector<RunResult> cli(static_cast<std::size_t>(n));
    std::thread terminal([&] {
      for (int i = 0; i < n; ++i) cli[static_cast<std::size_t>(i)] = new_issue(a, fmt::format("CLI {} {}", round, i));
    });
    for (int i = 0; i < n; ++i) {
      const std::string title = fmt::format("Agent {} {}", round, i);
      const Json filed = Session::value(s.ask(tool_call(++call, "olvet_new", new_args(title))));
      if (!filed.is_object() || !filed.contains("id")) {
        failures.push_back("olvet_new: " + filed.dump());
        continue;
      }
      const std::string id = filed.at("id");
      EXPECT_NE(filed.at("publish").at("state"), "conflict") << filed.dump();
      const Json edited =
          Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", id}, {"title", title + " edited"}})));
      if (!edited.is_object()) {
        failures.push_back("olvet_edit " + id + ": " + edited.dump());
        continue;
      }
      by_b[id] = title + " edited";
    }
    terminal.join();
    for (int i = 0; i < n; ++i) {
      const RunResult& r = cli[static_cast<std::size_t>(i)];
      if (r.status != 0) {
        failures.push_back(fmt::format("CLI {} {}: {}", round, i, r.err));
        continue;
      }
      EXPECT_FALSE(contains(r.err, "same-record")) << r.err;
      by_a[final_id(r)] = fmt::format("CLI {} {}", round, i);
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed; first: " << failures.front();
    // Every edit B answered reaches origin without another call.
    EXPECT_TRUE(origin_reaches("chore(olvet): mcp olvet_edit mutation", by_b.size()))
        << on_origin("chore(olvet): mcp olvet_edit mutation") << " of " << by_b.size();
    const auto on_origin = fresh_titles();
    for (const auto* filed : {&by_a, &by_b}) {
      for (const auto& [id, title] : *filed) {
        EXPECT_EQ(on_origin.count(id) == 0U ? "(none)" : on_origin.at(id), title) << "answered as " << id;
      }
    }
    EXPECT_EQ(on_origin.size(), 2U + by_a.size() + by_b.size());
  }
  EXPECT_EQ(s.close().status, 0);
  EXPECT_EQ(origin_ids("issues").size(), 2U + 2U * static_cast<std::size_t>(n * kRounds));
}

// Decisions and milestones filed in a clone while origin was away and in another clone
// meanwhile: the clone that had not published gives its own the next ids, with the links
// to them, and neither clone's record is joined with the other's or dropped.
TEST_F(TeamIdsLongTest, DecisionsAndMilestonesFiledApartKeepBothWithTheirLinks) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bob");
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decision", "new", "B decision", "--decision", "B decides", "--problem", "B's problem"},
        {"milestone", "new", "B milestone"}, {"milestone", "link", "ISS-01", "MS-01"}}) {
    const RunResult r = as(b, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "not yet published")) << r.err;
  }
  fs::rename(away, origin);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decision", "new", "A decision", "--decision", "A decides", "--problem", "A's problem"},
        {"milestone", "new", "A milestone"}, {"milestone", "link", "ISS-02", "MS-01"}}) {
    const RunResult r = as(a, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const RunResult governed = new_issue(a, "Governed by A's decision", {"--decisions", "DEC-01"});
  ASSERT_EQ(governed.status, 0) << governed.err;
  ASSERT_EQ(final_id(governed), "ISS-03");

  const RunResult next = as(b, {"edit", "ISS-01", "--title", "First, edited in B"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_TRUE(contains(next.err, "DEC-01 was filed on origin by another clone meanwhile (a different decision); this "
                                 "clone's DEC-01 is now DEC-02."))
      << next.err;
  EXPECT_TRUE(contains(next.err, "this clone's MS-01 is now MS-02.")) << next.err;
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));
  EXPECT_EQ(origin_ids("decisions"), (std::vector<std::string>{"DEC-01", "DEC-02"}));
  EXPECT_EQ(origin_ids("milestones"), (std::vector<std::string>{"MS-01", "MS-02"}));

  const std::vector<Shown> rows = {
      {{"decision", "show", "DEC-01"}, {"[DEC-01] A decision", "A decides"}, {"B decides"}},
      {{"decision", "show", "DEC-02"}, {"[DEC-02] B decision", "B decides"}, {"A decides"}},
      {{"milestone", "show", "MS-01"}, {"MS-01: A milestone", "[ISS-02]"}, {"[ISS-01]"}},
      {{"milestone", "show", "MS-02"}, {"MS-02: B milestone", "[ISS-01]"}, {"[ISS-02]"}},
      {{"show", "ISS-03"}, {"Governed by A's decision"}, {}},
      {{"list"}, {"[ISS-01] First, edited in B", "[ISS-03] Governed by A's decision"}, {}},
  };
  expect_fresh_clone_shows(rows);
  const RunResult lint = in_fresh_clone({"lint"});
  EXPECT_FALSE(contains(lint.out, "broken decision ref")) << lint.out;
}

// Origin's store ref rewound to an older commit, and a teammate (B) who never saw what it
// lost files on it. The issue, decision and milestone A had published, and been told
// about, keep their ids and links, whichever clone meets the collision first: A, or C who
// had only fetched them. B's records, filed on the rewound origin under the same ids, take
// the next ones, named by the command that renumbers them; nothing is lost.
class TeamRewoundOriginLongTest : public TeamIdsLongTest {
 protected:
  struct Row {
    std::string name;
    bool healer_is_a = true;  // else C, who only fetched A's records
    std::vector<std::string> heal;  // the healer's next command; none: `olvet_new` through its tool server
    std::string healer_issue;       // the id of the issue the healer files, if any
    std::vector<std::tuple<std::string, std::string, std::string>> moved;  // kind, B's id, its new id
  };

  void heal_a_rewound_origin(const Row& row) {
    SCOPED_TRACE(row.name);
    init_with_two_planned_issues();
    const Member a = alice();
    const Member b = join("bob");
    const std::string older = store_tip(origin);
    ASSERT_EQ(final_id(new_issue(a, "A's published issue")), "ISS-03");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decision", "new", "A decision", "--decision", "A decides", "--problem", "A's problem"},
          {"milestone", "new", "A milestone"}, {"milestone", "link", "ISS-03", "MS-01"},
          {"epic", "new", "AEP", "A's epic"}}) {
      const RunResult r = as(a, args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(contains(r.err, "not yet published")) << r.err;
    }
    ASSERT_EQ(store_tip(a.dir), store_tip(origin));
    const Member healer = row.healer_is_a ? a : join("carol");
    git(origin, {"update-ref", "refs/olvet/store", older});

    ASSERT_EQ(final_id(new_issue(b, "B's issue on the rewound origin")), "ISS-03");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decision", "new", "B decision", "--decision", "B decides", "--problem", "B's problem"},
          {"milestone", "new", "B milestone"}, {"milestone", "link", "ISS-03", "MS-01"}}) {
      const RunResult r = as(b, args);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(store_tip(b.dir), store_tip(origin));

    std::string told;  // what the healer was told
    if (row.heal.empty()) {
      Session s = mcp(healer);
      s.open();
      const Json filed = Session::value(s.ask(tool_call(1, "olvet_new", new_args("A's issue through its agent"))));
      EXPECT_EQ(filed.value("id", ""), row.healer_issue) << filed.dump();
      Json moved = Json::array();
      for (const auto& [kind, from, to] : row.moved) moved.push_back(Json{{"from", from}, {"to", to}});
      EXPECT_EQ(filed.at("publish").value("origin_renumbered", Json()), moved) << filed.dump();
      EXPECT_FALSE(filed.at("publish").contains("renumbered")) << filed.dump();
      told = filed.at("publish").value("notes", Json::array()).dump();
      EXPECT_EQ(s.close().status, 0);
    } else {
      const RunResult healed = as(healer, row.heal);
      EXPECT_EQ(healed.status, 0) << healed.err;
      if (!row.healer_issue.empty()) {
        EXPECT_EQ(final_id(healed), row.healer_issue) << healed.out;
      }
      told = healed.err;
    }
    for (const auto& [kind, from, to] : row.moved) {
      EXPECT_TRUE(contains(told, fmt::format("Note: {0} was on origin with this clone's {2} before origin's store was "
                                             "rewound; the {2} another clone filed there since as {0} is now {1}.",
                                             from, to, kind)))
          << told;
    }
    EXPECT_FALSE(contains(told, "this clone's ISS-03 is now")) << told;
    EXPECT_EQ(store_tip(healer.dir), store_tip(origin));
    const RunResult b_next = as(b, {"edit", "ISS-02", "--title", "Second, edited in B"});
    EXPECT_EQ(b_next.status, 0) << b_next.err;
    for (const auto& [kind, from, to] : row.moved) {
      EXPECT_TRUE(contains(b_next.err, fmt::format("Note: {0}, the {2} filed on origin after its store was rewound, is "
                                                   "now {1}: another clone had published a different {2} as {0} there "
                                                   "before the rewind.",
                                                   from, to, kind)))
          << b_next.err;
    }
    const RunResult b_again = as(b, {"edit", "ISS-02", "--title", "Second, edited in B"});
    EXPECT_FALSE(contains(b_again.err, "is now")) << "told once: " << b_again.err;
    EXPECT_EQ(store_tip(b.dir), store_tip(origin));

    const std::string b_issue = std::get<2>(row.moved[0]);
    const std::string b_decision = std::get<2>(row.moved[1]);
    const std::string b_milestone = std::get<2>(row.moved[2]);
    const RunResult listed = as(b, {"list"});
    EXPECT_TRUE(contains(listed.out, "[" + b_issue + "] B's issue on the rewound origin")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "[ISS-03] A's published issue")) << listed.out;
    std::vector<std::string> issues = {"ISS-01", "ISS-02", "ISS-03", b_issue};
    if (!row.healer_issue.empty()) issues.push_back(row.healer_issue);
    std::sort(issues.begin(), issues.end());
    EXPECT_EQ(origin_ids("issues"), issues);
    EXPECT_EQ(origin_ids("decisions"), (std::vector<std::string>{"DEC-01", b_decision}));
    EXPECT_EQ(origin_ids("milestones"), (std::vector<std::string>{"MS-01", b_milestone}));

    const std::vector<Shown> rows = {
        {{"show", "ISS-03"}, {"[ISS-03] A's published issue"}, {"B's issue"}},
        {{"show", b_issue}, {"[" + b_issue + "] B's issue on the rewound origin"}, {"A's published"}},
        {{"decision", "show", "DEC-01"}, {"[DEC-01] A decision", "A decides"}, {"B decides"}},
        {{"decision", "show", b_decision}, {"[" + b_decision + "] B decision", "B decides"}, {"A decides"}},
        {{"milestone", "show", "MS-01"}, {"MS-01: A milestone", "[ISS-03]"}, {"[" + b_issue + "]"}},
        {{"milestone", "show", b_milestone}, {b_milestone + ": B milestone", "[" + b_issue + "]"}, {"[ISS-03]"}},
        {{"epic", "show", "AEP"}, {"A's epic"}, {}},
        {{"plan", "show"},
         {"local/ISS-03 \u2014 A's published issue", "local/" + b_issue + " \u2014 B's issue on the rewound origin"},
         {}},
        {{"list"}, {"[ISS-02] Second, edited in B"}, {}},
    };
    expect_fresh_clone_shows(rows);
    const RunResult lint = in_fresh_clone({"lint"});
    EXPECT_FALSE(contains(lint.out, "broken")) << lint.out;
  }
};

TEST_F(TeamRewoundOriginLongTest, TheCloneThatPublishedThemKeepsTheirIds) {
  heal_a_rewound_origin({"A edits",
                         true,
                         {"edit", "ISS-01", "--title", "First, edited in A"},
                         "",
                         {{"issue", "ISS-03", "ISS-04"}, {"decision", "DEC-01", "DEC-02"}, {"milestone", "MS-01", "MS-02"}}});
}

TEST_F(TeamRewoundOriginLongTest, TheToolServerOfTheCloneThatPublishedThemKeepsTheirIds) {
  heal_a_rewound_origin({"A's agent files",
                         true,
                         {},
                         "ISS-04",
                         {{"issue", "ISS-03", "ISS-05"}, {"decision", "DEC-01", "DEC-02"}, {"milestone", "MS-01", "MS-02"}}});
}

TEST_F(TeamRewoundOriginLongTest, ATeammateWhoOnlyFetchedThemKeepsTheirIds) {
  heal_a_rewound_origin({"C files",
                         false,
                         {"new", "C's issue", "--description-file", contract_file().string(), "--plan", "P",
                          "--depends-on", "none", "--labels", "mid", "--decisions", "none"},
                         "ISS-04",
                         {{"issue", "ISS-03", "ISS-05"}, {"decision", "DEC-01", "DEC-02"}, {"milestone", "MS-01", "MS-02"}}});
}

// B decomposes, decides, comments and focuses while origin is away and A files five issues
// under the same ids: once B publishes, every field and every text of B's change that named
// one of B's issues names it under its new id, and lint finds nothing stale.
TEST_F(TeamIdsLongTest, EveryReferenceFollowsARenumber) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bob");
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  ASSERT_EQ(final_id(new_issue(b, "B's umbrella")), "ISS-03");
  const RunResult child = as(b, {"decompose", "ISS-03", "B's part", "--description-file", description_.string(),
                                 "--decisions", "none", "--depends-on", "none", "--labels", "mid"});
  ASSERT_EQ(final_id(child), "ISS-04") << child.out << child.err;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decision", "new", "B decision", "--decision", "d", "--problem", "p", "--issues",
                                 "ISS-03,ISS-01"},
        {"comment", "add", "ISS-01", "blocked on ISS-04 (see ISS-03; not ISS-040 nor XISS-03)"},
        {"edit", "ISS-01", "--depends-on", "ISS-04"}, {"set", "ISS-04", "active"}}) {
    const RunResult r = as(b, args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  fs::rename(away, origin);
  for (int i = 3; i <= 7; ++i) ASSERT_EQ(final_id(new_issue(a, fmt::format("A's {}", i))), fmt::format("ISS-0{}", i));

  const RunResult published = as(b, {"edit", "ISS-02", "--title", "Second, edited in B"});
  EXPECT_EQ(published.status, 0) << published.err;
  EXPECT_TRUE(contains(published.err, "this clone's ISS-03 is now ISS-08")) << published.err;
  EXPECT_TRUE(contains(published.err, "this clone's ISS-04 is now ISS-09")) << published.err;
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));

  const std::vector<Shown> rows = {
      {{"show", "ISS-08"}, {"[ISS-08] B's umbrella", "Decomposed into: ISS-09"}, {"ISS-04", "ISS-03"}},
      {{"show", "ISS-09"}, {"[ISS-09] B's part", "Decomposed from: ISS-08"}, {"Decomposed from: ISS-03"}},
      {{"show", "ISS-03"}, {"[ISS-03] A's 3"}, {"Decomposed"}},
      {{"show", "ISS-04"}, {"[ISS-04] A's 4"}, {"Decomposed"}},
      {{"decision", "show", "DEC-01"}, {"Related issues: ISS-08, ISS-01"}, {"ISS-03"}},
      {{"comment", "list", "ISS-01"}, {"blocked on ISS-09 (see ISS-08; not ISS-040 nor XISS-03)"}, {}},
      {{"list", "--compact"}, {"ISS-09 | ACTIVE"}, {"ISS-04 | ACTIVE"}},
      {{"plan", "show"},
       {"local/ISS-08 \u2014 B's umbrella", "local/ISS-09 \u2014 B's part", "local/ISS-03 \u2014 A's 3",
        "local/ISS-07 \u2014 A's 7"},
       {}},
  };
  expect_fresh_clone_shows(rows);
  const RunResult dependencies = in_fresh_clone({"list", "--depends-on", "ISS-09"});
  EXPECT_TRUE(contains(dependencies.out, "[ISS-01] First thing to build")) << dependencies.out;
  const RunResult focus = as(b, {"status"});
  EXPECT_TRUE(contains(focus.out, "ISS-09")) << focus.out;
  const RunResult lint = as(b, {"lint"});
  EXPECT_EQ(lint.status, 0) << lint.out;
  EXPECT_FALSE(contains(lint.out, "ISS-0")) << lint.out;
}

// An agent's change that meets an id filed elsewhere meanwhile answers "queued" and lands
// without another call; one that cannot land (a record edited in both clones) is named
// with the reason by the status tool and by the next answer.
TEST_F(TeamIdsLongTest, AQueuedPublishLandsOrALaterAnswerSaysWhyNot) {
  init_with_two_planned_issues();
  const Member a = alice();
  const Member b = join("bea");
  Session s = mcp(b);
  s.open();
  int call = 0;
  const fs::path away = tmp / "origin-away.git";
  fs::rename(origin, away);
  const Json offline = Session::value(s.ask(tool_call(++call, "olvet_new", new_args("Filed offline in B"))));
  EXPECT_EQ(offline.at("id"), "ISS-03") << offline.dump();
  EXPECT_EQ(offline.at("publish").at("state"), "deferred") << offline.dump();
  fs::rename(away, origin);
  ASSERT_EQ(final_id(new_issue(a, "A's third")), "ISS-03");

  const Json edited =
      Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", "ISS-01"}, {"title", "Edited by B's agent"}})));
  EXPECT_EQ(edited.at("publish").at("state"), "queued") << edited.dump();
  // No other call: the queued publish renumbers B's issue and lands both changes.
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  std::map<std::string, std::string> on_origin;
  while (std::chrono::steady_clock::now() < deadline && !on_origin_has("Edited by B's agent")) {
    std::this_thread::sleep_for(200ms);
  }
  on_origin = fresh_titles();
  EXPECT_EQ(on_origin["ISS-01"], "Edited by B's agent");
  EXPECT_EQ(on_origin["ISS-03"], "A's third");
  EXPECT_EQ(on_origin["ISS-04"], "Filed offline in B");
  // The next answer names the renumbering the queued publish made.
  const Json next =
      Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", "ISS-04"}, {"title", "Filed offline, moved"}})));
  EXPECT_EQ(next.at("publish").at("earlier").at("renumbered"), Json::parse(R"([{"from":"ISS-03","to":"ISS-04"}])"))
      << next.dump();

  // A and B edit one record: B's queued publish cannot land, and says so.
  ASSERT_EQ(as(a, {"edit", "ISS-02", "--title", "Second, as A has it"}).status, 0);
  const Json clash =
      Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", "ISS-02"}, {"title", "Second, as B has it"}})));
  EXPECT_EQ(clash.at("publish").at("state"), "queued") << clash.dump();
  Json queued;
  for (const auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;) {
    queued = Session::value(s.ask(tool_call(++call, "olvet_status", Json::object()))).value("queued_publish", Json());
    if (queued.is_object() && queued.value("state", "") != "running" && queued.value("state", "") != "pushed") break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(queued.value("state", ""), "conflict") << queued.dump();
  EXPECT_EQ(queued.value("paths", Json()), Json::array({".olvet/records/issues/ISS-02.rec"})) << queued.dump();
  const Json later =
      Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", "ISS-01"}, {"title", "Edited again by B"}})));
  EXPECT_EQ(later.at("publish").at("earlier").at("state"), "conflict") << later.dump();
  EXPECT_EQ(later.at("publish").at("state"), "conflict") << later.dump();
  EXPECT_EQ(s.close().status, 0);
  const auto last = fresh_titles();
  EXPECT_EQ(last.at("ISS-02"), "Second, as A has it");
  EXPECT_EQ(last.at("ISS-04"), "Filed offline, moved");
}

// A lock file a stopped git left on the store ref keeps the tool server from committing
// what agents change: every answer and the status tool say that the work is in .olvet/
// only and which file to remove; once a person removes it, the waiting publish commits
// and lands all of it without another call.
TEST_F(TeamIdsLongTest, AStoreRefLockLeftBehindKeepsWorkLocalOnlyAndSaysSoUntilItLands) {
  init_with_two_planned_issues();
  const Member b = join("bea");
  Session s = mcp(b);
  s.open();
  int call = 0;
  const fs::path lock = b.dir / ".git/refs/olvet/store.lock";
  fs::create_directories(lock.parent_path());
  write(lock, "");
  const std::string published = store_tip(origin);
  const auto expect_local_only = [&](const Json& publish) {
    SCOPED_TRACE(publish.dump());
    EXPECT_EQ(publish.value("state", ""), "local_only");
    EXPECT_TRUE(contains(publish.value("reason", ""), lock.string()));
    EXPECT_TRUE(contains(publish.value("detail", ""), "not committed to refs/olvet/store and not on origin"));
    EXPECT_TRUE(contains(publish.value("detail", ""), "remove the lock file"));
    EXPECT_FALSE(contains(publish.dump(), "background publisher"));
  };
  const Json edited =
      Session::value(s.ask(tool_call(++call, "olvet_edit", Json{{"id", "ISS-01"}, {"title", "Edited by B's agent"}})));
  expect_local_only(edited.at("publish"));
  const Json filed = Session::value(s.ask(tool_call(++call, "olvet_new", new_args("Filed by B's agent"))));
  EXPECT_EQ(filed.value("id", ""), "ISS-03") << filed.dump();
  expect_local_only(filed.at("publish"));
  // The status tool tells the same while the file is there; nothing left the clone.
  for (int i = 0; i < 2; ++i) {
    const Json status = Session::value(s.ask(tool_call(++call, "olvet_status", Json::object())));
    expect_local_only(status.value("queued_publish", Json::object()));
  }
  EXPECT_EQ(store_tip(origin), published);

  fs::remove(lock);  // as its user does once no git runs there
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline && !on_origin_has("Filed by B's agent")) {
    std::this_thread::sleep_for(200ms);
  }
  const auto titles = fresh_titles();
  EXPECT_EQ(titles.count("ISS-01") ? titles.at("ISS-01") : "", "Edited by B's agent");
  EXPECT_EQ(titles.count("ISS-03") ? titles.at("ISS-03") : "", "Filed by B's agent");
  Json queued;
  for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
    queued = Session::value(s.ask(tool_call(++call, "olvet_status", Json::object()))).value("queued_publish", Json());
    if (queued.value("state", "") == "pushed") break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(queued.value("state", ""), "pushed") << queued.dump();
  EXPECT_EQ(s.close().status, 0);
  EXPECT_EQ(store_tip(b.dir), store_tip(origin));
  EXPECT_EQ(as(b, {"doctor"}).status, 0) << "nothing left uncommitted";
}

using TeamRecordsTest = TeamIdsLongTest;

// `batch` writes records as complete as `new` does, and no read command rewrites a
// record file, also where an older writer left one incomplete: the next change writes
// what is missing, committed with it.
TEST_F(TeamRecordsTest, ReadsNeverRewriteRecordsAndBatchWritesThemWhole) {
  init_with_two_planned_issues();
  std::string batch = "version = 1\n";
  for (const char* status : {"done", "active", "backlog"}) {
    batch += fmt::format("[[command]]\nop = \"new\"\ntitle = \"Filed {} through batch\"\nstatus = \"{}\"\nlabels = "
                         "\"mid\"\ndescription = \"\"\"\n{}\"\"\"\n",
                         status, status, read(description_));
  }
  const RunResult filed = olvet({"batch", "-"}, batch);
  ASSERT_EQ(filed.status, 0) << filed.out << filed.err;
  auto stamps = [&](const std::string& id) {
    const auto store = olvet::model::project_store::container::load(repo);
    EXPECT_TRUE(store.ok()) << store.message();
    for (const auto& r : store->issues.entries) {
      if (r.issue_id == id) return std::tuple{r.recorded_at.has_value(), r.started_at.has_value(), r.closed_at.has_value()};
    }
    ADD_FAILURE() << id << " not stored";
    return std::tuple{false, false, false};
  };
  EXPECT_EQ(stamps("ISS-03"), std::tuple(true, false, true)) << "done: closed";
  EXPECT_EQ(stamps("ISS-04"), std::tuple(true, true, false)) << "active: started";
  EXPECT_EQ(stamps("ISS-05"), std::tuple(true, false, false));

  // A record an older writer left without its close time, committed as it is.
  auto store = olvet::model::project_store::container::load(repo);
  ASSERT_TRUE(store.ok()) << store.message();
  for (auto& r : store->issues.entries) {
    if (r.issue_id == "ISS-03") r.closed_at.reset();
  }
  ASSERT_TRUE(olvet::model::project_store::container::save_raw(*store, repo).ok());
  ASSERT_EQ(olvet({"doctor", "--fix"}).status, 0);
  const std::string published = store_tip(origin);
  const auto before = working_store_files();
  for (const std::vector<std::string>& read_only :
       {std::vector<std::string>{"list"}, {"list", "--compact"}, {"show", "ISS-03"}, {"status"}, {"lint"},
        {"plan", "show"}, {"refs"}, {"decision", "list"}, {"milestone", "list"}, {"doctor"}}) {
    SCOPED_TRACE(read_only.front());
    const RunResult r = olvet(read_only);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(working_store_files(), before);
  }
  EXPECT_EQ(store_tip(origin), published);
  EXPECT_EQ(stamps("ISS-03"), std::tuple(true, false, false));
  ASSERT_EQ(olvet({"edit", "ISS-01", "--title", "A change"}).status, 0);
  EXPECT_EQ(stamps("ISS-03"), std::tuple(true, false, true)) << "written with the next change";
  EXPECT_EQ(working_store_files(), committed_store_files(repo));
  EXPECT_EQ(store_tip(repo), store_tip(origin));
  EXPECT_EQ(olvet({"doctor"}).status, 0);
  EXPECT_TRUE(contains(in_fresh_clone({"list", "--compact"}).out, "ISS-03 | DONE")) << "on origin";
}

}  // namespace
}  // namespace cli_test
