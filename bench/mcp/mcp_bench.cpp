// The tool server over a 5,000-issue store (the owner keeps no copy of it): one
// `olvet_show` and one compact `olvet_list` (limit 200) through `McpServer::handle_line`,
// each against the service calls it makes on one loaded workspace; and one
// `olvet_new` with its publish hook (no remote) against creation, the saves, the plan
// enrolment and the store commit called directly.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/common/realistic_issue.hpp"
#include "src/mcp/mod.hpp"
#include "src/model/cli/query.hpp"
#include "src/model/cli/render.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/new_plan.hpp"
#include "src/model/plan.hpp"
#include "src/model/service/creation.hpp"
#include "src/model/service_decisions.hpp"
#include "src/model/store_owner.hpp"
#include "src/model/store_owner_cache.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
namespace model = olvet::model;
using Json = nlohmann::json;

// Measures what the tool server adds on top of the model services, by pairing each tool call with
// a hand-written sequence of service calls. A single project in a temporary folder, with its own
// Git repository and store, is built on first use and shared by all pairs, and the server is
// created over it. The warm-up before each benchmark forces both into existence outside the
// timing. Read benchmarks leave the store as it is, while each write iteration adds an issue, so
// the order of registration matters.
constexpr int kIssues = 5000;

bool git(const fs::path& dir, const std::vector<std::string>& args) {
  return model::git_remote::runtime::run_git(dir, args).ok();
}

struct Project {
  fs::path place;
  fs::path root;

  Project() {
    place = fs::temp_directory_path() / ("olvet-mcp-bench-" + std::to_string(::getpid()));
    // Clears anything an earlier process with the same id left behind, since the steps below
    // expect an empty place.
    fs::remove_all(place);
    root = place / "repo";
    fs::create_directories(root);
    ::setenv("HOME", (place / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (place / "config").c_str(), 1);
    ::setenv("OLVET_DATA_DIR", (place / "data").c_str(), 1);
    // The order matters: Git needs a user name and email before it can commit, the issues and the
    // plan must be written before the store commit, and the store owner starts on the finished
    // store. The environment set above points HOME and the configuration folder into the temporary
    // place, which keeps the user's own Git settings out. The chain stops at the first step that
    // fails.
    const bool ok = git(root, {"init", "-q", "-b", "main"}) && git(root, {"config", "user.name", "Bench"}) &&
                    git(root, {"config", "user.email", "bench@example.invalid"}) &&
                    git(root, {"commit", "-q", "--allow-empty", "-m", "first"}) &&
                    bench_common::write_realistic_store(root, kIssues, true) &&
                    model::plan::AllPlans::new_plan(root, "P").ok() &&
                    model::git_remote::store::commit_store_mutation(root, "store").ok() &&
                    model::store_owner::start(root).ok() && model::store_owner::load_whole(root).ok();
    // Abort runs no destructors, so after a failed set-up the folder stays on disk.
    if (!ok) std::abort();
    // Resolves symbolic links, for example in the temporary folder's path. The path must already
    // exist, hence the late position.
    root = fs::canonical(root);
  }
  ~Project() { fs::remove_all(place); }
};

const Project& project() {
  static const Project p;
  return p;
}

// Making the server calls project() first, so the project is complete before the server is.
// Statics are destroyed in reverse order, which means the server goes before the project's
// destructor deletes the folder under it.
const toolhost::server::McpServer& server() {
  static const auto s = toolhost::server::McpServer::make(olvet::mcp::server_config_for(project().root, false));
  return s;
}

// Builds the server and answers one call before any timing.
void warm(const benchmark::State&) { (void)server().handle_line(R"({"jsonrpc":"2.0","id":0,"method":"tools/list"})"); }

std::string call_line(const std::string& tool, const Json& args) {
  return Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}}
      .dump();
}

// Searches the raw text for the quoted word and does not parse the answer, which keeps the check
// cheap inside the timed loop. An answer that carried that quoted word as ordinary data would
// count as failed too.
void answer_or_skip(benchmark::State& state, const std::optional<std::string>& answer) {
  if (!answer || answer->find("\"error\"") != std::string::npos) state.SkipWithError(answer.value_or("no answer").c_str());
}

constexpr const char* kShown = "ISS-2345";

void BM_ReadCall_Show(benchmark::State& state) {
  const std::string line = call_line("olvet_show", Json{{"id", kShown}});
  for (auto _ : state) {
    auto answer = server().handle_line(line);
    answer_or_skip(state, answer);
    benchmark::DoNotOptimize(answer);
  }
}

// What the tool asks of the services: the cached workspace, the view and its JSON, and
// the issue's governing decisions.
void BM_Service_Show(benchmark::State& state) {
  const fs::path& root = project().root;
  for (auto _ : state) {
    // Stays inside the loop because the tool call it is compared with also asks for the workspace
    // every time.
    auto ws = model::store_owner::load_whole(root);
    if (!ws.ok()) state.SkipWithError(ws.message().c_str());
    auto view = model::cli::render::issue_view(*ws, kShown);
    if (!view) state.SkipWithError("no issue");
    nlohmann::ordered_json out;
    model::cli::render::to_json(out, *view);
    const auto& issue = *std::find_if(ws->issues.begin(), ws->issues.end(), [](const auto& i) { return i.id == kShown; });
    auto refs = model::service_decisions::governing_decisions_for_issue(ws->decisions, issue);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(refs);
  }
}

