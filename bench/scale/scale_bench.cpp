// What the everyday commands cost as the store grows: stores of 1,000, 10,000 and
// 50,000 issues, each in a clone of a bare origin with its own home, made by writing the
// record files directly and one store commit. Each command runs as a user runs it (a
// process of the built `olvet`, pinned with the benchmark to two processors), five
// times after one warm-up, and its median is printed against a floor measured in the
// same run at the same size:
//
//   new, edit          against a fetch plus a push of the store ref (one new record)
//   show               against starting `olvet` bare plus reading one record
//   landing done       against the same fetch plus push
//   olvet_edit (stdio) against a plain store commit of one record, in process, the
//                      last call's background publish landed first; and one call after
//                      another against a fetch plus push plus that commit
//   status             against its own time at the smallest size
//   list               against reading every issue record file as the store reads one
//                      (read, decompress, verify, decode), one after another
//
// and new, edit, show and the landing `done` also against their own time at the
// smallest size. Usage: bench_scale [--sizes=1000,10000,50000] [--runs=5]
// [--cpus=0,1] [--olvet=PATH] [--keep=DIR]. Nothing here is a test: it prints figures.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/process.hpp"
#include "bench/common/realistic_issue.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/shard.hpp"

namespace {

namespace fs = std::filesystem;
namespace gl = olvet::model::git_remote::git_library;
namespace shard = olvet::model::project_store::shard;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Options {
  std::vector<int> sizes = {1000, 10000, 50000};
  int runs = 5;
  std::vector<int> cpus;
  fs::path olvet;
  fs::path keep;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_scale: %s\n", what.c_str());
  std::exit(1);
}

// One clone of a bare origin with its own home and data folders.
struct Place {
  fs::path dir;
  fs::path repo;
  fs::path origin;
  std::vector<std::pair<std::string, std::string>> env;
  fs::path contract;
  fs::path resolution;
  int count = 0;

  base::process::Command command(const std::string& program, const std::vector<std::string>& args,
                                 const fs::path& cwd) const {
    base::process::Command c{program, args, env};
    c.cwd = cwd.empty() ? repo.string() : cwd.string();
    return c;
  }

  base::process::Finished run(const std::string& program, const std::vector<std::string>& args, bool quiet = true,
                              const fs::path& cwd = {}) const {
    auto c = command(program, args, cwd);
    if (quiet) {
      c.out = base::process::Output::null_device();
      c.err = base::process::Output::capture();
    }
    auto outcome = base::process::run(c);
    auto* finished = std::get_if<base::process::Finished>(&outcome);
    if (finished == nullptr) die(fmt::format("could not run {}", program));
    return std::move(*finished);
  }

  void must(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd = {}) const {
    auto done = run(program, args, false, cwd);
    if (!done.success()) die(fmt::format("{} {} failed: {}{}", program, fmt::join(args, " "), done.out, done.err));
  }

