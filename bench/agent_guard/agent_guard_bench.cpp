// The cost of the agent guards, which an agent host runs before every shell command:
//
//   bench_agent_guard [--benchmark_filter=...]
//
// Evaluate/* runs each guard's evaluate_bash_command over about 200 real-world agent
// commands; Find/* is `std::string_view::find` of "rg" and "git" over the same commands,
// the floor a guard's first test stands on. Process/* is the wall time of one run of
// the built `olvet` (beside this program's folder): `agent-guard` on a hook payload,
// `agent-guard --check-rg`, `help`, against `/bin/true`. Shim/* is `rg -n x` over a small
// tree through the shell-guard shim (dash) against bare rg.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/model/lifecycle_guard.hpp"
#include "toolhost/src/agent_guard.hpp"
#include "toolhost/src/shell_guard.hpp"

// Handed to posix_spawn so that the children inherit this process's environment, including the
// PATH that BM_ShimRg sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The list is built once, on the first call, and handed out by reference, so the timed loops copy
// no strings.
const std::vector<std::string>& commands() {
  static const std::vector<std::string> all = [] {
    const std::vector<std::string> base = {
        "ls -la",
        "git status",
        "git diff --stat",
        "git log --oneline -20",
        "git add -A && git commit -m 'fix: handle empty input'",
        "git push origin HEAD",
        "cargo test --workspace",
        "cargo build --release 2>&1 | tail -20",
        "npm test",
        "npm run lint -- --fix",
        "pnpm install --frozen-lockfile",
        "python -m pytest tests/ -x -q",
        "pytest -k 'parse and not slow' -vv",
        "rg -n 'fn main' src",
        "rg -rn TODO .",
        "rg --files | wc -l",
        "rg -l \"use std::sync\" crates/",
        "grep -rn 'deprecated' docs/",
        "find . -name '*.rs' -newer Cargo.toml",
        "cat src/main.rs",
        "head -50 README.md",
        "sed -n '1,80p' src/lib.rs",
        "wc -l src/*.rs",
        "make -j8",
        "cmake --build build -j3 --target olvet",
        "ctest --test-dir build -j4 --output-on-failure",
        "cd frontend && npm run build",
        "cd backend && go test ./...",
        "go vet ./... && golangci-lint run",
        "docker compose up -d db",
        "kubectl get pods -n staging",
        "curl -s http://localhost:8080/health | jq .",
        "echo $PATH",
        "export RUST_LOG=debug && cargo run -- --help",
        "FOO=1 BAR=2 ./scripts/check.sh",
        "python3 - <<'EOF'\nprint(1)\nEOF",
        "tree -L 2 src",
        "du -sh node_modules",
        "mkdir -p tmp/out && cp -r fixtures tmp/out/",
        "rm -rf build/ dist/",
        "chmod +x scripts/*.sh",
        "git checkout -b feature/parser-errors",
        "git stash && git pull --rebase && git stash pop",
        "git rebase -i HEAD~3",
        "git -C ../other log -1",
        "gh pr create --title 'Fix' --body 'Fixes #12'",
        "olvet status",
        "olvet start ISS-42",
        "morvex context src/parser.rs",
        "ps aux | grep node",
        "kill -9 12345",
        "env | sort",
        "which python3",
        "node -e 'console.log(process.version)'",
        "tsc --noEmit -p tsconfig.json",
        "eslint src --ext .ts,.tsx",
        "prettier --check 'src/**/*.{ts,tsx}'",
        "jest --watchAll=false --coverage",
        "bundle exec rspec spec/models",
        "mvn -q -DskipTests package",
        "./gradlew test --tests '*ParserTest'",
        "xargs -n1 echo < list.txt",
        "sort -u words.txt | head",
        "awk '{print $1}' access.log | sort | uniq -c | sort -rn | head",
        "diff -u a.txt b.txt",
        "patch -p1 < fix.diff",
        "tar czf out.tgz dist/",
        "unzip -l release.zip",
        "time cargo check",
        "nohup ./server > server.log 2>&1 &",
        "sleep 2 && curl localhost:3000",
        "sqlite3 db.sqlite '.tables'",
        "psql -c 'select count(*) from users'",
        "redis-cli ping",
        "ssh-add -l",
        "terraform plan -out tf.plan",
        "ansible-playbook site.yml --check",
        "rustfmt --check src/lib.rs",
        "clang-format -i src/*.cpp",
        "valgrind --leak-check=full ./a.out",
        "gdb -batch -ex run -ex bt ./a.out",
        "strace -f -o trace.txt ./a.out",
        "perf record -g ./bench",
        "hyperfine 'rg foo' 'grep -r foo'",
        "rg -n -e 'unsafe' -g '*.rs'",
        "rg -A3 -B2 'panic!' src",
        "rg --json pattern | head",
        "git show HEAD:src/main.rs | head -40",
        "git blame -L 10,20 src/lib.rs",
        "git grep -n 'TODO' -- '*.py'",
        "git worktree list",
        "git fetch --all --prune",
        "git tag -l 'v*'",
        "git commit --amend --no-edit",
        "sudo apt-get install -y ripgrep",
        "pip install -e '.[dev]'",
        "uv run pytest",
        "poetry run mypy src",
        "deno test --allow-read",
        "bun test",
    };
    std::vector<std::string> out;
    for (const std::string& c : base) out.push_back(c);
    // Each command appears a second time behind a directory change: `git status` also becomes `cd
    // /home/dev/project && git status`, where the program of interest is no longer the first word.
    for (const std::string& c : base) out.push_back("cd /home/dev/project && " + c);
    return out;
  }();
  return all;
}

