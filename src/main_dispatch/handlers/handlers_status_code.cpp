// The code branch of a repository and the program's own currency with its source.
// Refs, configuration and commit counts are read in process where the library reads
// them as git does; the rest, and the work tree's state, are git's probes. Every probe
// is read-only and runs as the git runner's direct child: the runner's environment, its
// own process group, no lock, the local git time limit, and "core.fsmonitor=false" so
// that no repository setting starts a program. A probe that times out gives no answer,
// and each step turns that into its stated value.

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/main_dispatch/build_settings.hpp"
#include "src/main_dispatch/handlers/handlers_status.hpp"
#include "src/main_dispatch/handlers/handlers_status_parse.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace rt = model::git_remote::runtime;
namespace git_library = model::git_remote::git_library;

// ----- the pure readers ------------------------------------------------------------

namespace handlers_status_parse {

namespace {

// Answers two questions: how a checked-out branch stands against its upstream, and whether the
// running binary matches the main branch of its source. The parse functions work on text and paths
// alone and start no process, while the report functions do the reading. Reads try the git library
// first and go to a git command when the library fails or cannot be relied on, so both routes must
// yield the same values in the same order. code_branch_report gathers branch, upstream, dirtiness
// and counts before advise picks an action from them. binary_currency_report narrows step by step,
// returning "unknown" with a reason at the first step that has no answer.
constexpr std::string_view store_prefix = ".olvet/";

// The next field of `text` from `pos`, split at Unicode white space; empty at the end.
std::string_view next_field(std::string_view text, std::size_t& pos) {
  // Tests the code point at `at` and leaves `after` just past it. The loops below step by whole
  // code points through that second result, so a multi-byte space is never split.
  auto white_at = [&](std::size_t at, std::size_t& after) {
    after = at;
    return base::unicode::is_white_space(base::unicode::decode_utf8(text, after));
  };
  std::size_t after = 0;
  while (pos < text.size() && white_at(pos, after)) pos = after;
  // The second loop stops on the white space that ends the field and leaves pos there; the next
  // call skips it first.
  const std::size_t start = pos;
  while (pos < text.size() && !white_at(pos, after)) pos = after;
  return text.substr(start, pos - start);
}

// Only the path's components are lowered, so `name` must be passed in lower case: "Release" in the
// path matches "release", but a name of "Release" would match nothing. Whole components are
// compared, so "releases" does not match either.
bool has_component(const fs::path& path, std::string_view name) {
  for (const auto& part : path) {
    const std::string text = part.string();
    // A path ending in a separator yields an empty last component.
    if (text.empty()) continue;
    if (base::unicode::ascii_lower(base::unicode::to_valid_utf8(text)) == name) return true;
  }
  return false;
}

}  // namespace

bool porcelain_dirty(std::string_view porcelain) {
  std::size_t start = 0;
  // The bound includes size() because output ending in a newline puts start there. That last pass
  // sees an empty line, finds no newline and breaks; substr at size() is valid.
  while (start <= porcelain.size()) {
    const std::size_t lf = porcelain.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? porcelain.size() : lf;
    std::string_view line = porcelain.substr(start, end - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Shorter lines have no full status prefix to cut, and remove_prefix past the end would be
    // undefined.
    if (line.size() >= 3) line.remove_prefix(3);
    const std::string_view path = base::unicode::trim_view(line);
    if (!path.empty() && !path.starts_with(store_prefix)) return true;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return false;
}

// Accepts one optional '+' and then ASCII digits only, so an empty answer, a sign alone or a stray
// space gives no value instead of zero.
std::optional<std::uint32_t> count_answer(std::string_view answer) {
  if (answer.starts_with('+')) answer.remove_prefix(1);
  if (answer.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most UINT32_MAX before the next multiplication and
    // the 64-bit arithmetic cannot wrap. "4294967295" passes and "4294967296" is refused.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The first number is behind and the second ahead, because behind_ahead puts the upstream on the
// left of the range. "3 2" gives behind 3 and ahead 2. A missing second field is empty, which
// count_answer refuses, so half an answer is no answer.
std::optional<LeftRight> left_right_answer(std::string_view answer) {
  std::size_t pos = 0;
  const auto behind = count_answer(next_field(answer, pos));
  const auto ahead = count_answer(next_field(answer, pos));
  if (!behind || !ahead) return std::nullopt;
  return LeftRight{*behind, *ahead};
}

// Components may stand anywhere in the path, and the first matching rule wins. With ".local" as
// the home name, "/home/u/.local/bin/olvet" is a ToolchainInstall, and "/src/target/release/olvet"
// is a BuildOutput. An empty home name turns the first rule off.
ImageKind classify_image(const fs::path& executable, std::string_view toolchain_home_name) {
  const auto has = [&](std::string_view name) { return has_component(executable, name); };
  if (!toolchain_home_name.empty() && has(toolchain_home_name) && has("bin")) return ImageKind::ToolchainInstall;
  if (has("target") && (has("release") || has("debug"))) return ImageKind::BuildOutput;
  if (has("programs") && has("olvet")) return ImageKind::Installer;
  return ImageKind::Other;
}

// The remedy follows from where the binary lies, since each kind of install is renewed
// differently. Only the last form names the path itself.
std::string behind_remedy(const std::optional<fs::path>& executable, std::string_view toolchain_home_name,
                          std::string_view release_build_command) {
  if (!executable) return "replace this binary with a build of the current source";
  switch (classify_image(*executable, toolchain_home_name)) {
    case ImageKind::ToolchainInstall:
      return "olvet reinstall";
    case ImageKind::BuildOutput:
      return std::string(release_build_command);
    case ImageKind::Installer:
      return "install the current release over it (run the Olvet installer again)";
    case ImageKind::Other:
      break;
  }
  return fmt::format("replace {} with a build of the current source", executable->string());
}

}  // namespace handlers_status_parse

// ----- the probes ------------------------------------------------------------------

namespace handlers_status {

namespace parse = handlers_status_parse;

namespace {

// Standard output as lossy UTF-8, untrimmed, when git exited 0.
std::optional<std::string> probe_text(const fs::path& dir, const std::vector<std::string>& args) {
  auto finished = rt::bounded_probe(dir, args);
  // A probe with no result and one that exited with an error look alike to callers.
  if (!finished || !finished->success()) return std::nullopt;
  return base::unicode::to_valid_utf8(finished->out);
}

// The id must be one of the three in the table, as the search result is dereferenced directly. The
// table is static, so the returned reference stays valid after the call.
const CodeBranchOption& option(std::string_view id) {
  static const std::array<CodeBranchOption, 3> options = {
      CodeBranchOption{"stash_pull_reapply", "Set my changes aside, get the latest, then put my changes back on top",
                       "Your changes are preserved and replayed on top of the newest shared work. If they touch the "
                       "same lines, you may need to resolve a conflict.",
                       {"git stash push -u", "git pull --ff-only", "git stash pop"}},
      CodeBranchOption{"stash_then_combine", "Set my changes aside, then combine the two histories",
                       "Your local commits and the shared commits are merged together and your unsaved changes are "
                       "restored on top. Because both sides moved, this is the most likely to need you to resolve a "
                       "conflict.",
                       {"git stash push -u", "git merge @{u}", "git stash pop"}},
      CodeBranchOption{"leave_as_is", "Do nothing for now",
                       "Nothing changes. Your unsaved work stays here and the other changes stay separate until you "
                       "decide later.",
                       {}},
  };
  return *std::find_if(options.begin(), options.end(), [&](const CodeBranchOption& o) { return o.id == id; });
}

constexpr std::string_view diverged_question =
    "You have unsaved changes here, and both this copy and the shared copy have new work the other does not. How do "
    "you want to handle it?";
constexpr std::string_view behind_question =
    "You have unsaved changes here, and the shared copy has newer work you do not have yet. How do you want to "
    "combine them?";

// Reads dirty, upstream and the two counts, so it must run after they are set; an absent count is
// treated as zero. A clean tree 4 behind and 0 ahead gets "fast_forward". The same counts with
// unsaved changes get "ask_human" with a pull-based choice, and if it is ahead as well, the choice
// becomes a merge, because a fast-forward is impossible once both sides have moved.
void advise(CodeBranchReport& report) {
  const bool behind = report.behind_by.value_or(0) > 0;
  const bool ahead = report.ahead_by.value_or(0) > 0;
  const bool upstream = report.upstream.has_value();
  report.fast_forward_possible = false;
  if (!report.dirty && !ahead) {
    if (!upstream) {
      report.agent_action = "investigate";
    } else if (behind) {
      report.agent_action = "fast_forward";
      report.fast_forward_possible = true;
    } else {
      report.agent_action = "none";
    }
  } else if (report.dirty && upstream && behind && ahead) {
    report.agent_action = "ask_human";
    report.decision = CodeBranchDecision{std::string(diverged_question), "leave_as_is",
                                         {option("stash_then_combine"), option("leave_as_is")}};
  } else if (report.dirty && upstream && behind) {
    report.agent_action = "ask_human";
    report.decision = CodeBranchDecision{std::string(behind_question), "stash_pull_reapply",
                                         {option("stash_pull_reapply"), option("leave_as_is")}};
  } else {
    // Takes what is left: local commits in a clean tree, or unsaved changes with no known upstream
    // work to combine.
    report.agent_action = "investigate";
  }
}

// Takes the report by value and changes only state and reason, so the commit, path and tip filled
// in so far stay in the answer.
BinaryCurrencyReport unknown(BinaryCurrencyReport report, std::string reason) {
  report.state = "unknown";
  report.reason = std::move(reason);
  return report;
}

}  // namespace

// A successful command that printed nothing gives an empty string, not nullopt, so callers that
// need a name must test for both.
std::optional<std::string> git_output(const fs::path& dir, const std::vector<std::string>& args) {
  auto text = probe_text(dir, args);
  if (!text) return std::nullopt;
  return base::unicode::trim(*text);
}

namespace {

// The answers git's probes give, read in process where the library reads them as git
// does; each read it cannot make so is git's.
struct BranchReads {
  // Stays empty when discovery fails, and each read below then goes straight to git.
  std::optional<git_library::Repository> repo;

  explicit BranchReads(const fs::path& dir) {
    if (auto opened = git_library::discover_repository(dir); opened.ok()) repo = std::move(*opened);
  }

  std::optional<std::string> branch(const fs::path& dir) {
    if (repo) {
      // A successful read is final even when it holds no branch; only a failed one falls through
      // to git.
      if (auto head = git_library::abbreviated_head(**repo); head.ok()) {
        return *head ? std::optional<std::string>((*head)->abbreviated) : std::nullopt;
      }
    }
    auto branch = git_output(dir, {"rev-parse", "--abbrev-ref", "HEAD"});
    // `git rev-parse --abbrev-ref HEAD` prints the word HEAD when it is detached, which is not a
    // branch name.
    if (branch && !branch->empty() && *branch != "HEAD") return branch;
    return std::nullopt;
  }

  // The upstream's short name, and its full name where read in process.
  std::optional<git_library::AbbreviatedRef> upstream(const fs::path& dir) {
    if (repo) {
      if (auto up = git_library::abbreviated_upstream(**repo); up.ok()) return *up;
    }
    auto name = git_output(dir, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
    if (!name) return std::nullopt;
    // The empty full name marks an answer that came from git. behind_ahead sees it and counts with
    // git as well.
    return git_library::AbbreviatedRef{"", *name};
  }

  std::optional<parse::LeftRight> behind_ahead(const fs::path& dir, const git_library::AbbreviatedRef& up) {
    if (repo && !up.full.empty() && git_library::history_read_as_git_does(**repo)) {
      // count_commits counts what the second revision has and the first lacks, so HEAD to upstream
      // is behind and the reverse is ahead. Swapping the arguments would swap the advice.
      auto behind = git_library::count_commits(**repo, "HEAD", up.full);
      auto ahead = git_library::count_commits(**repo, up.full, "HEAD");
      // If either count fails or does not fit 32 bits, both are dropped and git is asked, so the
      // pair comes from a single source.
      if (behind.ok() && ahead.ok() && *behind <= UINT32_MAX && *ahead <= UINT32_MAX) {
        return parse::LeftRight{static_cast<std::uint32_t>(*behind), static_cast<std::uint32_t>(*ahead)};
      }
    }
    const auto counts = git_output(dir, {"rev-list", "--left-right", "--count", fmt::format("{}...HEAD", up.abbreviated)});
    return counts ? parse::left_right_answer(*counts) : std::nullopt;
  }
};

}  // namespace

CodeBranchReport code_branch_report(const std::optional<fs::path>& repository) {
  CodeBranchReport report;
  // Without a repository the report keeps its default values and no action is chosen.
  if (!repository) return report;
  const fs::path& repo = *repository;
  BranchReads reads(repo);

  report.branch = reads.branch(repo);
  const auto upstream = reads.upstream(repo);
  if (upstream) report.upstream = upstream->abbreviated;
  // Read untrimmed: trimming the whole answer would eat the first line's status column.
  if (auto porcelain = probe_text(repo, {"status", "--porcelain", "--untracked-files=all"})) {
    report.dirty = parse::porcelain_dirty(*porcelain);
  }
  report.clean = !report.dirty;
  // Without an upstream there is nothing to count against, so both counts stay absent rather than
  // zero.
  if (upstream) {
    if (const auto lr = reads.behind_ahead(repo, *upstream)) {
      report.behind_by = lr->behind;
      report.ahead_by = lr->ahead;
    }
  }
  report.diverged = report.behind_by.value_or(0) > 0 && report.ahead_by.value_or(0) > 0;
  advise(report);
  return report;
}

BinaryCurrencyReport binary_currency_report(const BuildFacts& facts, const std::optional<fs::path>& executable) {
  BinaryCurrencyReport report;
  report.build_commit = facts.build_commit;
  if (executable) report.binary_path = executable->string();
  if (facts.build_commit.empty() || facts.build_commit == "unknown") {
    return unknown(std::move(report), "the source commit was not available when this binary was built");
  }
  const fs::path& source = facts.build_source;
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be examined is reported like one
  // that is not a directory.
  if (!fs::is_directory(source, ec)) {
    return unknown(std::move(report), fmt::format("build source path is unreachable: {}", source.string()));
  }
  auto opened = git_library::discover_repository(source);
  // Points into `opened`, which must therefore outlive the uses of repo below. A null pointer
  // sends each later read to git.
  git_library::Repository* repo = opened.ok() ? &*opened : nullptr;
  std::optional<std::string> tip;
  // With no repository the conditional supplies an error result, so the else branch asks git. A
  // successful read that finds no main branch leaves tip empty without asking again.
  if (auto read = repo ? git_library::resolve_revision(**repo, "refs/heads/main")
                       : base::Result<std::optional<std::string>>(base::error("unopened"));
      read.ok()) {
    tip = *read;
  } else {
    tip = git_output(source, {"rev-parse", "refs/heads/main"});
  }
  if (!tip) {
    return unknown(std::move(report),
                   fmt::format("build source path is not a readable git repository with a main branch: {}",
                               source.string()));
  }
  // Set before the remaining checks so that later "unknown" answers still carry the tip.
  report.source_tip = *tip;
  if (*tip == facts.build_commit) {
    report.state = "current";
    report.behind_by = 0;
    return report;
  }
  // A commit the library cannot find is asked of git, whose answer the report states.
  auto ancestor = repo ? git_library::is_ancestor(**repo, facts.build_commit, *tip) : base::Result<bool>(false);
  if (!repo || !ancestor.ok()) {
    const auto ancestry = rt::bounded_probe(source, {"merge-base", "--is-ancestor", facts.build_commit, *tip});
    // `merge-base --is-ancestor` exits 0 for yes, so a no, a failure and a timeout all become
    // false here. This also replaces the placeholder false used when repo is null.
    ancestor = ancestry && ancestry->success();
  }
  // Distance means something only along one line of history. A build from a side branch, or from a
  // commit since rebased away, has no count of commits behind main.
  if (!*ancestor) return unknown(std::move(report), "the build commit is not an ancestor of the source main tip");
  std::optional<std::uint32_t> count;
  if (auto counted = repo && git_library::history_read_as_git_does(**repo)
                         ? git_library::count_commits(**repo, facts.build_commit, *tip)
                         : base::Result<std::uint64_t>(base::error("unread"));
      counted.ok() && *counted <= UINT32_MAX) {
    count = static_cast<std::uint32_t>(*counted);
  } else {
    // The two-dot range leaves out the build commit itself: a build three commits before the tip
    // gives 3.
    const auto text = git_output(source, {"rev-list", "--count", fmt::format("{}..{}", facts.build_commit, *tip)});
    count = text ? parse::count_answer(*text) : std::nullopt;
  }
  if (!count) return unknown(std::move(report), "git could not count commits between the build and source tip");
  report.state = "behind";
  report.behind_by = *count;
  report.remedy = parse::behind_remedy(executable, facts.toolchain_home_name, facts.release_build_command);
  return report;
}

// Gathers the running program's own facts for the overload above. On Linux /proc/self/exe links to
// the running image.
BinaryCurrencyReport binary_currency_report() {
  std::error_code ec;
  std::optional<fs::path> executable = fs::read_symlink("/proc/self/exe", ec);
  // A failed read returns an empty path; resetting it makes the path absent, which behind_remedy
  // answers with its general advice.
  if (ec) executable.reset();
  // ".local" is the toolchain home name, already in the lower case has_component needs, so a
  // binary under ~/.local/bin is told to run "olvet reinstall".
  const BuildFacts facts{build_settings::build_commit, fs::path(build_settings::build_source_path), ".local",
                         "scripts/build.sh"};
  return binary_currency_report(facts, executable);
}

}  // namespace handlers_status

}  // namespace olvet::main_dispatch::handlers