void BM_ReadCall_CompactList(benchmark::State& state) {
  const std::string line = call_line("olvet_list", Json{{"compact", true}, {"limit", 200}});
  for (auto _ : state) {
    auto answer = server().handle_line(line);
    answer_or_skip(state, answer);
    benchmark::DoNotOptimize(answer);
  }
}

// The cached workspace, the plans, and the first 200 issues the query matches.
void BM_Service_CompactList(benchmark::State& state) {
  const fs::path& root = project().root;
  const model::cli::query::IssueQuery query;
  for (auto _ : state) {
    auto ws = model::store_owner::load_whole(root);
    if (!ws.ok()) state.SkipWithError(ws.message().c_str());
    auto plans = model::plan::AllPlans::load(root);
    std::vector<const model::model_types::Issue*> rows;
    for (const auto& issue : ws->issues) {
      // The match is tested before the row limit, so all 5,000 issues are examined even after 200
      // rows are found. Swapping the two conditions would change the work being measured. The
      // pointers stay valid because ws outlives rows within the iteration.
      if (query.matches(issue) && rows.size() < 200) rows.push_back(&issue);
    }
    benchmark::DoNotOptimize(plans);
    benchmark::DoNotOptimize(rows);
  }
}

Json new_args(int n) {
  return Json{{"title", fmt::format("Filed by the benchmark {}", n)},
              {"plan", "P"},
              {"concrete_change", "Add the thing."},
              {"main_surface", "src/thing.cpp"},
              {"proof_of_done", "The thing test passes."},
              {"out_of_scope", "Other things."},
              {"decisions", Json::array()},
              {"depends_on", Json::array()},
              {"labels", Json::array({"mid"})}};
}

// Shared by both write benchmarks so that no title repeats within a process. In one plain run of
// both, the tool calls use 1 to 40 and the direct calls 41 to 80.
int next_title = 0;

void BM_WriteCall_New(benchmark::State& state) {
  for (auto _ : state) {
    auto answer = server().handle_line(call_line("olvet_new", new_args(++next_title)));
    answer_or_skip(state, answer);
    benchmark::DoNotOptimize(answer);
  }
}

// Creation, the issue save, the plan enrolment and its save, the store commit.
void BM_Service_New(benchmark::State& state) {
  const fs::path& root = project().root;
  namespace store = model::git_remote::store;
  for (auto _ : state) {
    auto ws = model::store_owner::load_whole(root);
    if (!ws.ok()) state.SkipWithError(ws.message().c_str());
    auto plans = model::plan::AllPlans::load(root);
    auto home = model::new_plan::resolve_new_plan_target(plans, std::string("P"));
    const std::string description =
        "**Concrete change:** Add the thing.\n\n**Main surface:** src/thing.cpp\n\n**Proof of done:** The thing test "
        "passes.\n\n**Out of scope:** Other things.\n";
    model::service::NewIssueInput input{fmt::format("Filed by the benchmark {}", ++next_title), "", {"mid"},
                                        description, "issues-active.md", model::model_types::Status::Backlog};
    auto outcome = model::service::create_issue(*ws, input, {}, {});
    if (!outcome.ok() || !home.ok()) state.SkipWithError("creation failed");
    if (!ws->save().ok()) state.SkipWithError("save failed");
    // Reads the plans again after the issue is saved, so the enrolment is applied to what is on
    // disk at that point and not to the copy loaded before creation.
    plans = model::plan::AllPlans::load(root);
    if (!model::new_plan::enroll_issue_in_declared_plan(plans, *home, outcome->id).ok() || !plans.save(root).ok()) {
      state.SkipWithError("enrolment failed");
    }
    // Comes last so that the commit can take in both the saved issue and the saved plan.
    auto committed = store::commit_store_mutation_inner_with_timeout(root, "chore(olvet): mcp olvet_new mutation", true,
                                                                     store::store_push_timeout());
    if (!committed.ok()) state.SkipWithError(committed.message().c_str());
  }
}

// Wall-clock time is used because CPU time would leave out waiting for other processes, such as
// Git, and for the disk.
BENCHMARK(BM_ReadCall_Show)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Service_Show)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCall_CompactList)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Service_CompactList)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each iteration enlarges the store, so a fixed count bounds the growth and gives both write
// benchmarks the same number of additions. They are registered after the read benchmarks, which
// therefore see the original store in a full run.
BENCHMARK(BM_WriteCall_New)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_Service_New)->Setup(warm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace

// The generated main returns normally, so the project's destructor runs at exit and removes the
// folder.
BENCHMARK_MAIN();
