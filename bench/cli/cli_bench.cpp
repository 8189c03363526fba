// The cost of olvet's command line against the cost of starting a process at all:
//
//   bench_cli [--benchmark_filter=...]
//
// Parse/* is `Cli::try_parse` (the grammar built and the command line read) on the command
// lines an agent host and a person type most; RenderAllHelp is `help --all`; SpawnFloor
// starts /bin/true with posix_spawn and reaps it. A parse should cost at most a tenth of
// the floor, and `render_all_help` at most one floor.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "src/main_cli/main_cli.hpp"

extern char** environ;

namespace {

void parse(benchmark::State& state, std::vector<std::string> args) {
  for (auto _ : state) {
    auto result = olvet::main_cli::Cli::try_parse(args);
    if (!std::holds_alternative<olvet::main_cli::Cli>(result)) state.SkipWithError("the command line did not parse");
    benchmark::DoNotOptimize(result);
  }
}

void BM_ParseAgentGuard(benchmark::State& state) {
  parse(state, {"olvet", "agent-guard", "--check-rg", "--", "rg", "-n", "x"});
}
BENCHMARK(BM_ParseAgentGuard)->Name("Parse/agent-guard");

void BM_ParseList(benchmark::State& state) { parse(state, {"olvet", "list", "--label", "a", "--status", "active"}); }
BENCHMARK(BM_ParseList)->Name("Parse/list");

void BM_ParseMilestoneList(benchmark::State& state) { parse(state, {"olvet", "milestone", "list", "-p", "/x"}); }
BENCHMARK(BM_ParseMilestoneList)->Name("Parse/milestone-list");

void BM_RenderAllHelp(benchmark::State& state) {
  for (auto _ : state) {
    auto text = olvet::main_cli::render_all_help();
    if (!text.ok()) state.SkipWithError("render_all_help failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RenderAllHelp)->Name("RenderAllHelp");

void BM_SpawnFloor(benchmark::State& state) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
BENCHMARK(BM_SpawnFloor)->Name("SpawnFloor");

}  // namespace

BENCHMARK_MAIN();
