/*
 * Measures how far a change spreads and derives advisories from the same diff. A check first
 * settles the base commit, then lists changed paths through git probes, drops tests and Rust edits
 * confined to test items, and finally groups the rest into subsystems and compares both counts
 * with the limits. The three public checks differ only in the target they pass: HEAD, a given
 * tree, or none for the working tree. The advisories reuse the path listing but take the base as
 * given. No state is kept between calls, and a failed probe turns into an empty or default answer
 * instead of an error.
 */
#include "src/model/scope_check.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <charconv>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/region_cmd.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/lang.hpp"
#include "src/model/project_store/container.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace fs = std::filesystem;

namespace olvet::model::scope_check {

namespace {

namespace runtime = git_remote::runtime;
using base::unicode::ascii_iequals;

// Files of the checkout are not ours: a link to a device or a huge file is refused.
constexpr std::uint64_t kMaxReadBytes = 16u << 20;

// The probe's raw output when git started and exited 0.
std::optional<std::string> probe_bytes(const fs::path& root, const std::vector<std::string>& args) {
  // A probe that did not finish and one that exited non-zero both come back as nothing, so callers
  // cannot tell a git failure from a timeout.
  auto finished = runtime::bounded_probe(root, args);
  if (!finished || !finished->success()) return std::nullopt;
  return std::move(finished->out);
}

bool probe_succeeds(const fs::path& root, const std::vector<std::string>& args) {
  const auto finished = runtime::bounded_probe(root, args);
  return finished && finished->success();
}

// Splits at NUL; a final empty piece (after the last terminator) is not a path.
void append_nul_separated(std::vector<std::string>& out, std::string_view bytes) {
  // "a.c\0b.c\0" gives "a.c" and "b.c": removing the second terminator leaves the view empty and
  // ends the loop. A last piece without a terminator is still kept. Pieces are appended, so one
  // vector can collect several listings.
  while (!bytes.empty()) {
    const auto nul = bytes.find('\0');
    out.emplace_back(bytes.substr(0, nul));
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
}

// Calls `on_line` with each line: split at line feeds, a trailing carriage return removed;
// a last line without a line feed counts, the empty rest after a final line feed does not.
template <class F>
void for_each_line(std::string_view text, F&& on_line) {
  // An empty line in the middle is still passed on, which keeps a caller's line count in step with
  // the text.
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    on_line(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

// The views point into `text`, so the text must outlive them. Index n holds line n + 1, which
// `cfg_test_ranges` relies on.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// "{revision} [{target}] --": the revision arguments of a diff, never taken as options.
void add_revisions(std::vector<std::string>& args, std::string_view base, std::optional<std::string_view> target) {
  // Call this after the options and before a path is appended: what follows the closing `--` is
  // read by git as a path, so a path named like a revision stays a path.
  args.emplace_back("--end-of-options");
  args.emplace_back(base);
  if (target) args.emplace_back(*target);
  args.emplace_back("--");
}

// The paths the diff from the base to the target (the working tree without one) names;
// none when git cannot list them.
std::optional<std::vector<std::string>> changed_paths(const fs::path& root, std::string_view base,
                                                      std::optional<std::string_view> target) {
  // With `-z` git ends each name with NUL and leaves it unquoted; without it, names with unusual
  // bytes would arrive quoted and escaped and match no real file.
  std::vector<std::string> args = {"diff", "--name-only", "-z"};
  add_revisions(args, base, target);
  const auto names = probe_bytes(root, args);
  if (!names) return std::nullopt;
  std::vector<std::string> listed;
  append_nul_separated(listed, *names);
  return listed;
}

// The file under the root as UTF-8 text; none when it cannot be read or is not UTF-8.
std::optional<std::string> disk_text(const fs::path& root, std::string_view path) {
  auto text = base::atomic_file::read_regular_file(root / fs::path(std::string(path)), kMaxReadBytes);
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The version of the path at the target, or on disk without one.
std::optional<std::string> new_text(const fs::path& root, std::optional<std::string_view> target,
                                    std::string_view path) {
  // The two sources treat invalid UTF-8 differently: text from git has it replaced, while a file
  // on disk is refused and gives nothing.
  return target ? git_file_at(root, *target, path) : disk_text(root, path);
}

// An unsigned decimal before the first ",", a leading "+" allowed.
std::optional<std::uint64_t> hunk_number(std::string_view part) {
  // From "12,3" this reads 12, the start line of the hunk side; a side written without a count, as
  // in "12", works too. Trailing characters or a number too large for 64 bits give nothing, not a
  // partial value.
  part = part.substr(0, part.find(','));
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return n;
}

bool in_ranges(std::uint64_t line, const std::vector<TestRange>& ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [line](const TestRange& r) { return r.first <= line && line <= r.second; });
}

// True when the Rust file's change touches nothing but `#[cfg(test)]` items. Removed lines are
// judged against the ranges of the base text and added lines against those of the new text, since
// the line numbers of the two versions differ.
bool rust_change_is_test_only(const fs::path& root, std::string_view base, std::optional<std::string_view> target,
                              std::string_view path) {
  std::vector<std::string> args = {"--literal-pathspecs", "diff", "--no-color", "--unified=0"};
  add_revisions(args, base, target);
  args.emplace_back(path);
  const auto diff = git_stdout(root, args);
  // Without a readable diff the file stays measured. This also covers an untracked file that the
  // base lacks: git diff shows nothing for it, so it counts even if it holds only test code.
  if (!diff || base::unicode::is_blank(*diff)) return false;
  // A missing version becomes empty text with no test ranges. For a newly added file that does no
  // harm, as its diff has no removed lines to look up.
  const std::string old_text = git_file_at(root, base, path).value_or(std::string());
  const std::string changed = new_text(root, target, path).value_or(std::string());
  return diff_confined_to_ranges(*diff, cfg_test_ranges(old_text), cfg_test_ranges(changed));
}

}  // namespace

// ----- measuring a change ------------------------------------------------------------

WorkStyle current_work_style(const fs::path& root) {
  const auto meta = project_store::container::load_meta(root);
  if (!meta.ok()) return WorkStyle::Balanced;
  return meta->work_style.value_or(WorkStyle::Balanced);
}

std::optional<std::string> git_stdout(const fs::path& root, const std::vector<std::string>& args) {
  auto out = probe_bytes(root, args);
  if (!out) return std::nullopt;
  // Valid output is returned untouched. Path listings use `probe_bytes` instead, because replacing
  // bytes in a name would make it point at a different file.
  if (base::unicode::is_valid_utf8(*out)) return out;
  return base::unicode::to_valid_utf8(*out);
}

// The path is part of an object name here, not a pathspec, so wildcard characters in it have no
// special meaning and `--literal-pathspecs` is not needed.
std::optional<std::string> git_file_at(const fs::path& root, std::string_view revision, std::string_view path) {
  std::string object;
  object.reserve(revision.size() + 1 + path.size());
  object.append(revision).append(":").append(path);
  return git_stdout(root, {"show", "--end-of-options", std::move(object)});
}

// Keeps work merged in from the integration branch out of the measurement. If a change began at A
// and later merged the branch at B, the merge-base is B; measuring from A would also count
// everything the branch gained between A and B. The base moves forward only when each git question
// is answered; otherwise the recorded one stands.
std::string effective_scope_base(const fs::path& root, std::string_view recorded_base) {
  const std::string recorded(recorded_base);
  const std::string branch = git_remote::integration::integration_branch_or_default(root);
  // Read in process: these ask nothing of the work tree.
  namespace gl = git_remote::git_library;
  const auto merge_base = gl::merge_base(root, branch, "HEAD");
  if (!merge_base.ok() || !*merge_base) return recorded;
  const std::string& mb = **merge_base;
  const auto head = gl::resolve_revision(root, "HEAD");
  // When HEAD equals the merge-base, it is already contained in the integration branch. Measuring
  // from there to HEAD would give an empty change, so the recorded base is kept.
  if (!head.ok() || !*head || **head == mb) return recorded;
  // The ancestor test allows only a move forward from the recorded base, never a jump to an
  // unrelated or earlier commit.
  if (const auto ancestor = gl::is_ancestor(root, recorded, mb); ancestor.ok() && *ancestor) return mb;
  return recorded;
}

bool is_measured_path(std::string_view path) { return lang::is_source_file(path) && !lang::is_test_file(path); }

std::vector<std::string> changed_source_files(const fs::path& root, std::string_view base,
                                              std::optional<std::string_view> target) {
  auto changed = changed_paths(root, base, target);
  // If git cannot list the change, it measures as zero files.
  if (!changed) return {};
  std::vector<std::string> listed = std::move(*changed);
  if (!target) {
    // A diff against the working tree leaves out untracked files, so they are listed separately;
    // `--exclude-standard` keeps ignored files out. If this listing fails, the tracked changes are
    // still measured.
    if (const auto untracked = probe_bytes(root, {"ls-files", "-z", "--others", "--exclude-standard"})) {
      append_nul_separated(listed, *untracked);
    }
  }
  std::vector<std::string> measured;
  for (auto& path : listed) {
    if (!is_measured_path(path)) continue;
    // The Rust rule comes after the name filter because it starts further git processes for each
    // file it examines.
    if (path.ends_with(".rs") && rust_change_is_test_only(root, base, target, path)) continue;
    measured.push_back(std::move(path));
  }
  return measured;
}

bool diff_confined_to_ranges(std::string_view diff, const std::vector<TestRange>& old_ranges,
                             const std::vector<TestRange>& new_ranges) {
  std::uint64_t old_line = 0;
  std::uint64_t new_line = 0;
  bool all_in_tests = true;
  bool saw_change = false;
  // Each changed line is looked up under its current number before the counter moves on. For "@@
  // -10,0 +11,2 @@" with the new range (9, 14), the two added lines are tested as 11 and 12, both
  // inside, so the result is true.
  for_each_line(diff, [&](std::string_view line) {
    if (line.size() >= 4 && line.starts_with("@@ -")) {
      const std::string_view rest = line.substr(4);
      const auto plus = rest.find(" +");
      // A header that cannot be parsed leaves both counters as they were.
      if (plus == std::string_view::npos) return;
      const std::string_view after = rest.substr(plus + 2);
      const auto old_n = hunk_number(rest.substr(0, plus));
      const auto new_n = hunk_number(after.substr(0, after.find(" @@")));
      // For "@@ -10,2 +12,3 @@ fn x", the old part is "10,2" and the new part, cut at " @@", is
      // "12,3", so counting starts at 10 and 12. Both are set together or not at all.
      if (old_n && new_n) {
        old_line = *old_n;
        new_line = *new_n;
      }
    } else if (line.starts_with(' ')) {
      // A context line exists in both versions, so both counters advance. The caller asks for
      // `--unified=0`, but a diff with context is counted correctly as well.
      ++old_line;
      ++new_line;
    } else if (line.starts_with('+') && !line.starts_with("+++")) {
      // The "+++" file header, like "---" below, is kept from counting as a changed line.
      saw_change = true;
      if (!in_ranges(new_line, new_ranges)) all_in_tests = false;
      ++new_line;
    } else if (line.starts_with('-') && !line.starts_with("---")) {
      saw_change = true;
      if (!in_ranges(old_line, old_ranges)) all_in_tests = false;
      ++old_line;
    }
  });
  // A diff without changed lines, such as a pure mode change or a binary notice, is not test-only,
  // so the file stays measured.
  return saw_change && all_in_tests;
}

std::vector<TestRange> cfg_test_ranges(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  std::vector<TestRange> ranges;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t attribute = at;
    at = attribute + 1;  // where the examination goes on when this attribute yields nothing
    if (!base::unicode::trim_start_view(lines[attribute]).starts_with("#[cfg(test)]")) continue;
    std::size_t first = attribute + 1;
    while (first < lines.size()) {
      const std::string_view t = base::unicode::trim_start_view(lines[first]);
      // Blank lines, further attributes and line comments may stand between the attribute and its
      // item. They are stepped over so that their characters do not take part in the search for
      // the item's end.
      const bool skip = t.empty() || (t.size() >= 2 && (t.starts_with("#[") || t.starts_with("//")));
      if (!skip) break;
      ++first;
    }
    std::int64_t depth = 0;
    bool opened = false;
    // String and comment state lives outside the line loop because both can run over several
    // lines; braces and semicolons inside them must not count.
    bool in_string = false;
    bool in_comment = false;
    std::optional<std::size_t> end;
    bool abandoned = false;
    for (std::size_t ln = first; ln < lines.size() && !end && !abandoned; ++ln) {
      const std::string_view b = lines[ln];
      std::size_t i = 0;
      while (i < b.size()) {
        const char c = b[i];
        // The lookahead stops at the end of the line, where `next` is NUL and matches none of the
        // pairs tested below.
        const char next = i + 1 < b.size() ? b[i + 1] : '\0';
        if (in_comment) {
          if (c == '*' && next == '/') {
            in_comment = false;
            i += 2;
          } else {
            ++i;
          }
        } else if (in_string) {
          if (c == '"') in_string = false;
          // A backslash takes the following character with it, so an escaped quote does not close
          // the string. At the end of a line the index passes the size, which simply ends the
          // inner loop.
          i += c == '\\' ? 2 : 1;
        } else if (c == '"') {
          in_string = true;
          ++i;
        } else if (c == '\'') {
          // A character literal is skipped whole, so that '{' or '"' in quotes changes neither
          // depth nor string state. '\n' takes four bytes and 'x' three. A quote that fits neither
          // form, as in the lifetime 'a, is stepped over alone.
          if (next == '\\') {
            i += 4;
          } else if (i + 2 < b.size() && b[i + 2] == '\'') {
            i += 3;
          } else {
            ++i;
          }
        } else if (c == '/' && next == '*') {
          in_comment = true;
          i += 2;
        } else if (c == '/' && next == '/') {
          // Leaves only the scan of this line; the search goes on with the next one.
          break;
        } else if (c == '{') {
          ++depth;
          opened = true;
          ++i;
        } else if (c == '}') {
          --depth;
          // A closing brace with none open belongs to the enclosing block. This happens when the
          // attribute marks a struct field such as `x: u32,`: the next brace closes the struct. No
          // range is recorded, and the search resumes on the line after the attribute.
          if (depth < 0) {
            abandoned = true;
            break;
          }
          if (depth == 0 && opened) {
            end = ln;
            break;
          }
          // An item without a body, such as `mod tests;` or `use super::x;`, ends at its
          // semicolon. Once a brace has opened, semicolons belong to the body.
          ++i;
        } else if (c == ';' && depth == 0 && !opened) {
          end = ln;
          break;
        } else {
          ++i;
        }
      }
    }
    if (end) {
      // Turns 0-based indexes into 1-based lines: 0 and 4 become (1, 5). The range starts at the
      // attribute, so editing the attribute line itself counts as a test change.
      ranges.emplace_back(attribute + 1, *end + 1);
      // Resuming after the item keeps the ranges ascending and disjoint; a marked item nested
      // inside gets no range of its own.
      at = *end + 1;
    }
  }
  return ranges;
}

namespace {

// The effective base is worked out from HEAD even when the target is another tree or the working
// tree.
ScopeCheckResult check_to(const fs::path& root, std::string_view recorded_base, std::optional<std::string_view> target,
                          const ScopeLimits& limits) {
  const std::string base = effective_scope_base(root, recorded_base);
  return classify_measured_files(root, changed_source_files(root, base, target), limits);
}

}  // namespace

ScopeCheckResult check_scope_with(const fs::path& root, std::string_view recorded_base, const ScopeLimits& limits) {
  // Uncommitted edits are not seen here, since both ends of the diff are commits.
  return check_to(root, recorded_base, "HEAD", limits);
}

ScopeCheckResult check_scope_tree_with(const fs::path& root, std::string_view recorded_base, std::string_view tree,
                                       const ScopeLimits& limits) {
  return check_to(root, recorded_base, tree, limits);
}

ScopeCheckResult check_scope_working_tree_with(const fs::path& root, std::string_view recorded_base,
                                               const ScopeLimits& limits) {
  return check_to(root, recorded_base, std::nullopt, limits);
}

// ----- advisories of a change ---------------------------------------------------------

std::vector<std::string> public_symbol_set(const std::vector<tarnwick::functions::model::FunctionDef>& functions,
                                           const std::vector<tarnwick::types::model::TypeDef>& types,
                                           const std::vector<tarnwick::statics::model::StaticDef>& statics) {
  using tarnwick::visibility::Visibility;
  // The set provides the sorted order that `new_undocumented_public_symbols` needs for its binary
  // search. A name shared by a function and a type appears once.
  std::set<std::string> names;
  for (const auto& f : functions) {
    if (f.visibility == Visibility::Public) names.insert(f.name);
  }
  for (const auto& t : types) {
    if (t.visibility == Visibility::Public) names.insert(t.name);
  }
  for (const auto& s : statics) {
    if (s.visibility == Visibility::Public) names.insert(s.name);
  }
  return {names.begin(), names.end()};
}

std::vector<UndocumentedSymbol> new_undocumented_public_symbols(const fs::path& root, std::string_view base,
                                                                std::optional<std::string_view> target) {
  namespace fx = tarnwick::functions::extract;
  namespace tx = tarnwick::types::extract;
  namespace sx = tarnwick::statics::extract;
  std::vector<UndocumentedSymbol> findings;
  for (const auto& path : changed_source_files(root, base, target)) {
    const auto text = new_text(root, target, path);
    // A file deleted by the change has no new text and therefore no findings.
    if (!text) continue;
    const auto functions = fx::extract_functions(path, *text);
    const auto types = tx::extract_types(path, *text);
    const auto statics = sx::extract_statics(path, *text);
    const auto links = tarnwick::doc_linker::link_doc_to_symbols(path, *text, functions, types, statics);
    const auto undocumented_list = tarnwick::doc_linker::undocumented_public_symbols(functions, types, statics, links);
    const std::set<std::string> undocumented(undocumented_list.begin(), undocumented_list.end());
    if (undocumented.empty()) continue;
    // The base version is analysed only for a file that has undocumented public symbols.
    std::vector<std::string> old_public;
    // A file without a base version leaves `old_public` empty, so all its undocumented public
    // names count as new.
    if (const auto old_text = git_file_at(root, base, path)) {
      old_public = public_symbol_set(fx::extract_functions(path, *old_text), tx::extract_types(path, *old_text),
                                     sx::extract_statics(path, *old_text));
    }
    for (const auto& name : undocumented) {
      // Names are compared without their kind: a public function replaced by a public type of the
      // same name is not reported as new.
      if (!std::binary_search(old_public.begin(), old_public.end(), name)) findings.push_back({path, name});
    }
  }
  std::sort(findings.begin(), findings.end());
  return findings;
}

// Git exits 0 here when nothing differs once white space is ignored, which is also so for an
// unchanged path; callers should pass paths known to have changed. A failed probe gives false.
// `--no-ext-diff` keeps a configured external diff program from deciding the answer.
bool file_change_is_whitespace_only(const fs::path& root, std::string_view base, std::string_view target,
                                    std::string_view path) {
  std::vector<std::string> args = {"--literal-pathspecs", "diff", "--no-ext-diff", "-w", "--quiet"};
  add_revisions(args, base, target);
  args.emplace_back(path);
  return probe_succeeds(root, args);
}

std::vector<std::string> whitespace_only_paths_outside_files_at(const fs::path& root, std::string_view base,
                                                                std::string_view target,
                                                                const std::vector<std::string>& declared_files) {
  // The views borrow the caller's strings, which must stay in place during the call.
  const std::set<std::string_view> declared(declared_files.begin(), declared_files.end());
  auto listed = changed_paths(root, base, target);
  if (!listed) return {};
  std::set<std::string> kept;
  for (auto& path : *listed) {
    // Only the source test applies here, not `is_measured_path`, so test files are included.
    // Checking the name first avoids starting a git process for paths that cannot qualify.
    if (!lang::is_source_file(path) || declared.contains(path)) continue;
    if (file_change_is_whitespace_only(root, base, target, path)) kept.insert(std::move(path));
  }
  return {kept.begin(), kept.end()};
}

std::vector<std::string> stale_chapter_subsystems_at(const fs::path& root, std::string_view base,
                                                     std::optional<std::string_view> target) {
  const fs::path chapters = root / "docs" / "architecture";
  std::error_code ec;
  // Projects without a chapter directory leave here before any git process is started.
  if (!fs::is_directory(chapters, ec)) return {};
  const auto measured_list = changed_source_files(root, base, target);
  if (measured_list.empty()) return {};
  // These views point into `measured_list`, which must not change while the set is in use.
  const std::set<std::string_view> measured(measured_list.begin(), measured_list.end());
  const auto tracked_bytes = probe_bytes(root, {"ls-files", "-z"});
  if (!tracked_bytes) return {};
  std::vector<std::string> tracked;
  append_nul_separated(tracked, *tracked_bytes);
  const auto declared = morvex::config::morvex_toml::load_subsystem_overrides(root, tracked);
  if (!declared) return {};
  std::vector<std::string> stale;
  for (const auto& subsystem : *declared) {
    const bool touched = std::any_of(subsystem.files.begin(), subsystem.files.end(),
                                     [&](const std::string& file) { return measured.contains(file); });
    // The page is looked up on disk only for a touched subsystem. A touched one without a page is
    // left out, as there is no chapter to go stale.
    if (touched && fs::is_regular_file(chapters / (subsystem.name + ".md"), ec)) stale.push_back(subsystem.name);
  }
  std::sort(stale.begin(), stale.end());
  return stale;
}

// ----- classification --------------------------------------------------------------

ScopeVerdict scope_verdict(std::uint64_t subsystem_count, std::uint64_t file_count, const ScopeLimits& limits) {
  // Either count alone is enough. With warnings at 2 subsystems or 10 files and blocks at 4 or 30,
  // one subsystem with 30 files blocks, while two subsystems with 3 files warn. A threshold of
  // zero is reached even by an empty change, so default-constructed limits always block.
  if (subsystem_count >= limits.block_subsystems || file_count >= limits.block_files) return ScopeVerdict::Block;
  if (subsystem_count >= limits.warn_subsystems || file_count >= limits.warn_files) return ScopeVerdict::Warn;
  return ScopeVerdict::Pass;
}

ScopeCheckResult classify_measured_files(const fs::path& root, std::vector<std::string> files,
                                         const ScopeLimits& limits) {
  ScopeCheckResult result;
  std::set<std::string> names;
  // An empty change needs no code map, so none is loaded, and its subsystem count is zero.
  if (!files.empty()) {
    const auto map = morvex::commands::region_cmd::load_subsystem_map(root);
    for (const auto& file : files) {
      auto name = morvex::commands::region_cmd::subsystem_name_in(map, file);
      // A file the map does not name still counts towards the spread under a name made from its
      // directories. If that name equals a mapped one, the two count as one subsystem.
      names.insert(name ? std::move(*name) : path_prefix_subsystem(file));
    }
  }
  // The size must be taken before `files` is moved into the result below.
  result.file_count = files.size();
  result.subsystem_count = names.size();
  result.verdict = scope_verdict(result.subsystem_count, result.file_count, limits);
  result.files = std::move(files);
  result.subsystems.assign(names.begin(), names.end());
  return result;
}

std::string path_prefix_subsystem(std::string_view path) {
  // Compared with the first path component only, so a directory called "lib" further down is kept
  // as part of the name.
  static constexpr std::array<std::string_view, 8> kContainers = {"src",    "lib",      "app",      "pkg",
                                                                   "crates", "source", "internal", "packages"};
  std::vector<std::string_view> parts;
  std::string slashed(path);
  // Backslashes become slashes so that both separator styles give the same name. The parts below
  // are views into this copy, which must stay unchanged from here on.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string_view rest(slashed);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    // Empty components are dropped: "a//b.c" splits like "a/b.c".
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.size() < 2) return "root";
  std::size_t first = 0;
  if (std::any_of(kContainers.begin(), kContainers.end(), [&](std::string_view c) { return ascii_iequals(parts[0], c); })) {
    first = 1;
    // Only the file name remains after the container, as in "src/main.cpp".
    if (parts.size() - first == 1) return "root";
  }
  // Leaves out the file name and a dropped container. "src/model/git/store.cpp" has 4 - 1 - 1 = 2
  // directories and becomes "model-git"; "tools/run.py" has 2 - 1 - 0 = 1 and becomes "tools".
  // Deeper levels are ignored, so "src/a/b/c/d.cpp" is "a-b".
  const std::size_t directories = parts.size() - 1 - first;
  if (directories >= 2) return std::string(parts[first]) + "-" + std::string(parts[first + 1]);
  return std::string(parts[first]);
}

}  // namespace olvet::model::scope_check
