// The lifecycle tools: thin faces over the gates that start, activate, stop, hand off,
// land and hotfix an issue. A gate's refusal is its verdict, returned as a result; only
// argument, load and gate failures are tool errors.
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/src/quoted.hpp"
#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"
#include "src/model/gates.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/workspace.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace gates = model::gates;

namespace {

// Sent only with a verdict that is not blocked: handle_start and handle_set_active both insert it.
// It goes to insert_guidance as plain text and is not a format string.
constexpr std::string_view kOwnershipGuidance =
    "You now own this issue end to end \u2014 its scope, correctness, and non-duplication. Before building, confirm "
    "it is still right: re-read it for spirit and letter, and search (olvet_candidates / olvet_list / MORVEX) to "
    "verify the work is not already done or overlapping another issue and does not contradict an ACCEPTED ADR. If "
    "it is wrong, already done, duplicative, or ADR-violating, fix / re-scope / supersede it \u2014 do not build it "
    "blindly, and whoever filed it is never the excuse.";
constexpr std::string_view kBoundarySentence =
    "Stay inside this boundary; verification must drive the surface named in proof-of-done.";
// start_scope_block adds this only when issue_needs_independent_review accepts the issue's extra
// fields. It is passed to fmt as an argument, so braces in the text would be printed as they are.
constexpr std::string_view kReviewGuidance =
    "Because acceptance=review_needed, after in-shell verification and before olvet_done, seek an independent diff "
    "review. Independence means a reviewer context that did not implement the change. Use a review subagent, a "
    "separate session, or a dedicated review command; an unavailable named tool does not mean review is "
    "unavailable. Address relevant findings by fixing them or recording a disposition, and re-run verification if "
    "code changes. Then pass olvet_resolve a review object with reviewer, verdict, and findings_fixed; it records "
    "the **Review:** line. This is advisory and never a done gate (DEC-120).";
// Fills the second placeholder of kWorktreeGuidance. Nothing here replaces the <id> marks in the
// sample commands; the reader gets them verbatim and puts the issue id in.
constexpr std::string_view kBuildHygiene =
    "keep heavy output OUTSIDE the tree so teardown stays fast and safe. Rust: handled for you (Olvet redirects "
    "Cargo's target/). Go: `go build -o /tmp/olvet-go/<id>/app .`, or verify via `go vet ./...`/`go test ./...` (no "
    "in-tree binary). Python: `PYTHONPYCACHEPREFIX=/tmp/olvet-pycache pytest`. C++: build out-of-source (`cmake -B "
    "/tmp/olvet-build/<id> -S .`). Swift: `swift build --scratch-path /tmp/olvet-swift/<id>`. JS/TS: install/build "
    "from a shared/external location, not the worktree.";
// A format string with two placeholders, in this order: the shell-quoted worktree path, then
// kBuildHygiene. It is used through fmt::runtime, so the compiler does not check the count; a
// stray brace or an extra placeholder throws only when a start reaches it.
constexpr std::string_view kWorktreeGuidance =
    "Work from this issue's worktree: `cd {}` before building or testing. A previous `olvet_done` removes its "
    "worktree, and a shell that was inside it is silently relocated to the repository root without erroring \u2014 "
    "builds run from there compile the default branch and can pass without touching your changes. Worktree build "
    "hygiene: {}";
// Also a run-time format string, with one placeholder for the removed path. The path stands in
// prose here and not in a command, so handle_land passes it unquoted.
constexpr std::string_view kRemovedNotice =
    "Worktree removed: {} no longer exists. If your shell's working directory was inside it, you are now silently "
    "at the repository root \u2014 no command will error to tell you. Before building or testing for the next issue, "
    "`cd` to that issue's own worktree path, which `olvet_start` returns. A build run from the repository root "
    "compiles the default branch and can pass without touching your changes.";

// The verdict as JSON; the gates' writers cannot fail short of an exception.
template <class Verdict>
ToolResult<Json> verdict_value(const Verdict& verdict, std::string_view label) {
  // The gate has already run by the time its verdict is written out, so an error from here says
  // nothing about whether the gate changed the issue.
  try {
    Json out;
    to_json(out, verdict);
    return out;
  } catch (const std::exception& e) {
    return ToolError::invalid_params(fmt::format("Failed to serialize {}: {}", label, e.what()));
  }
}

// Looks at the entry itself without following links, so a dangling symlink still counts as
// present. Every reported error counts as absent, for instance denied access to a parent
// directory.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

}  // namespace

// Returns the path unchanged when a shell would read it literally, and single-quoted otherwise.
// "/srv/repo/iss-4" stays bare, while "/srv/my repo" is quoted for its space. An empty path is
// quoted too, because left bare it would vanish from the command and `cd` would go to the home
// directory.
std::string shell_quote_path(std::string_view path) {
  constexpr std::string_view kBare = "+-./:@_";
  // The list names what may stay bare, so an unlisted character is quoted by default: "~", "$" and
  // the bytes of non-ASCII letters among them. The explicit ranges keep the answer independent of
  // the locale, which isalnum would not.
  const bool bare = !path.empty() && std::all_of(path.begin(), path.end(), [&](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           kBare.find(c) != std::string_view::npos;
  });
  if (bare) return std::string(path);
  return base::quoted::shell_single_quoted(path);
}

