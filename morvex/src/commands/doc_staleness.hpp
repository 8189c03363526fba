#pragma once
// Whether a symbol's doc comment is still fresh: whether the newest commit that changed
// the symbol's own lines is no newer than the newest commit that changed the lines of
// its attached documentation. A file's history (its text, the doc comments the library
// attaches, the commit of every line from `git blame --line-porcelain` and the order of
// its commits from `git log`) is loaded once and serves every symbol of the file. What
// cannot be matched, bounded or dated exactly is unavailable, with its reason.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"
#include "tarnwick/src/doc_comment.hpp"

namespace morvex::commands::doc_staleness {

// The commit id of every line of the file, in line order: one per header line, which
// starts at the line's first byte with a 40-digit hexadecimal id and two decimal
// numbers. A line that begins with a tab is content, never a header.
std::vector<std::string> blame_line_commits(std::string_view blame);

// The linked docs of `kind` that name `symbol` and whose text equals its doc comment
// exactly, in their order; none when the symbol has no doc comment.
std::vector<const tarnwick::doc_comment::LinkedDocComment*> linked_docs_for(
    const std::vector<tarnwick::doc_comment::LinkedDocComment>& linked, tarnwick::doc_linker::DocSymbolKind kind,
    const index::SymbolEntry& symbol);

// The kind of doc attachment an index symbol kind has; none for modules and macros.
std::optional<tarnwick::doc_linker::DocSymbolKind> doc_kind_of(index::SymbolKind kind);

// ----- documentation spans ----------------------------------------------------------
// Over a file's lines (line n is element n - 1), each line tested with its surrounding
// white space removed; each returns the 1-based last line of the documentation that
// starts on line `start`, or none.

using Lines = std::vector<std::string_view>;

// The last line of the unbroken run of lines from `start` on that satisfy `is_doc`;
// none when line `start` is beyond the last line or does not satisfy it.
std::optional<std::size_t> line_block_end(const Lines& lines, std::size_t start,
                                          const std::function<bool(std::string_view)>& is_doc);

// line_block_end over the lines that begin with `marker` ("//" or "///").
std::optional<std::size_t> attached_doc_end(const Lines& lines, std::size_t start, std::string_view marker);

// "///" but not "////", "//!", or a doc attribute `#[doc = "` or `#![doc = "`.
bool is_rust_doc_line(std::string_view trimmed);

// The first line from `start` on that holds "*/", when the first line (trimmed) opens
// with "/**" or "/*!".
std::optional<std::size_t> block_comment_end(const Lines& lines, std::size_t start, std::string_view first);

// A docstring opened by `first` (trimmed line `start`): one prefix ("rb", "br", else "r",
// "b" or "f") dropped, then `"""` or `'''`; it ends on its own line when the delimiter
// comes again there, else on the first later line of 3 or more characters that ends with it.
std::optional<std::size_t> python_docstring_end(const Lines& lines, std::size_t start, std::string_view first);

// The last line of the documentation on line `start` by the file's extension (exact);
// none for line 0, a line beyond the file, an extension without a proven form, or a form
// that does not hold there.
std::optional<std::size_t> documentation_span_end(std::string_view extension, const Lines& lines, std::size_t start);

// ----- history and verdict ----------------------------------------------------------

// Looks text keys up by view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// 0 for the newest commit of the file's log.
using CommitRanks = std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>>;
using CommitSet = std::unordered_set<std::string_view>;

// The smallest rank the ranks give one of the commits, or none.
std::optional<std::size_t> newest_rank(const CommitSet& commits, const CommitRanks& ranks);

struct DocFreshness {
  struct Fresh {
    friend bool operator==(const Fresh&, const Fresh&) = default;
  };
  struct Stale {
    friend bool operator==(const Stale&, const Stale&) = default;
  };
  struct Unavailable {
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  std::variant<Fresh, Stale, Unavailable> value;
  friend bool operator==(const DocFreshness&, const DocFreshness&) = default;
};

// The limit of each of the two git runs of a load.
inline constexpr std::chrono::milliseconds kGitLimit = std::chrono::seconds(60);

// False when git ran and said that `root` lies in no git work tree, where every load
// would fail, or when it ran past `git_limit`: one run then stands for two per file.
// True otherwise, leaving git that cannot start for the loads to report.
bool in_work_tree(const std::filesystem::path& root, std::chrono::milliseconds git_limit = kGitLimit);

// Immutable once loaded; copies share the text.
struct FileDocHistory {
  std::filesystem::path path;  // the root joined with the index path
  std::shared_ptr<const std::string> source;
  Lines lines;  // views into *source
  std::vector<tarnwick::doc_comment::LinkedDocComment> docs;
  std::vector<std::string> line_commits;  // element i: the commit of line i + 1
  CommitRanks commit_ranks;

  // Reads `root`/`relative` (UTF-8 text, a path inside the root), runs `git blame` and
  // `git log` on it, each within `git_limit`, and links its docs. The error is the text
  // that every supported symbol of the file is unavailable with.
  static base::Result<FileDocHistory> load(const std::filesystem::path& root, std::string_view relative,
                                           std::chrono::milliseconds git_limit = kGitLimit);

  // The history from the texts a load reads and the two runs print (decoded lossily).
  static FileDocHistory from_texts(std::filesystem::path path, std::string source, std::string_view blame,
                                   std::string_view log);

  // The verdict on one index symbol of the file, from its name, kind, doc comment and lines.
  DocFreshness assess(const index::SymbolEntry& symbol) const;
};

}  // namespace morvex::commands::doc_staleness
