/*
 * Cuts the documentation comments out of a file's lines. doc_blocks picks a scanner by extension;
 * the scanner walks the trimmed lines once, gathers neighbouring comment lines in a Run and turns
 * it into a DocBlock when the run ends. Line numbers count from 1. A Run holds views into the
 * caller's text, while a DocBlock owns its joined string, so blocks can outlive the text they were
 * cut from. At the end of a file an open run of line comments still becomes a block.
 */
#include "tarnwick/src/doc_linker/extract.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"

namespace tarnwick::doc_linker::extract {

namespace {

namespace u = base::unicode;
using Lines = std::vector<std::string_view>;

bool one_of(std::string_view ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

bool is_c_family(std::string_view ext) { return one_of(ext, {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}); }

// The content lines of one block while it is read.
struct Run {
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool is_inner = false;
  std::vector<std::string_view> contents;
};

std::string joined(const std::vector<std::string_view>& contents) { return fmt::to_string(fmt::join(contents, "\n")); }

// Does nothing when no run is open, so scanners can call it on every line that ends a run and once
// more after the loop. The reset lets the next comment line start a fresh run. adjacent_only stays
// false here, which is why comment_blocks closes its plain runs with a lambda of its own.
void close_run(std::optional<Run>& run, std::vector<DocBlock>& out) {
  if (!run) return;
  out.push_back(DocBlock{joined(run->contents), run->start_line, run->end_line, run->is_inner});
  run.reset();
}

// `inner` counts only for the line that opens the run. Later lines move end_line and add their
// content, even when empty, so a bare "///" between two others stays as a blank line in the text.
void extend_run(std::optional<Run>& run, std::uint64_t line, std::string_view content, bool inner) {
  if (!run) run = Run{line, line, inner, {}};
  run->end_line = line;
  run->contents.push_back(content);
}

// "///" with no fourth "/".
bool is_triple_slash(std::string_view t) { return t.size() >= 3 && t.starts_with("///") && (t.size() == 3 || t[3] != '/'); }

struct RustDocLine {
  std::string_view content;
  bool inner = false;
};

std::optional<RustDocLine> rust_doc_line(std::string_view t) {
  if (t.size() < 3) return std::nullopt;
  if (t.starts_with("//!")) return RustDocLine{u::trim_view(t.substr(3)), true};
  if (is_triple_slash(t)) return RustDocLine{u::trim_view(t.substr(3)), false};
  // The opening marker takes 10 characters and the closing quote and bracket 2, hence the least
  // length of 12: in a shorter line both could share one quote and the subtraction would wrap
  // around. The content is neither trimmed nor unescaped.
  if (t.size() >= 12 && t.starts_with("#![doc = \"") && t.ends_with("\"]")) {
    return RustDocLine{t.substr(10, t.size() - 12), true};
  }
  // Here the opening marker has 9 characters: `#[doc = "Hi"]` is 13 long, so substr(9, 2) gives
  // Hi.
  if (t.size() >= 11 && t.starts_with("#[doc = \"") && t.ends_with("\"]")) {
    return RustDocLine{t.substr(9, t.size() - 11), false};
  }
  return std::nullopt;
}

std::vector<DocBlock> rust_blocks(const Lines& lines) {
  std::vector<DocBlock> out;
  std::optional<Run> run;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto doc = rust_doc_line(u::trim_view(lines[i]))) {
      extend_run(run, i + 1, doc->content, doc->inner);  // a run keeps its first line's kind
    } else {
      close_run(run, out);
    }
  }
  close_run(run, out);
  return out;
}

std::string_view strip_leading(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}

// "/**" and "/*!" blocks; with `triple_slash_runs` also the "///" runs between them (C, C++),
// and with `plain_runs` the runs of plain "//" lines (C and C++ headers).
std::vector<DocBlock> comment_blocks(const Lines& lines, bool triple_slash_runs, bool plain_runs = false) {
  // At most one of `block`, `run` and `plain` is open at a time: before one opens, the others are
  // closed.
  std::vector<DocBlock> out;
  std::optional<Run> block;
  std::optional<Run> run;
  std::optional<Run> plain;
  const auto close_plain = [&] {
    if (!plain) return;
    out.push_back(DocBlock{joined(plain->contents), plain->start_line, plain->end_line, false, true});
    plain.reset();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint64_t n = i + 1;
    const std::string_view t = u::trim_view(lines[i]);
    if (block) {
      if (t.size() >= 2 && t.ends_with("*/")) {
        std::string_view content = t;
        while (content.ends_with("*/")) content.remove_suffix(2);
        content = u::trim_view(strip_leading(content, '*'));
        if (!content.empty()) block->contents.push_back(content);
        block->end_line = n;
        close_run(block, out);
      } else {
        const std::string_view content = u::trim_view(strip_leading(t, '*'));
        if (!content.empty()) block->contents.push_back(content);
      }
      continue;
    }
    // A line of four or more slashes fits neither this test nor is_triple_slash, so it ends both
    // kinds of run.
    if (plain_runs && t.starts_with("//") && !is_triple_slash(t) && !t.starts_with("////")) {
      close_run(run, out);
      if (!plain) plain = Run{n, n, false, {}};
      plain->end_line = n;
      plain->contents.push_back(u::trim_view(t.substr(2)));
      continue;
    }
    // Has to come before the branches below: a plain run ends at the first line that is not part
    // of it, and its end_line tells which declaration counts as adjacent.
    close_plain();
    if (t.size() >= 3 && (t.starts_with("/**") || t.starts_with("/*!"))) {
      close_run(run, out);
      const std::string_view rest = u::trim_view(t.substr(3));
      if (rest.size() >= 2 && rest.ends_with("*/")) {
        out.push_back(DocBlock{std::string(u::trim_view(rest.substr(0, rest.size() - 2))), n, n, false});
      } else {
        block = Run{n, n, false, {}};
        if (!rest.empty()) block->contents.push_back(rest);
      }
      continue;
    }
    if (triple_slash_runs && is_triple_slash(t)) {
      extend_run(run, n, u::trim_view(t.substr(3)), false);
    } else {
      close_run(run, out);
    }
  }
  close_run(run, out);  // an unclosed block comment is dropped
  close_plain();
  std::stable_sort(out.begin(), out.end(),
                   [](const DocBlock& a, const DocBlock& b) { return a.start_line < b.start_line; });
  return out;
}

// The string prefix of a docstring line: "rb" or "br", else one of "r", "b", "f".
std::string_view without_string_prefix(std::string_view t) {
  // The two-letter prefixes go first, since taking only the "r" of "rb" would leave a "b" before
  // the quotes. Code such as "return x" loses a letter here too, without effect, as
  // python_docstrings then looks for three quotes.
  if (t.starts_with("rb") || t.starts_with("br")) return t.substr(2);
  if (t.starts_with('r') || t.starts_with('b') || t.starts_with('f')) return t.substr(1);
  return t;
}

}  // namespace

