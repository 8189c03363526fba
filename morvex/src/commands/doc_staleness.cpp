/*
 * Decides whether a doc comment has fallen behind its symbol by comparing the commits that last
 * touched each one's lines. A load checks the path, reads the text, runs blame and log, and turns
 * them into linked docs, a commit per line and a rank per commit. Assessing a symbol then finds
 * its one matching doc, bounds that doc's lines by language, gathers the commits of both line sets
 * and compares their newest ranks. A step that cannot be settled ends in an error or an
 * unavailable verdict with its reason, not in a guess.
 */
#include "morvex/src/commands/doc_staleness.hpp"

#include <algorithm>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/index/git.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace morvex::commands::doc_staleness {

namespace {

using tarnwick::doc_linker::DocSymbolKind;

bool is_hex_id(std::string_view token) {
  return token.size() == 40 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool is_decimal(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed_line(const Lines& lines, std::size_t line) { return base::unicode::trim_view(lines[line - 1]); }

DocFreshness unavailable(std::string reason) { return {DocFreshness::Unavailable{std::move(reason)}}; }

// The standard output of one git run, or the error text of the run.
base::Result<std::string> git_output(const std::filesystem::path& root, std::vector<std::string> args,
                                     std::chrono::milliseconds limit, std::string_view cannot_start,
                                     std::string_view failed) {
  // Three outcomes are told apart: a run that could not start reports its own message after
  // `cannot_start`, an unsuccessful or timed-out run gives only the `failed` text, and a
  // successful one hands over its output.
  base::process::Outcome run = index::git::run(root, args, limit);
  if (auto* start = std::get_if<base::process::Failed>(&run)) {
    return base::error(std::string(cannot_start) + start->message);
  }
  auto* done = std::get_if<base::process::Finished>(&run);
  // A run past its limit counts as unsuccessful.
  if (done == nullptr || !done->success()) return base::error(std::string(failed));
  return std::move(done->out);
}

}  // namespace

// Relies on the line-porcelain form, which repeats a full header for every source line; that is
// what makes element i belong to line i + 1. Metadata lines such as "author ..." fail the id test
// and add nothing.
std::vector<std::string> blame_line_commits(std::string_view blame) {
  std::vector<std::string> out;
  while (!blame.empty()) {
    const std::size_t lf = blame.find('\n');
    std::string_view line = blame.substr(0, lf);
    blame.remove_prefix(lf == std::string_view::npos ? blame.size() : lf + 1);
    // Content lines follow a tab; a header starts at the line's first byte.
    if (line.empty() || line.front() == '\t') continue;
    const std::vector<std::string_view> tokens = base::unicode::split_white_space(line);
    // The tokens are views into `line`, so comparing data pointers shows whether the first token
    // sits at the very first byte; an indented line is rejected. The size test comes first because
    // it guarantees that three tokens exist.
    if (tokens.size() < 3 || tokens[0].data() != line.data()) continue;
    if (is_hex_id(tokens[0]) && is_decimal(tokens[1]) && is_decimal(tokens[2])) out.emplace_back(tokens[0]);
  }
  return out;
}

// Every match is returned, not just the first, so that assess can tell an ambiguous doc from a
// unique one. The pointers borrow from `linked`.
std::vector<const tarnwick::doc_comment::LinkedDocComment*> linked_docs_for(
    const std::vector<tarnwick::doc_comment::LinkedDocComment>& linked, DocSymbolKind kind,
    const index::SymbolEntry& symbol) {
  std::vector<const tarnwick::doc_comment::LinkedDocComment*> out;
  if (!symbol.doc_comment) return out;
  for (const auto& doc : linked) {
    if (doc.symbol_kind == kind && doc.symbol_name && *doc.symbol_name == symbol.name &&
        doc.text == *symbol.doc_comment) {
      out.push_back(&doc);
    }
  }
  return out;
}

std::optional<DocSymbolKind> doc_kind_of(index::SymbolKind kind) {
  using index::SymbolKind;
  switch (kind) {
    case SymbolKind::Function:
      return DocSymbolKind::Function;
    case SymbolKind::Type:
    case SymbolKind::Trait:
    case SymbolKind::Interface:
      return DocSymbolKind::Type;
    case SymbolKind::Static:
    case SymbolKind::Constant:
      return DocSymbolKind::Static;
    case SymbolKind::Module:
    case SymbolKind::Macro:
      break;
  }
  return std::nullopt;
}

// ----- documentation spans ----------------------------------------------------------

std::optional<std::size_t> line_block_end(const Lines& lines, std::size_t start,
                                          const std::function<bool(std::string_view)>& is_doc) {
  if (start == 0 || start > lines.size() || !is_doc(trimmed_line(lines, start))) return std::nullopt;
  std::size_t end = start;
  while (end < lines.size() && is_doc(trimmed_line(lines, end + 1))) ++end;
  return end;
}

std::optional<std::size_t> attached_doc_end(const Lines& lines, std::size_t start, std::string_view marker) {
  return line_block_end(lines, start, [marker](std::string_view line) { return line.starts_with(marker); });
}

bool is_rust_doc_line(std::string_view trimmed) {
  return (trimmed.starts_with("///") && !trimmed.starts_with("////")) || trimmed.starts_with("//!") ||
         trimmed.starts_with("#[doc = \"") || trimmed.starts_with("#![doc = \"");
}

std::optional<std::size_t> block_comment_end(const Lines& lines, std::size_t start, std::string_view first) {
  if (start == 0 || !(first.starts_with("/**") || first.starts_with("/*!"))) return std::nullopt;
  for (std::size_t line = start; line <= lines.size(); ++line) {
    if (lines[line - 1].find("*/") != std::string_view::npos) return line;
  }
  return std::nullopt;
}

std::optional<std::size_t> python_docstring_end(const Lines& lines, std::size_t start, std::string_view first) {
  std::string_view rest = first;
  // The two-letter prefixes are tested first: "rb" also begins with "r", and dropping only that
  // letter would leave a "b" in front of the quotes.
  if (rest.starts_with("rb") || rest.starts_with("br")) {
    rest.remove_prefix(2);
  } else if (rest.starts_with('r') || rest.starts_with('b') || rest.starts_with('f')) {
    rest.remove_prefix(1);
  }
  std::string_view delimiter;
  if (rest.starts_with("\"\"\"")) {
    delimiter = "\"\"\"";
  } else if (rest.starts_with("'''")) {
    delimiter = "'''";
  } else {
    return std::nullopt;
  }
  // Skipping the three opening quotes keeps the delimiter from matching itself. A line holding
  // only the opening quotes leaves an empty rest, and the search moves on to the next line.
  if (rest.substr(3).find(delimiter) != std::string_view::npos) return start;
  for (std::size_t line = start + 1; line <= lines.size(); ++line) {
    const std::string_view text = trimmed_line(lines, line);
    if (text.size() >= 3 && text.ends_with(delimiter)) return line;
  }
  return std::nullopt;
}

std::optional<std::size_t> documentation_span_end(std::string_view extension, const Lines& lines, std::size_t start) {
  if (start == 0 || start > lines.size()) return std::nullopt;
  const std::string_view first = trimmed_line(lines, start);
  const auto is = [extension](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), extension) != names.end();
  };
  if (extension == "rs") return line_block_end(lines, start, is_rust_doc_line);
  if (extension == "go") return attached_doc_end(lines, start, "//");
  if (extension == "swift") return attached_doc_end(lines, start, "///");
  if (is({"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"})) {
    // C and C++ accept two forms: a run of "///" lines, or otherwise a single block comment. The
    // opening line alone decides which.
    return first.starts_with("///") ? attached_doc_end(lines, start, "///") : block_comment_end(lines, start, first);
  }
  if (is({"js", "ts", "jsx", "mjs", "tsx"})) return block_comment_end(lines, start, first);
  if (extension == "py") return python_docstring_end(lines, start, first);
  return std::nullopt;
}