  void git(const std::vector<std::string>& args, const fs::path& cwd = {}) const { must("git", args, cwd); }
};

Place make_place(const fs::path& parent, int count, const fs::path& olvet) {
  Place p;
  p.count = count;
  p.dir = parent / std::to_string(count);
  fs::remove_all(p.dir);
  p.repo = p.dir / "repo";
  p.origin = p.dir / "origin.git";
  for (const char* sub : {"home", "repo", "data", "xdg-config", "xdg-data", "xdg-cache", "xdg-state", "hf"}) {
    fs::create_directories(p.dir / sub);
  }
  std::ofstream(p.dir / "home" / ".gitconfig")
      << "[user]\n\tname = Bench\n\temail = bench@example.invalid\n[init]\n\tdefaultBranch = main\n";
  p.env = {{"HOME", (p.dir / "home").string()},
           {"GIT_CONFIG_NOSYSTEM", "1"},
           {"OLVET_DATA_DIR", (p.dir / "data").string()},
           {"XDG_CONFIG_HOME", (p.dir / "xdg-config").string()},
           {"XDG_DATA_HOME", (p.dir / "xdg-data").string()},
           {"XDG_CACHE_HOME", (p.dir / "xdg-cache").string()},
           {"XDG_STATE_HOME", (p.dir / "xdg-state").string()},
           {"HF_HOME", (p.dir / "hf").string()},
           {"HF_ENDPOINT", "http://127.0.0.1:9"},
           {"OLVET_OWNER_IDLE_TIMEOUT_MS", "20000"},
           {"LANG", "C"},
           {"LC_ALL", "C"}};
  for (const auto& [name, value] : p.env) ::setenv(name.c_str(), value.c_str(), 1);
  p.contract = p.dir / "contract.md";
  std::ofstream(p.contract) << "**Concrete change:** add the thing\n\n**Main surface:** olvet new\n\n"
                               "**Proof of done:** a test shows it\n\n**Out of scope:** everything else\n";
  p.resolution = p.dir / "resolution.md";
  std::ofstream(p.resolution) << "**What changed:** the change\n\n**Why:** it was needed\n\n**Verification:** a "
                                 "test\n\n**Handoff:** none\n";

  p.git({"init", "-q", "--bare", "-b", "main", p.origin.string()}, p.dir);
  p.git({"init", "-q", "-b", "main"});
  std::ofstream(p.repo / "README.md") << "bench\n";
  p.git({"add", "README.md"});
  p.git({"commit", "-q", "-m", "initial"});
  p.git({"remote", "add", "origin", p.origin.string()});
  p.git({"push", "-q", "-u", "origin", "main"});
  // The records written directly, one store commit of all of them, pushed once.
  if (!bench_common::write_realistic_store(p.repo, count, true)) die("could not write the store");
  if (!olvet::model::plan::AllPlans::new_plan(p.repo, "P").ok()) die("could not make plan P");
  ::setenv("OLVET_STORE_PUSH_TIMEOUT_MS", "600000", 1);
  if (!olvet::model::git_remote::store::commit_store_mutation(p.repo, "store").ok()) die("store commit failed");
  ::unsetenv("OLVET_STORE_PUSH_TIMEOUT_MS");
  p.git({"fetch", "-q", "origin"});
  (void)olvet;
  return p;
}

// Runs `runs` + 1 times (the first not counted); the median in milliseconds. `prepare`
// runs before each run, untimed.
double timed(int runs, const std::function<void(int)>& prepare, const std::function<void(int)>& body) {
  std::vector<double> ms;
  for (int i = 0; i <= runs; ++i) {
    if (prepare) prepare(i);
    const auto start = Clock::now();
    body(i);
    if (i > 0) ms.push_back(ms_since(start));
  }
  return median(ms);
}

// A plain store commit of one changed issue record: the record file written, its path
// replaced in the tip's tree, a commit of it and the ref moved. Gives nothing; dies on
// a failure.
void plain_store_commit(const Place& p, int n) {
  auto repo = gl::open_repository(p.repo);
  if (!repo.ok()) die(repo.message());
  auto record = bench_common::make_issue(3);
  record.title = fmt::format("Plain commit {}", n);
  const fs::path file = shard::record_path(p.repo / ".olvet", shard::RecordKind::Issue, record.issue_id);
  auto bytes = shard::encode_shard(file, record, 2);
  if (!bytes.ok()) die(bytes.message());
  if (!shard::atomic_write(file, *bytes).ok()) die("record write");
  auto blob = gl::write_blob(**repo, *bytes, "write");
  if (!blob.ok()) die(blob.message());
  auto tip = gl::read_direct_ref(**repo, "refs/olvet/store", "read");
  if (!tip.ok() || !*tip) die("no store tip");
  auto tree = gl::commit_tree_id(**repo, **tip, "read");
  if (!tree.ok()) die(tree.message());
  auto next = gl::updated_tree(**repo, *tree,
                               {gl::PathChange{".olvet/records/issues/" + record.issue_id + ".rec", *blob}}, "tree");
  if (!next.ok()) die(next.message());
  auto commit = gl::write_commit(**repo, *next, {**tip}, "plain", "commit");
  if (!commit.ok()) die(commit.message());
  if (!gl::move_ref(**repo, "refs/olvet/store", *commit, *tip, "plain", "move").ok()) die("move");
  olvet::model::git_remote::store::stamp_store_base(p.repo, commit->hex());
}

// Waits (untimed) until origin holds the clone's store tip: the background publish of
// the last tool call has landed.
void wait_published(const Place& p) {
  auto here = gl::open_repository(p.repo);
  auto there = gl::open_repository(p.origin);
  if (!here.ok() || !there.ok()) die("open for the publish wait");
  for (int i = 0; i < 60000; ++i) {
    auto mine = gl::read_direct_ref(**here, "refs/olvet/store", "read");
    auto theirs = gl::read_direct_ref(**there, "refs/olvet/store", "read");
    if (mine.ok() && theirs.ok() && *mine && *theirs && **mine == **theirs) return;
    ::usleep(1000);
  }
  die("the background publish never landed");
}

// The MCP server of the repository over standard input and output, answering one line
// per request.
struct StdioServer {
  base::process::LiveChild child;
  FILE* out = nullptr;
  int id = 0;

