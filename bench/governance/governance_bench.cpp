// The governance export of a repository of 4,000 indexed files in 40 subsystems with 250
// commits (Issue trailers on most), a store of 10,000 issues with files and 300
// decisions, and a bundle of that size: the export's own work (reading and
// cross-checking the bundle, the plans, enrichment, rendering, writing the overlay, with
// the two git calls it makes) against the floor of the workspace load and the two bare git
// calls. The Markdown export of the same store against its read-only snapshot load.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/markdown_export.hpp"
#include "src/model/model_types.hpp"
#include "src/model/opened_store.hpp"
#include "src/model/workspace.hpp"

namespace {

namespace fs = std::filesystem;
namespace ae = olvet::model::architecture_export;
using olvet::model::workspace::Workspace;

// Builds a throwaway git repository, architecture bundle and issue store once, then times the
// governance and Markdown exports against it. The text builders produce the git history and the
// two bundle files, and the Project constructor feeds them to git and the disk before filling the
// store. The benchmarks share that one Project through project(), and those that need a loaded
// Workspace share one through workspace(). Both are built on first use, which the benchmarks place
// ahead of their timed loops. Any failed setup step or checked result aborts the process, so a
// broken fixture can't yield plausible timings.
constexpr int kFiles = 4000;
constexpr int kSubsystems = 40;
constexpr int kCommits = 250;
constexpr int kIssues = 10000;
constexpr int kDecisions = 300;

// The subsystem is the index modulo 40, so file 41 is src/sub_01/file_0041.rs and each subsystem
// gets 100 files. History, bundle, issues and decisions all take their paths from here, which is
// what lets the export match them up; architecture_json() relies on the same modulo rule.
std::string file_path(int i) { return fmt::format("src/sub_{:02}/file_{:04}.rs", i % kSubsystems, i); }

// True only when the process ran to its end and reported success. Any other outcome held by the
// variant gives a null pointer here and so counts as failure.
bool succeeded(const base::process::Command& c) {
  const auto o = base::process::run(c);
  const auto* f = std::get_if<base::process::Finished>(&o);
  return f != nullptr && f->success();
}

// Runs git on the directory through -C, so the benchmark's own working directory doesn't matter.
// The arguments go in as separate items with no shell between, so the control-character format in
// BM_Floor_TwoGitCalls needs no quoting.
bool run(const fs::path& dir, std::vector<std::string> args) {
  base::process::Command c{"git", {"-C", dir.string()}};
  for (auto& a : args) c.arg(std::move(a));
  return succeeded(c);
}

// `git fast-import` of the stream in the file (our runner gives children no input).
bool fast_import(const fs::path& dir, const std::string& stream_file) {
  return succeeded(base::process::Command{
      "/bin/sh", {"-c", "git -C \"$0\" fast-import --quiet < \"$1\"", dir.string(), stream_file}});
}

// The history as one fast-import stream: every file in the first commit, then commits of
// four files each across the subsystems.
std::string history() {
  std::string out;
  // Commit n gets mark n + 1, because fast-import reserves mark 0. Its parent, commit n - 1,
  // therefore has mark n, which is what the from line names; commit 0 has no from line and becomes
  // the root.
  auto commit = [&](int n, const std::string& message, const std::vector<int>& files) {
    out += fmt::format("commit refs/heads/main\nmark :{}\ncommitter Bench <bench@example.invalid> {} +0000\n", n + 1,
                       1700000000 + n);
    // The data command takes a byte count and reads exactly that many bytes, so the size must come
    // from the very string that follows. The same holds for the file contents below.
    out += fmt::format("data {}\n{}\n", message.size(), message);
    if (n > 0) out += fmt::format("from :{}\n", n);
    for (int f : files) {
      // The commit number is part of the text, so rewriting a file always changes its contents and
      // the commit lists it under --name-only.
      const std::string text = fmt::format("// file {} at commit {}\npub fn f{}() {{}}\n", f, n, f);
      out += fmt::format("M 100644 inline {}\ndata {}\n{}\n", file_path(f), text.size(), text);
    }
  };
  std::vector<int> all(kFiles);
  for (int i = 0; i < kFiles; ++i) all[i] = i;
  commit(0, "Initial import", all);
  for (int n = 1; n < kCommits; ++n) {
    // Every fifth commit has no trailer, which leaves 200 of the 249 later commits with one.
    // Commit 1 names ISS-03 and ISS-04, commit 249 names ISS-747 and ISS-748. The blank line
    // before Issue: matters, since git reads trailers only from the last paragraph of a message.
    const std::string message =
        n % 5 == 0 ? fmt::format("Change {}", n)
                   : fmt::format("Change {}\n\nWhy it changed.\n\nIssue: ISS-{:02}, ISS-{:02}", n, n * 3, n * 3 + 1);
    // The four indexes never coincide for n below 250, so each of these commits touches four
    // different files. Commit 1 takes 13, 18, 31 and 34; commit 200 takes 2600, 3401, 1802 and
    // 2203 after wrapping at 4,000.
    commit(n, message, {(n * 13) % kFiles, (n * 17 + 1) % kFiles, (n * 29 + 2) % kFiles, (n * 31 + 3) % kFiles});
  }
  return out;
}

// Assembles the JSON by hand, so doubled braces are literal ones and nothing is escaped; the
// inserted values are numbers and plain paths that need no escaping.
std::string architecture_json() {
  std::string subsystems;
  for (int s = 0; s < kSubsystems; ++s) {
    std::string files;
    // Starting at s and stepping by 40 visits exactly the files that file_path() puts in this
    // subsystem: for s = 1 these are 1, 41, 81 and so on up to 3961. Changing one rule without the
    // other would list files under the wrong subsystem.
    for (int i = s; i < kFiles; i += kSubsystems) {
      files += fmt::format(
          R"({}{{"path":"{}","language":"rust","source_hash":"{:064}","description":"What file {} does.",)"
          R"("hotspot":false,"layer":"core","role":"logic","exports":["f{}"],"symbols":[{{"name":"f{}","kind":"fn"}}]}})",
          files.empty() ? "" : ",", file_path(i), i, i, i, i);
    }
    subsystems += fmt::format(R"({}{{"name":"Subsystem {:02}","declared":true,"purpose":"Part {}.","files":[{}]}})",
                              subsystems.empty() ? "" : ",", s, s, files);
  }
  return fmt::format(
      R"({{"schema":"morvex-architecture/1","project":{{"name":"bench","source_commit":"c0ffee"}},)"
      R"("freshness":{{"projection":{{"status":"fresh","provenance":"computed","checked_files":{},"stale_files":[]}},)"
      R"("authored_documentation":{{"status":"complete","provenance":"computed","fresh":10,"verified":2,"stale":1,)"
      R"("unavailable":0,"unsupported":0}}}},"coverage":{{}},"subsystems":[{}],"flows":[]}})",
      kFiles, subsystems);
}

// Lists 44 documents: four fixed names and one page per subsystem. The source commit and the
// architecture schema repeat the values in architecture_json(), so the two bundle files agree with
// each other.
std::string manifest_json() {
  std::string documents = R"({"path":"HEALTH.md","sha256":"0"},{"path":"README.md","sha256":"0"},)"
                          R"({"path":"SYSTEM.md","sha256":"0"},{"path":"architecture.json","sha256":"0"})";
  for (int s = 0; s < kSubsystems; ++s) documents += fmt::format(R"(,{{"path":"Subsystem-{:02}.md","sha256":"0"}})", s);
  return fmt::format(R"({{"schema":"morvex-architecture-docs/1","architecture_schema":"morvex-architecture/1",)"
                     R"("source_commit":"c0ffee","profile":"ai","format":"both","documents":[{}]}})",
                     documents);
}

// Owns the temporary directory for the life of the process. The member order matters: bundle and
// out are computed from root, so root must be declared first. The process id in the name keeps two
// simultaneous runs apart.
struct Project {
  fs::path root = fs::temp_directory_path() / ("olvet-governance-bench-" + std::to_string(::getpid()));
  fs::path bundle = root / "docs" / "architecture";
  fs::path out = root / "docs" / "architecture-governed";