// ----- history and verdict ----------------------------------------------------------

std::optional<std::size_t> newest_rank(const CommitSet& commits, const CommitRanks& ranks) {
  std::optional<std::size_t> out;
  for (const std::string_view commit : commits) {
    const auto rank = ranks.find(commit);
    if (rank != ranks.end() && (!out || rank->second < *out)) out = rank->second;
  }
  return out;
}

bool in_work_tree(const std::filesystem::path& root, std::chrono::milliseconds git_limit) {
  const base::process::Outcome run = index::git::run(root, {"rev-parse", "--is-inside-work-tree"}, git_limit);
  // A git that ran past its limit here would do so again for every file, two runs each.
  if (std::holds_alternative<base::process::TimedOut>(run)) return false;
  const auto* done = std::get_if<base::process::Finished>(&run);
  // Timeouts have already returned, so a null `done` means here that git could not start. The
  // output is tested as well as the exit status because git exits successfully but prints "false"
  // inside a .git directory.
  return done == nullptr || (done->success() && done->out.starts_with("true"));
}

base::Result<FileDocHistory> FileDocHistory::load(const std::filesystem::path& root, std::string_view relative,
                                                  std::chrono::milliseconds git_limit) {
  // The path, the file and its encoding are checked before git runs, so a bad entry costs no
  // process. The path test must come before the read, or a path leading out of the root would be
  // opened.
  if (!index::freshness::names_a_file_inside(relative)) {
    return base::error("source unavailable: path leaves the project root");
  }
  std::filesystem::path path = root / std::string(relative);
  base::Result<std::string> source = base::atomic_file::read_regular_file(path);
  if (!source) return base::error("source unavailable: " + source.message());
  if (!base::unicode::is_valid_utf8(*source)) return base::error("source unavailable: not valid UTF-8");
  // Without a revision, blame describes the working copy, the same text that was just read, so its
  // line numbers fit `lines`. The "--" keeps a file name from being taken for an option or a
  // revision.
  const base::Result<std::string> blame =
      git_output(root, {"blame", "--line-porcelain", "--", std::string(relative)}, git_limit,
                 "git blame unavailable: ", "git blame failed for indexed source");
  if (!blame) return blame.error();
  // The %H format prints full ids one per line, newest first, in the form blame uses, so they can
  // be compared as text.
  const base::Result<std::string> log =
      git_output(root, {"log", "--format=%H", "HEAD", "--", std::string(relative)}, git_limit,
                 "git history unavailable: ", "git history failed for indexed source");
  if (!log) return log.error();
  return from_texts(std::move(path), std::move(*source), *blame, *log);
}