std::vector<DocBlock> line_blocks(const Lines& lines, std::string_view prefix) {
  std::vector<DocBlock> out;
  std::optional<Run> run;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = u::trim_view(lines[i]);
    if (t.starts_with(prefix)) {
      extend_run(run, i + 1, u::trim_view(t.substr(prefix.size())), false);
    } else {
      close_run(run, out);
    }
  }
  close_run(run, out);
  return out;
}

std::vector<DocBlock> line_blocks(std::string_view text, std::string_view prefix) {
  return line_blocks(lines::split_lines(text), prefix);
}

std::vector<DocBlock> python_docstrings(const Lines& lines) {
  std::vector<DocBlock> out;
  std::optional<Run> open;
  std::string_view delimiter;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint64_t n = i + 1;
    const std::string_view t = u::trim_view(lines[i]);
    if (open) {
      // `delimiter` holds the quotes that opened the string, so a line ending in the other kind of
      // triple quote does not close it.
      if (t.size() >= 3 && t.ends_with(delimiter)) {
        std::string_view last = t;
        while (last.ends_with(delimiter)) last.remove_suffix(delimiter.size());
        last = u::trim_view(last);
        if (!last.empty()) open->contents.push_back(last);
        open->end_line = n;
        close_run(open, out);
      } else {
        // Blank lines inside a docstring are kept, unlike in comment_blocks, but each line loses
        // its indentation.
        open->contents.push_back(t);
      }
      continue;
    }
    const std::string_view rest = without_string_prefix(t);
    if (rest.starts_with("\"\"\"")) {
      delimiter = "\"\"\"";
    } else if (rest.starts_with("'''")) {
      delimiter = "'''";
    } else {
      continue;
    }
    const std::string_view after = rest.substr(3);
    if (after.empty()) {
      open = Run{n, n, false, {}};
    } else if (after.size() >= 3 && after.ends_with(delimiter)) {
      // `"""Sum."""` leaves `Sum."""` in `after`, and cutting the last 3 characters gives "Sum.".
      // Six quotes in a row give a block with empty text.
      out.push_back(DocBlock{std::string(u::trim_view(after.substr(0, after.size() - 3))), n, n, false});
    } else {
      open = Run{n, n, false, {after}};
    }
  }
  return out;  // an unclosed docstring is dropped
}

std::vector<DocBlock> python_docstrings(std::string_view text) { return python_docstrings(lines::split_lines(text)); }

std::vector<DocBlock> doc_blocks(std::string_view extension, const Lines& lines) {
  if (extension == "rs") return rust_blocks(lines);
  if (extension == "py") return python_docstrings(lines);
  if (one_of(extension, {"ts", "js", "tsx", "jsx", "mjs"})) return comment_blocks(lines, false);
  if (is_c_family(extension)) return comment_blocks(lines, true, one_of(extension, {"h", "hh", "hpp", "hxx"}));
  if (extension == "go") return line_blocks(lines, "//");
  if (extension == "swift") return line_blocks(lines, "///");
  return {};
}

std::vector<DocBlock> doc_blocks(std::string_view extension, std::string_view text) {
  return doc_blocks(extension, lines::split_lines(text));
}

}  // namespace tarnwick::doc_linker::extract