// One iteration runs the guard over the whole list. DoNotOptimize keeps the compiler from dropping
// a call whose result nobody reads.
void BM_EvaluateRg(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& c : commands()) benchmark::DoNotOptimize(toolhost::agent_guard::evaluate_bash_command(c));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commands().size()));
}
// The name replaces the function's name in the report and is what --benchmark_filter matches, so
// `Evaluate/` selects both guards.
BENCHMARK(BM_EvaluateRg)->Name("Evaluate/rg");

// The directory is looked up before the loop, so that finding it is not part of the measured time.
void BM_EvaluateLifecycle(benchmark::State& state) {
  // A directory without .olvet above it: every git push or commit walks up and stops.
  const fs::path cwd = fs::temp_directory_path();
  for (auto _ : state) {
    for (const std::string& c : commands()) {
      benchmark::DoNotOptimize(olvet::model::lifecycle_guard::evaluate_bash_command(c, cwd));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commands().size()));
}
BENCHMARK(BM_EvaluateLifecycle)->Name("Evaluate/lifecycle");

// Shared body of the Find benchmarks. Each search stops at the first hit, so commands without the
// needle are the ones scanned to their end.
void find_floor(benchmark::State& state, std::string_view needle) {
  for (auto _ : state) {
    for (const std::string& c : commands()) benchmark::DoNotOptimize(std::string_view(c).find(needle));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * commands().size()));
}
void BM_FindRg(benchmark::State& state) { find_floor(state, "rg"); }
BENCHMARK(BM_FindRg)->Name("Find/rg");
void BM_FindGit(benchmark::State& state) { find_floor(state, "git"); }
BENCHMARK(BM_FindGit)->Name("Find/git");

// Goes from this program's own path up two levels: /b/bench/prog gives /b/bench, then /b, then
// /b/olvet. If the link can't be read the path is empty and the result is the relative `olvet`,
// which posix_spawn resolves against the working directory.
fs::path olvet_binary() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "olvet";
}

// Runs the program with standard input from `input` (or /dev/null) and output to
// /dev/null, and waits for it.
void spawn_and_wait(benchmark::State& state, const std::vector<std::string>& args, const fs::path& input) {
  // The pointers refer to the strings in `args`, which must stay alive and unchanged until the
  // last spawn. The null at the end is what marks the end of the argument list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions are carried out in each child, not here. Every run therefore opens the input
  // afresh and reads it from its start, and this process keeps its own standard streams.
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] has to be a path to the program. It returns an
    // error number directly instead of setting errno.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      // SkipWithError only marks the run as failed; the loop has to be left explicitly. The break
      // still reaches the destroy call below.
      state.SkipWithError("posix_spawn failed");
      break;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; without the retry the iteration
    // would stop early and leave the child unreaped. The exit status is not examined, so a run
    // counts whatever it returned.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_ProcessHook(benchmark::State& state) {
  // The payload is written once, before the timing starts, and every spawned process reads the
  // same file. It has to stay until spawn_and_wait returns.
  const fs::path payload = fs::temp_directory_path() / "bench-agent-guard-payload.json";
  // The stream is a temporary, closed at the end of this statement, so the whole payload is on
  // disk before the first child opens it. With /tmp as the temporary directory the text ends in
  // `"cwd":"/tmp"}`.
  std::ofstream(payload) << R"({"session_id":"s","tool_name":"Bash","tool_input":{"command":"cargo test --workspace"},)"
                         << R"("cwd":")" << fs::temp_directory_path().string() << "\"}";
  spawn_and_wait(state, {olvet_binary().string(), "agent-guard"}, payload);
  fs::remove(payload);
}
// The child's work shows in the wall-time column; the CPU column covers this process alone.
BENCHMARK(BM_ProcessHook)->Name("Process/agent-guard-hook")->Unit(benchmark::kMillisecond);