  explicit StdioServer(const Place& p, const fs::path& olvet) {
    auto started = base::process::start_live(p.command(olvet.string(), {"mcp"}, {}));
    auto* live = std::get_if<base::process::LiveChild>(&started);
    if (live == nullptr) die("could not start olvet mcp");
    child = std::move(*live);
    out = ::fdopen(child.take_output().release(), "r");
    call("initialize", {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()},
                        {"clientInfo", {{"name", "bench"}, {"version", "1"}}}});
    (void)base::process::write_input(child, R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
  }
  ~StdioServer() {
    if (out != nullptr) std::fclose(out);
    base::process::end(child);
  }
  StdioServer(const StdioServer&) = delete;
  StdioServer& operator=(const StdioServer&) = delete;

  Json call(const std::string& method, Json params) {
    const Json request = {{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", std::move(params)}};
    if (!base::process::write_input(child, request.dump() + "\n")) die("mcp input closed");
    for (;;) {
      char* line = nullptr;
      std::size_t cap = 0;
      const ssize_t n = ::getline(&line, &cap, out);
      if (n < 0) {
        std::free(line);
        die("mcp output ended");
      }
      Json reply = Json::parse(std::string(line, static_cast<std::size_t>(n)), nullptr, false);
      std::free(line);
      if (reply.is_object() && reply.value("id", -1) == id) return reply;
    }
  }
};

// The resident memory of the repository's owner process (`olvet --path REPO mcp-owner`),
// in megabytes; 0 when none runs.
double owner_rss_mb(const Place& p) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream cmd(entry.path() / "cmdline");
    std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::stringstream in(line);
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    if (std::find(args.begin(), args.end(), "mcp-owner") == args.end()) continue;
    if (std::find(args.begin(), args.end(), p.repo.string()) == args.end()) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string row; std::getline(status, row);) {
      if (row.starts_with("VmRSS:")) return std::stod(row.substr(6)) / 1024.0;
    }
  }
  return 0;
}

struct Row {
  std::string name;
  std::string floor_name;
  std::map<int, std::pair<double, double>> at;  // size -> (median ms, floor ms)
  double limit = 0;                             // the ratio asked for against the floor
  bool growth = false;                          // also judged against the smallest size
};