FileDocHistory FileDocHistory::from_texts(std::filesystem::path path, std::string source, std::string_view blame,
                                          std::string_view log) {
  FileDocHistory h;
  h.path = std::move(path);
  // The text goes to its final shared place before it is split, because `lines` holds views into
  // it. Splitting the parameter and moving it afterwards could leave those views dangling.
  h.source = std::make_shared<const std::string>(std::move(source));
  h.lines = tarnwick::lines::split_lines(*h.source);
  // The three extractors share one parse of the text.
  const std::string joined = h.path.string();
  const auto functions = tarnwick::functions::extract::extract_functions(joined, *h.source);
  const auto types = tarnwick::types::extract::extract_types(joined, *h.source);
  const auto statics = tarnwick::statics::extract::extract_statics(joined, *h.source);
  h.docs = tarnwick::doc_linker::link_doc_to_symbols(joined, *h.source, functions, types, statics);
  h.line_commits = blame_line_commits(base::unicode::to_valid_utf8(blame));
  const std::string log_text = base::unicode::to_valid_utf8(log);
  const Lines commits = tarnwick::lines::split_lines(log_text);
  h.commit_ranks.reserve(commits.size());
  // The position in the log becomes the rank: "c3", "c2", "c1" get 0, 1 and 2. The map keeps its
  // own copies of the ids, since `commits` only views the local `log_text`.
  for (std::size_t rank = 0; rank < commits.size(); ++rank) h.commit_ranks.emplace(commits[rank], rank);
  return h;
}

// Each early return names the first step that failed, in the order kind, matching doc, span, doc
// history, symbol history. The verdict rests on the indexed line range, so the index must describe
// the same text as this history.
DocFreshness FileDocHistory::assess(const index::SymbolEntry& symbol) const {
  const std::optional<DocSymbolKind> kind = doc_kind_of(symbol.kind);
  if (!kind) return unavailable("symbol form has no doc attachment contract");
  const auto candidates = linked_docs_for(docs, *kind, symbol);
  if (candidates.empty()) return unavailable("extraction could not reproduce the indexed doc attachment");
  if (candidates.size() > 1) return unavailable("multiple extracted docs ambiguously match this symbol");
  const std::uint64_t start = candidates.front()->line;
  const std::string extension = tarnwick::semantic_language::extension_of(path.native());
  const std::optional<std::size_t> end = documentation_span_end(extension, lines, static_cast<std::size_t>(start));
  if (!end) return unavailable("attached documentation form has no proven exact span");

  // Lines past the blame output are skipped.
  const std::size_t blamed = line_commits.size();
  CommitSet doc_commits;
  for (std::size_t line = start; line <= *end && line <= blamed; ++line) doc_commits.insert(line_commits[line - 1]);
  CommitSet symbol_commits;
  const std::size_t last = std::min<std::size_t>(symbol.end_line, blamed);
  // The range is clamped to 1 at the bottom and to the blamed lines at the top, so `line - 1`
  // stays a valid index even when start_line is 0.
  for (std::size_t line = std::max<std::size_t>(symbol.start_line, 1); line <= last; ++line) {
    if (line >= start && line <= *end) continue;
    symbol_commits.insert(line_commits[line - 1]);
  }
  const std::optional<std::size_t> doc_rank = newest_rank(doc_commits, commit_ranks);
  if (!doc_rank) return unavailable("documentation history is unavailable");
  const std::optional<std::size_t> symbol_rank = newest_rank(symbol_commits, commit_ranks);
  if (!symbol_rank) return unavailable("symbol source history is unavailable");
  // A smaller rank is newer: symbol 1 against doc 4 is stale, symbol 4 against doc 1 is fresh.
  // Equal ranks, where one commit touched both, are fresh too.
  if (*symbol_rank < *doc_rank) return {DocFreshness::Stale{}};
  return {DocFreshness::Fresh{}};
}

}  // namespace morvex::commands::doc_staleness