void BM_ProcessCheckRg(benchmark::State& state) {
  // The empty last argument is the input path, which gives the child /dev/null as standard input.
  spawn_and_wait(state, {olvet_binary().string(), "agent-guard", "--check-rg", "--", "-n", "x", "."}, {});
}
BENCHMARK(BM_ProcessCheckRg)->Name("Process/agent-guard-check-rg")->Unit(benchmark::kMillisecond);

// Starts the same binary as the two guard runs, so the cost of loading it can be told apart from
// the work of the guard.
void BM_ProcessHelp(benchmark::State& state) { spawn_and_wait(state, {olvet_binary().string(), "help"}, {}); }
BENCHMARK(BM_ProcessHelp)->Name("Process/olvet-help")->Unit(benchmark::kMillisecond);

void BM_ProcessTrue(benchmark::State& state) { spawn_and_wait(state, {"/bin/true"}, {}); }
BENCHMARK(BM_ProcessTrue)->Name("Process/true")->Unit(benchmark::kMillisecond);

// A small tree of 50 files and the shim in front of /usr/bin/rg.
struct ShimTree {
  // The process id keeps two benchmark programs running at once from sharing, and deleting, one
  // tree. This initializer runs before the constructor body, which relies on it.
  fs::path root = fs::temp_directory_path() / ("bench-shim-" + std::to_string(::getpid()));
  ShimTree() {
    // Ten files in each of five folders: file 7 becomes tree/d2/f7.txt. Only the middle line holds
    // an `x`, so the search for it prints one line per file, 50 in all.
    for (int i = 0; i < 50; ++i) {
      fs::create_directories(root / "tree" / ("d" + std::to_string(i % 5)));
      std::ofstream(root / "tree" / ("d" + std::to_string(i % 5)) / ("f" + std::to_string(i) + ".txt"))
          << "line one\nx marks the spot\nline three\n";
    }
    fs::create_directories(root / "shims");
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the next call works on it.
    std::ofstream(root / "shims" / "rg") << toolhost::shell_guard::shim_script("olvet", olvet_binary().string());
    (void)toolhost::shell_guard::ensure_executable(root / "shims" / "rg");
  }
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  ~ShimTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ShimRg(benchmark::State& state) {
  ShimTree tree;
  // The shims folder comes first, ahead of the system folders. The setting applies to the whole
  // process and outlasts this benchmark; BM_BareRg names rg by its full path and so does not
  // depend on it.
  const std::string path = (tree.root / "shims").string() + ":/usr/bin:/bin";
  ::setenv("PATH", path.c_str(), 1);
  // The script is passed to dash as an argument, so its own first line does not choose the
  // interpreter.
  spawn_and_wait(state, {"/bin/dash", (tree.root / "shims" / "rg").string(), "-n", "x", (tree.root / "tree").string()}, {});
}
BENCHMARK(BM_ShimRg)->Name("Shim/rg-through-shim")->Unit(benchmark::kMillisecond);

// Same tree and same search arguments as BM_ShimRg, so the difference between the two is the cost
// of the shim. Building the tree is outside the timed loop in both.
void BM_BareRg(benchmark::State& state) {
  ShimTree tree;
  spawn_and_wait(state, {"/usr/bin/rg", "-n", "x", (tree.root / "tree").string()}, {});
}
BENCHMARK(BM_BareRg)->Name("Shim/bare-rg")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