void print_rows(const std::vector<Row>& rows, const std::vector<int>& sizes) {
  std::printf("\n%-22s %-38s", "command", "floor");
  for (int size : sizes) std::printf(" %22s", fmt::format("{} issues", size).c_str());
  std::printf(" %14s\n", "growth");
  for (const Row& row : rows) {
    std::printf("%-22s %-38s", row.name.c_str(), fmt::format("{} (<= {}x)", row.floor_name, row.limit).c_str());
    for (int size : sizes) {
      const auto found = row.at.find(size);
      if (found == row.at.end()) {
        std::printf(" %22s", "-");
        continue;
      }
      const auto [ms, floor] = found->second;
      std::printf(" %22s", fmt::format("{:.1f} ms ({:.2f}x)", ms, floor > 0 ? ms / floor : 0).c_str());
    }
    if (row.at.size() >= 2) {
      const double first = row.at.begin()->second.first;
      const double last = row.at.rbegin()->second.first;
      std::printf(" %13.2fx", first > 0 ? last / first : 0);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

Options parse(int argc, char** argv) {
  Options o;
  auto list = [](std::string_view text) {
    std::vector<int> out;
    std::stringstream in{std::string(text)};
    for (std::string part; std::getline(in, part, ',');) out.push_back(std::stoi(part));
    return out;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--sizes=")) o.sizes = list(a.substr(8));
    else if (a.starts_with("--runs=")) o.runs = std::stoi(std::string(a.substr(7)));
    else if (a.starts_with("--cpus=")) o.cpus = list(a.substr(7));
    else if (a.starts_with("--olvet=")) o.olvet = std::string(a.substr(8));
    else if (a.starts_with("--keep=")) o.keep = std::string(a.substr(7));
    else die(fmt::format("unknown argument {}", a));
  }
  if (o.olvet.empty()) o.olvet = fs::canonical("/proc/self/exe").parent_path().parent_path() / "olvet";
  return o;
}

// Pins this process (and so every child) to the processors asked for, else to the first
// two it may use.
std::vector<int> pin(std::vector<int> cpus) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) die("sched_getaffinity");
  if (cpus.empty()) {
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
      if (CPU_ISSET(c, &mask)) cpus.push_back(c);
    }
  }
  CPU_ZERO(&mask);
  for (int c : cpus) CPU_SET(c, &mask);
  if (sched_setaffinity(0, sizeof mask, &mask) != 0) die("sched_setaffinity");
  return cpus;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return fmt::format("{} {} {}", a, b, c);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const auto cpus = pin(o.cpus);
  const fs::path parent =
      o.keep.empty() ? fs::temp_directory_path() / fmt::format("olvet-scale-bench-{}", ::getpid()) : o.keep;
  fs::create_directories(parent);
  std::printf("pinned to processors %s; load average %s; %d runs each after one warm-up, medians\n",
              fmt::format("{}", fmt::join(cpus, ",")).c_str(), load_average().c_str(), o.runs);

  std::vector<Row> rows = {
      {"new", "fetch+push", {}, 3, true},         {"edit --title", "fetch+push", {}, 3, true},
      {"show", "process start+1 record", {}, 3, true}, {"landing done", "fetch+push", {}, 10, true},
      {"olvet_edit (stdio)", "plain commit of 1 record", {}, 3, false},
      {"olvet_edit back-to-back", "fetch+push+plain commit", {}, 3, false},
      {"status", "status at the smallest size", {}, 1.5, false},
      {"list", "read every record", {}, 1.5, false},
  };
  std::map<std::string, Row*> by_name;
  for (Row& r : rows) by_name[r.name] = &r;
  const std::string olvet = o.olvet.string();
  const int runs = o.runs;

  for (const int size : o.sizes) {
    const auto made = Clock::now();
    const Place p = make_place(parent, size, o.olvet);
    std::printf("%d issues: store made in %.1f s\n", size, ms_since(made) / 1000);
    std::fflush(stdout);
    auto olvet_ok = [&](const std::vector<std::string>& args, const fs::path& cwd = {}) {
      auto done = p.run(olvet, args, true, cwd);
      if (!done.success()) die(fmt::format("olvet {} failed: {}", fmt::join(args, " "), done.err));
    };

    // fetch+push: one record changed by a plain commit (untimed), then fetched and pushed.
    const double fetch_push = timed(runs, [&](int n) { plain_store_commit(p, 1000 + n); }, [&](int) {
      p.git({"fetch", "-q", "origin"});
      p.git({"push", "-q", "origin", "refs/olvet/store:refs/olvet/store"});
    });
    const double plain_commit = timed(runs, nullptr, [&](int n) { plain_store_commit(p, 2000 + n); });
    p.git({"push", "-q", "origin", "refs/olvet/store:refs/olvet/store"});
    p.git({"fetch", "-q", "origin"});
    const fs::path one_record = shard::record_path(p.repo / ".olvet", shard::RecordKind::Issue, "ISS-07");
    const double bare_start = timed(runs, nullptr, [&](int) { olvet_ok({"--version"}); });
    const double one_read = timed(runs, nullptr, [&](int) {
      auto r = shard::read_shard<olvet::model::project_store::issue_types::IssueRecord>(one_record);
      if (!r.ok()) die(r.message());
    });
    const double read_all = timed(runs, nullptr, [&](int) {
      for (const auto& entry : fs::directory_iterator(p.repo / ".olvet" / "records" / "issues")) {
        auto r = shard::read_shard<olvet::model::project_store::issue_types::IssueRecord>(entry.path());
        if (!r.ok()) die(r.message());
      }
    });

    by_name["new"]->at[size] = {timed(runs, nullptr, [&](int n) {
                                  olvet_ok({"new", fmt::format("Bench issue {}", n), "--description-file",
                                            p.contract.string(), "--plan", "P", "--labels", "mid", "--decisions",
                                            "none", "--depends-on", "none"});
                                }),
                                fetch_push};
    by_name["edit --title"]->at[size] = {
        timed(runs, nullptr, [&](int n) { olvet_ok({"edit", "ISS-07", "--title", fmt::format("Renamed {}", n)}); }),
        fetch_push};
    by_name["show"]->at[size] = {timed(runs, nullptr, [&](int) { olvet_ok({"show", "ISS-07"}); }),
                                 bare_start + one_read};
    by_name["status"]->at[size] = {timed(runs, nullptr, [&](int) { olvet_ok({"status"}); }), 0};
    by_name["list"]->at[size] = {timed(runs, nullptr, [&](int) { olvet_ok({"list"}); }), read_all};

    // Each landing takes one of the issues `new` made, taken, changed in its worktree and
    // frozen first.
    auto issue_of = [&](int n) { return fmt::format("ISS-{:02}", size + n); };
    by_name["landing done"]->at[size] = {timed(
                                             runs,
                                             [&](int n) {
                                               const std::string id = issue_of(n);
                                               olvet_ok({"edit", id, "--description-file", p.contract.string(), "--resolution-file",
                                                         p.resolution.string()});
                                               olvet_ok({"start", id});
                                               const fs::path wt = p.repo / ".olvet" / "worktrees" / id;
                                               std::ofstream(wt / (id + ".txt")) << id << "\n";
                                               olvet_ok({"done", id});
                                             },
                                             [&](int n) { olvet_ok({"done", issue_of(n)}); }),
                                         fetch_push};

    {
      StdioServer server(p, o.olvet);
      // The owner after its start and one read, before any write.
      auto answer = [&](const std::string& tool, Json arguments) {
        const Json reply = server.call("tools/call", {{"name", tool}, {"arguments", std::move(arguments)}});
        if (!reply.contains("result") || reply["result"].value("isError", false)) {
          die(fmt::format("{} failed: {}", tool, reply.dump().substr(0, 400)));
        }
        return reply;
      };
      answer("olvet_show", {{"id", "ISS-08"}});
      const double rss_idle = owner_rss_mb(p);
      by_name["olvet_edit (stdio)"]->at[size] = {
          timed(runs, [&](int) { wait_published(p); },
                [&](int n) {
                  const Json reply = server.call(
                      "tools/call", {{"name", "olvet_edit"},
                                     {"arguments", {{"id", "ISS-08"}, {"title", fmt::format("Over stdio {}", n)}}}});
                  if (!reply.contains("result") || reply["result"].value("isError", false)) {
                    die(fmt::format("olvet_edit failed: {}", reply.dump()));
                  }
                }),
          plain_commit};
      // One call after another: each waits for the writer turn the last one's publish holds.
      by_name["olvet_edit back-to-back"]->at[size] = {
          timed(runs, nullptr,
                [&](int n) {
                  answer("olvet_edit", {{"id", "ISS-08"}, {"title", fmt::format("Back to back {}", n)}});
                }),
          fetch_push + plain_commit};
      const double rss_edits = owner_rss_mb(p);
      // The first pages of every issue and the last one (each page reads every record),
      // then the status.
      for (const int offset : {0, 500, 1000, size - 500}) {
        answer("olvet_list", {{"offset", offset}, {"limit", 500}});
      }
      const double rss_lists = owner_rss_mb(p);
      answer("olvet_status", Json::object());
      const double rss_status = owner_rss_mb(p);
      std::printf("%d issues: resident owner RSS %.0f MB idle, %.0f MB after the edits, %.0f MB after four pages of "
                  "the list, %.0f MB after status (<= 300 MB)\n",
                  size, rss_idle, rss_edits, rss_lists, rss_status);
    }
    const double status_first = by_name["status"]->at.begin()->second.first;
    for (auto& [s, figures] : by_name["status"]->at) figures.second = status_first;
    std::printf("%d issues: floors fetch+push %.1f ms, plain commit %.1f ms, process start %.1f ms, one record "
                "%.2f ms, every record %.1f ms\n",
                size, fetch_push, plain_commit, bare_start, one_read, read_all);
    print_rows(rows, o.sizes);
    if (o.keep.empty()) fs::remove_all(p.dir);
  }
  std::printf("\nload average at the end %s\n", load_average().c_str());
  if (o.keep.empty()) fs::remove_all(parent);
  return 0;
}