// The part of the start guidance after the ownership paragraph.
std::string start_scope_block(const model::model_types::Issue& issue, const std::optional<std::string>& worktree) {
  const std::string out_of_scope = extract_scope_field(issue.description, "Out of scope");
  const std::string proof = extract_scope_field(issue.description, "Proof of done");
  // Carries its own blank line at the end, so the worktree paragraph starts apart from it and
  // nothing is left behind when no review is needed.
  const std::string review =
      issue_needs_independent_review(issue.extra_fields) ? fmt::format("{}\n\n", kReviewGuidance) : std::string();
  const std::string paragraph =
      worktree ? fmt::format(fmt::runtime(kWorktreeGuidance), shell_quote_path(*worktree), kBuildHygiene)
               : std::string();
  // Both tail parts may be empty. With neither, the text ends in the two newlines after the
  // boundary sentence, and the trim below removes them.
  const std::string block =
      fmt::format("Out of scope: {}\nProof of done: {}\n{}\n\n{}{}", out_of_scope, proof, kBoundarySentence, review,
                  paragraph);
  // The trimmed view points into block, so it must be copied into a string before block goes out
  // of scope.
  return std::string(base::unicode::trim_end_view(block));
}


// Runs the gate first and adds guidance afterwards. Failures after the gate call, such as a
// workspace that does not load, are returned as tool errors although the gate has already given
// its verdict.
ToolResult<Json> handle_start(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto verdict = gates::start(root, *id);
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  auto out = verdict_value(*verdict, "verdict");
  if (!out.ok()) return out;
  // A blocked start returns its verdict without ownership or scope text, since the caller has not
  // taken the issue on.
  if (!verdict->blocked) {
    insert_guidance(*out, kOwnershipGuidance);
    // Loaded after the gate, so the scope text comes from the state the gate left behind. The same
    // workspace then serves with_governing; the blocked path has none loaded and passes the root
    // instead.
    auto ws = load_workspace(root);
    if (!ws.ok()) return std::move(ws).error();
    // When the id is not among the loaded issues the scope block is left out, but the ownership
    // text already inserted stays in the answer.
    if (const auto* issue = gates::find_issue(ws->issues, *id)) {
      insert_guidance(*out, start_scope_block(*issue, verdict->worktree));
    }
    return with_governing(*ws, std::move(*out), *id);
  }
  return with_governing(root, std::move(*out), *id);
}

// Follows handle_start, but gives only the ownership text: no scope block and no worktree
// paragraph.
ToolResult<Json> handle_set_active(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto verdict = gates::set_active(root, *id);
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  auto out = verdict_value(*verdict, "verdict");
  if (!out.ok()) return out;
  if (!verdict->blocked) insert_guidance(*out, kOwnershipGuidance);
  return with_governing(root, std::move(*out), *id);
}

// The stop tool maps to gates::finish; the two names differ. It adds no guidance of its own,
// whatever the verdict says.
ToolResult<Json> handle_stop(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto verdict = gates::finish(root, *id);
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  auto out = verdict_value(*verdict, "verdict");
  if (!out.ok()) return out;
  return with_governing(root, std::move(*out), *id);
}

// Both arguments are read before the gate is called, so a request without "to" leaves the issue as
// it was.
ToolResult<Json> handle_handoff(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto to = required_str(args, "to");
  if (!to.ok()) return std::move(to).error();
  auto verdict = gates::handoff(root, *id, *to);
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  auto out = verdict_value(*verdict, "verdict");
  if (!out.ok()) return out;
  return with_governing(root, std::move(*out), *id);
}

// Compares the worktree directory before and after the gate, because the removal notice must
// describe what happened on disk. Unlike the handlers above, it returns the verdict without
// passing it through with_governing.
ToolResult<Json> handle_land(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  std::optional<fs::path> probed;
  // Must run before the gate, as afterwards a removed worktree looks the same as one that never
  // existed. A repository root that cannot be found is no error here; it only means no notice is
  // given.
  if (auto repo = model::git_remote::runtime::find_repo_root(root); repo.ok()) {
    fs::path candidate = *repo / ".olvet/worktrees" / *id;
    if (path_exists(candidate)) probed = std::move(candidate);
  }
  auto verdict = gates::land(root, *id);
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  auto out = verdict_value(*verdict, "verdict");
  if (!out.ok()) return out;
  // All three conditions are needed. An issue that had no worktree, a worktree still on disk, or a
  // status other than LANDED gets no notice, since the caller's shell has not lost its directory.
  if (verdict->status == "LANDED" && probed && !path_exists(*probed)) {
    insert_guidance(*out, fmt::format(fmt::runtime(kRemovedNotice), probed->string()));
  }
  return out;
}

// Collects the required texts into the input, then the file list, then the optional impact fields,
// and stops at the first argument that fails. The gate is therefore not called with a partly
// filled input.
ToolResult<Json> handle_hotfix(const fs::path& root, const Json& args) {
  gates::HotfixInput input;
  // Pairs each argument name with the field it fills. The order decides which of several missing
  // arguments is reported: without "title" and "why", the caller hears about "title".
  std::pair<std::string_view, std::string*> texts[] = {{"title", &input.title},
                                                       {"what_changed", &input.what_changed},
                                                       {"why", &input.why},
                                                       {"verification", &input.verification},
                                                       {"handoff", &input.handoff}};
  for (auto& [key, out] : texts) {
    auto value = required_str(args, key);
    if (!value.ok()) return std::move(value).error();
    *out = std::move(*value);
  }
  auto files = required_str_array(args, "files");
  if (!files.ok()) return std::move(files).error();
  input.files = std::move(*files);
  // An absent impact stays an empty optional, while absent impact_facts become an empty list, so
  // the gate cannot tell them from a list sent empty.
  input.impact = optional_str(args, "impact");
  input.impact_facts = opt_str_array(args, "impact_facts").value_or(std::vector<std::string>());
  // The input is moved into the gate and must not be read after this line.
  auto verdict = gates::hotfix(root, std::move(input));
  if (!verdict.ok()) return ToolError::reworded(verdict.error(), verdict.message());
  return verdict_value(*verdict, "hotfix verdict");
}

}  // namespace olvet::mcp::registry