  Project() {
    // An aborted run never reaches the destructor, so a directory left under a reused process id
    // is cleared first.
    fs::remove_all(root);
    // Creates root as well, which has to exist before git -C can enter it.
    fs::create_directories(bundle);
    // The stream lies beside root, not inside it, so it never appears in the repository's work
    // tree.
    const std::string stream = (root.parent_path() / (root.filename().string() + ".stream")).string();
    // The order is fixed: fast-import needs the repository, and the checkout needs the imported
    // branch. Fast-import writes objects and refs but leaves the index and work tree alone, so the
    // checkout is what puts the 4,000 files on disk.
    const bool ok = run(root, {"init", "-q", "-b", "main"}) &&
                    base::atomic_file::write_file_atomic(stream, history()).ok() && fast_import(root, stream) &&
                    run(root, {"checkout", "-q", "-f", "main"});
    // Removed before the result is looked at, so the stream also goes away when a git step failed.
    std::remove(stream.c_str());
    if (!ok) std::abort();
    if (!base::atomic_file::write_file_atomic(bundle / "architecture.json", architecture_json()).ok() ||
        !base::atomic_file::write_file_atomic(bundle / "manifest.json", manifest_json()).ok()) {
      std::abort();
    }
    namespace it = olvet::model::project_store::issue_types;
    const bool stored = bench_common::write_realistic_store(root, kIssues, true, [](it::IssueRecord& r, int i) {
      // The two indexes always differ, because 6i + 3 is odd and can't be a multiple of 4,000.
      // Issue 1 gets files 1 and 10.
      r.file_paths = {file_path(i % kFiles), file_path((i * 7 + 3) % kFiles)};
      // Spreads the issues over the decisions, 33 or 34 to each. The three-digit padding must stay
      // the same as in the decision ids below, or the references would name no decision.
      r.decision_refs = {fmt::format("DEC-{:03}", i % kDecisions)};
      r.depends_on.clear();
    });
    if (!stored) std::abort();
    std::vector<olvet::model::model_types::Decision> decisions;
    for (int d = 0; d < kDecisions; ++d) {
      olvet::model::model_types::Decision decision;
      decision.id = fmt::format("DEC-{:03}", d);
      decision.title = fmt::format("Decision {}", d);
      // Every fourth decision is proposed, giving 75 proposed and 225 accepted.
      decision.status = d % 4 == 0 ? olvet::model::model_types::DecisionStatus::Proposed
                                   : olvet::model::model_types::DecisionStatus::Accepted;
      decision.decision = "Keep the records small.";
      decision.rule = "One record per file.";
      // Decision 7 points at file 77 and ISS-91. The highest file index is 299 * 11 = 3289, so the
      // modulo only comes into play if the constants change.
      decision.related_files = {file_path(d * 11 % kFiles)};
      decision.related_issues = {fmt::format("ISS-{:02}", d * 13)};
      decision.recorded_at = "2026-01-02T03:04:05Z";
      decisions.push_back(std::move(decision));
    }
    auto store = olvet::model::opened_store::open_store(root);
    // The short circuit keeps *store from being read when opening failed.
    if (!store.ok() || !Workspace::persist_decisions(*store, std::move(decisions)).ok()) std::abort();
    // Comes last, after both the issues and the decisions have been written.
    if (!olvet::model::git_remote::store::commit_store_mutation(root, "store").ok()) std::abort();
  }
  ~Project() { fs::remove_all(root); }
};

// The const reference hands all benchmarks the same fixture. As a function-local static it is
// built once and removed at normal process exit.
const Project& project() {
  static const Project p;
  return p;
}

// The initializer calls project(), so the Project is finished first and, statics being destroyed
// in reverse order, outlives this Workspace.
const Workspace& workspace() {
  static const Workspace ws = [] {
    auto loaded = Workspace::load_with_recorded_timestamps(project().root);
    if (!loaded.ok()) std::abort();
    return std::move(*loaded);
  }();
  return ws;
}

void BM_Floor_WorkspaceLoad(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    auto ws = Workspace::load_with_recorded_timestamps(p.root);
    if (!ws.ok()) std::abort();
    benchmark::DoNotOptimize(ws->issues.size());
  }
}
// Wall time, because the work includes waiting on the disk and, in other benchmarks here, on git
// child processes whose CPU time isn't counted as this process's own. Using it throughout keeps
// floors and exports comparable.
BENCHMARK(BM_Floor_WorkspaceLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_TwoGitCalls(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    (void)run(p.root, {"rev-parse", "--verify", "--quiet", "refs/olvet/store"});
    // The log covers the newest 200 of the 250 commits, 160 of them with a trailer. Control
    // characters mark the start of a record and separate its fields, so they can't be confused
    // with subject text. The comma is written as %x2C because a literal one would end the
    // separator option.
    const bool logged = run(p.root, {"log", "--max-count", "200", "--name-only",
                                     "--format=%x01%h%x1f%s%x1f%(trailers:key=Issue,valueonly,separator=%x2C%x20)"});
    if (!logged) std::abort();
  }
}
BENCHMARK(BM_Floor_TwoGitCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

// Everything the export does after its bundle check and the workspace load, the two git
// calls included: its own work is this less BM_Floor_TwoGitCalls.
void BM_Export_ReadRenderWrite(benchmark::State& state) {
  const Project& p = project();
  const Workspace& ws = workspace();
  std::size_t pages = 0;
  for (auto _ : state) {
    auto overlay = ae::render_checked_bundle(p.root, p.bundle, p.out, ws);
    if (!overlay.ok()) std::abort();
    auto written = ae::write_architecture_export(p.out, *overlay);
    if (!written.ok()) std::abort();
    // Overwritten on each pass, so the counter reports the pages of one export and not a total.
    pages = written->size();
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_Export_ReadRenderWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shares of that work: enrichment and rendering alone, and writing alone.
void BM_Part_Render(benchmark::State& state) {
  const Project& p = project();
  const Workspace& ws = workspace();
  auto text = base::atomic_file::read_file(p.bundle / "architecture.json");
  auto architecture = ae::parse_architecture(*text);
  if (!architecture.ok()) std::abort();
  // Commits and context are gathered ahead of the loop, which leaves only render_from_parts() in
  // the timing. BM_Part_Context times these same two calls.
  const auto commits = ae::recent_issue_commits(p.root, ae::subsystem_by_file(architecture->subsystems));
  const auto context = ae::governance_context(p.root);
  for (auto _ : state) {
    // The last argument is the relative path from p.out to p.bundle, which are sibling directories
    // under docs.
    auto overlay = ae::render_from_parts(*architecture, ws, commits, context, "../architecture");
    benchmark::DoNotOptimize(overlay.pages.size());
  }
}
BENCHMARK(BM_Part_Render)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_ReadBundle(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    // Both files are read again on each pass, so reading, parsing and freeing the results are all
    // in the timing.
    auto manifest = base::atomic_file::read_file(p.bundle / "manifest.json");
    auto text = base::atomic_file::read_file(p.bundle / "architecture.json");
    if (!ae::parse_bundle_manifest(*manifest).ok()) std::abort();
    auto architecture = ae::parse_architecture(*text);
    if (!architecture.ok()) std::abort();
    benchmark::DoNotOptimize(ae::subsystem_by_file(architecture->subsystems).size());
  }
}
BENCHMARK(BM_Part_ReadBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_Context(benchmark::State& state) {
  const Project& p = project();
  auto text = base::atomic_file::read_file(p.bundle / "architecture.json");
  auto architecture = ae::parse_architecture(*text);
  // The file map is prepared once, since building it belongs to BM_Part_ReadBundle.
  const auto files = ae::subsystem_by_file(architecture->subsystems);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ae::recent_issue_commits(p.root, files).size());
    benchmark::DoNotOptimize(ae::governance_context(p.root).plan_memberships.size());
  }
}
BENCHMARK(BM_Part_Context)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Part_Write(benchmark::State& state) {
  const Project& p = project();
  auto overlay = ae::render_checked_bundle(p.root, p.bundle, p.out, workspace());
  if (!overlay.ok()) std::abort();
  for (auto _ : state) {
    // Writes one fixed overlay to the same directory on each pass, so after the first pass the
    // pages are already there. BM_Export_ReadRenderWrite uses that directory too.
    if (!ae::write_architecture_export(p.out, *overlay).ok()) std::abort();
  }
}
BENCHMARK(BM_Part_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Markdown_SnapshotLoad(benchmark::State& state) {
  const Project& p = project();
  for (auto _ : state) {
    auto snapshot = Workspace::load_read_only_snapshot(p.root);
    if (!snapshot.ok()) std::abort();
    benchmark::DoNotOptimize(snapshot->workspace.issues.size());
  }
}
BENCHMARK(BM_Markdown_SnapshotLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Markdown_BuildEverything(benchmark::State& state) {
  const Project& p = project();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto files = olvet::model::markdown_export::build_everything(p.root);
    if (!files.ok()) std::abort();
    // Reset on each pass so that the counter gives the size of one export, whatever number of
    // iterations the library chooses.
    bytes = 0;
    for (const auto& f : *files) bytes += f.contents.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Markdown_BuildEverything)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Stays outside the unnamed namespace because it defines main. The fixture is built lazily, so
// merely listing the benchmarks creates no repository.
BENCHMARK_MAIN();
