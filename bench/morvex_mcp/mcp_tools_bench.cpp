// What the tool server adds to a command on a fresh index of 2,000 files: the before-tool
// hook's freshness check (every recorded file hashed, the tree walked), the argument
// stage, the standard-output capture and the result's JSON frame.
//
//   bench_morvex_mcp [--benchmark_filter=...]
//
// HandleLine/<tool> answers one `tools/call` line through McpServer::handle_line;
// Direct/<tool> runs staleness_mode and then the same command function (`tree_cmd::tree`,
// the `where` row of dispatch), with nothing captured. The ratio HandleLine/Direct should
// stay at most 1.15.
// Staleness is the freshness check alone. The fixture is generated once, in a temporary
// folder, with standard output and error on the null device and no embedding helper.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/common/quiet_run.hpp"
#include "morvex/src/commands/callers_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/commands/tree_cmd.hpp"
#include "morvex/src/dispatch.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/mcp/mod.hpp"
#include "toolhost/src/server.hpp"

namespace {

namespace fs = std::filesystem;
namespace c = morvex::cli::commands;

constexpr int kFiles = 2000;

using olvet_bench::QuietRun;

struct Fixture {
  fs::path root;
  fs::path bin;
};

// 2,000 Rust files in 40 modules, each with two documented functions, generated once.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    const fs::path dir = fs::temp_directory_path() / fmt::format("bench-morvex-mcp-{}", ::getpid());
    fs::remove_all(dir);
    x.root = dir / "repo";
    x.bin = dir / "bin";
    fs::create_directories(x.bin);
    if (auto git = morvex::commands::callers_cmd::find_on_path({"git"})) fs::create_symlink(*git, x.bin / "git");
    fs::create_directories(x.root / "src");
    std::ofstream(x.root / "Cargo.toml") << "[package]\nname = \"bench\"\nversion = \"0.1.0\"\ndescription = \"Bench.\"\n";
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = x.root / fmt::format("src/m{}/f{}.rs", i % 40, i);
      fs::create_directories(file.parent_path());
      std::ofstream(file) << fmt::format(
          "//! Module {0}.\n\n/// Handles request {0}.\npub fn handle_{0}(n: u32) -> u32 {{\n    helper_{0}(n) + 1\n}}\n\n"
          "/// Helps request {0}.\nfn helper_{0}(n: u32) -> u32 {{\n    n * 2\n}}\n",
          i);
    }
    QuietRun quiet(x.bin);
    morvex::commands::generate_cmd::GenerateOptions options;
    const base::Status made =
        morvex::commands::generate_cmd::generate_with_purpose_prompt(x.root, x.root / "MORVEX.md", options, false);
    if (!made) std::abort();
    return x;
  }();
  return f;
}

const toolhost::server::McpServer& server() {
  static const toolhost::server::McpServer s =
      toolhost::server::McpServer::make(morvex::mcp::server_config_for(fixture().root, {}));
  return s;
}

void handle_line(benchmark::State& state, const std::string& line) {
  const auto& s = server();
  QuietRun quiet(fixture().bin);
  for (auto _ : state) {
    auto answer = s.handle_line(line);
    benchmark::DoNotOptimize(answer);
  }
}

template <class Run>
void direct(benchmark::State& state, Run run) {
  const fs::path& root = fixture().root;
  QuietRun quiet(fixture().bin);
  for (auto _ : state) {
    auto mode = morvex::index::freshness::staleness_mode(root);
    benchmark::DoNotOptimize(mode);
    base::Status done = run();
    benchmark::DoNotOptimize(done);
  }
}

void BM_HandleLineTree(benchmark::State& state) {
  handle_line(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"morvex_tree","arguments":{}}})");
}
void BM_DirectTree(benchmark::State& state) {
  direct(state, [] { return morvex::commands::tree_cmd::tree(fixture().root, 1); });
}

// The same comparison on a query that reads the symbol index.
void BM_HandleLineWhere(benchmark::State& state) {
  handle_line(state,
              R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"morvex_where","arguments":{"symbol":"handle_7"}}})");
}
void BM_DirectWhere(benchmark::State& state) {
  direct(state, [] { return morvex::dispatch::dispatch(c::Where{"handle_7", std::nullopt, fixture().root}); });
}

void BM_Staleness(benchmark::State& state) {
  const fs::path& root = fixture().root;
  for (auto _ : state) {
    auto mode = morvex::index::freshness::staleness_mode(root);
    if (!std::holds_alternative<morvex::index::freshness::StalenessMode::Fresh>(mode.value)) {
      state.SkipWithError("the fixture's index is not fresh");
    }
    benchmark::DoNotOptimize(mode);
  }
}

BENCHMARK(BM_HandleLineTree)->Name("HandleLine/tree")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTree)->Name("Direct/tree")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandleLineWhere)->Name("HandleLine/where")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectWhere)->Name("Direct/where")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Staleness)->Name("Staleness")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)fixture();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(fixture().root.parent_path(), ec);
  std::fflush(stdout);
  ::_exit(0);
}
