/*
 * Attaches documentation comments to the functions, types and statics they describe, and derives
 * from those links which public symbols lack documentation. Symbols of the three sorts are merged
 * into one list ordered by start line; each comment block is then matched by line distance, and is
 * linked, kept without a symbol, or dropped. Python blocks are matched with a symbol that starts
 * above them, other blocks with one that starts at or below their last line. The file's own
 * comment is found separately, straight from the blocks.
 */
#include "tarnwick/src/doc_linker.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::doc_linker {

namespace {

using doc_comment::LinkedDocComment;

std::uint64_t link_gap(std::string_view ext) {
  for (std::string_view c : {"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"}) {
    if (ext == c) return 4;
  }
  return 5;
}

std::vector<doc_comment::DocAnnotation> annotations_of(std::string_view text) {
  std::vector<doc_comment::DocAnnotation> out;
  for (std::string_view line : lines::split_lines(text)) {
    if (auto a = doc_comment::parse_annotation_line(line)) out.push_back(std::move(*a));
  }
  return out;
}

// Index of the first symbol starting at or after `line`.
std::size_t first_from(const std::vector<Symbol>& sorted, std::uint64_t line) {
  // The binary search needs the list ordered by start line; the result is the list's size when no
  // symbol starts that late.
  return static_cast<std::size_t>(
      std::lower_bound(sorted.begin(), sorted.end(), line,
                       [](const Symbol& s, std::uint64_t l) { return s.start_line < l; }) -
      sorted.begin());
}

// Whether a line between a comment and a declaration keeps them together: blank, a
// comment, an attribute or decorator, a template header or a preprocessor line. Any
// other code between them (a member, the end of a body) means the comment is not the
// declaration's.
bool joins_comment_and_declaration(std::string_view raw) {
  std::string_view t = raw;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  if (t.empty()) return true;
  for (std::string_view lead : {"//", "/*", "*", "#", "@", "[[", "template"}) {
    if (t.starts_with(lead)) return true;
  }
  return false;
}

// The symbol a block documents; null for an unattached block; `dropped` when the block
// lies near a declaration but documents none.
const Symbol* documented(const DocBlock& block, const std::vector<Symbol>& sorted, std::uint64_t gap, bool python,
                         const std::vector<std::string_view>& lines, bool& dropped) {
  dropped = false;
  // An inner block is kept without a symbol, however close a declaration is.
  if (block.is_inner) return nullptr;
  const std::size_t next = first_from(sorted, block.end_line);
  if (block.adjacent_only) {
    const std::size_t after = first_from(sorted, block.end_line + 1);
    // Here the declaration must start on the very next line, otherwise the block is dropped rather
    // than kept unattached.
    if (after < sorted.size() && sorted[after].start_line == block.end_line + 1) return &sorted[after];
    dropped = true;
    return nullptr;
  }
  bool near_next = next < sorted.size() && sorted[next].start_line <= block.end_line + gap;
  // Without source lines the check is left out and distance alone decides.
  if (near_next && !python && !lines.empty()) {
    for (std::uint64_t n = block.end_line + 1; n < sorted[next].start_line && n <= lines.size(); ++n) {
      if (!joins_comment_and_declaration(lines[n - 1])) {
        near_next = false;
        break;
      }
    }
  }
  // True for a block inside the preceding symbol's body as well as for one shortly after its end.
  const bool near_prev = next > 0 && block.start_line <= sorted[next - 1].end_line + gap;
  if (!near_next && !near_prev) return nullptr;
  if (python) {
    const std::size_t after = first_from(sorted, block.start_line);
    if (after == 0 || block.start_line > sorted[after - 1].end_line + gap) {
      dropped = true;
      return nullptr;
    }
    return &sorted[after - 1];
  }
  if (near_next) return &sorted[next];
  // The block is near the preceding symbol but has no declaration of its own below, as with a
  // comment in the middle of a body.
  dropped = true;
  return nullptr;
}

}  // namespace

std::vector<LinkedDocComment> link_blocks(std::string_view extension, std::vector<DocBlock> blocks,
                                          std::vector<Symbol> symbols, const std::vector<std::string_view>& lines) {
  // The sort is stable and the search returns the first match, so of several symbols starting on
  // one line the one the caller listed first gets the comment.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.start_line < b.start_line; });
  const std::uint64_t gap = link_gap(extension);
  const bool python = extension == "py";
  std::vector<LinkedDocComment> out;
  for (DocBlock& block : blocks) {
    bool dropped = false;
    // The pointer refers into `symbols`, which must not change until the name has been copied
    // below.
    const Symbol* symbol = documented(block, symbols, gap, python, lines, dropped);
    if (dropped) continue;
    LinkedDocComment linked;
    // The annotations are read before the next statement moves the text away.
    linked.annotations = annotations_of(block.text);
    linked.text = std::move(block.text);
    linked.line = block.start_line;
    if (symbol != nullptr) {
      linked.symbol_name = symbol->name;
      linked.symbol_kind = symbol->kind;
    }
    out.push_back(std::move(linked));
  }
  return out;
}

std::vector<LinkedDocComment> link_doc_lines_to_symbols(std::string_view extension,
                                                        const std::vector<std::string_view>& lines,
                                                        const std::vector<functions::model::FunctionDef>& functions,
                                                        const std::vector<types::model::TypeDef>& types,
                                                        const std::vector<statics::model::StaticDef>& statics) {
  std::vector<DocBlock> blocks = extract::doc_blocks(extension, lines);
  if (blocks.empty()) return {};
  std::vector<Symbol> symbols;
  symbols.reserve(functions.size() + types.size() + statics.size());
  // Functions go in ahead of types and statics, which makes them win when start lines are equal.
  for (const auto& f : functions) symbols.push_back(Symbol{f.name, f.start_line, f.end_line, DocSymbolKind::Function});
  for (const auto& t : types) {
    symbols.push_back(Symbol{t.name, t.span.start_line, t.span.end_line, DocSymbolKind::Type});
  }
  for (const auto& s : statics) {
    symbols.push_back(Symbol{s.name, s.span.start_line, s.span.end_line, DocSymbolKind::Static});
  }
  return link_blocks(extension, std::move(blocks), std::move(symbols), lines);
}

std::vector<LinkedDocComment> link_doc_to_symbols(std::string_view path, std::string_view text,
                                                  const std::vector<functions::model::FunctionDef>& functions,
                                                  const std::vector<types::model::TypeDef>& types,
                                                  const std::vector<statics::model::StaticDef>& statics) {
  // The lines are views into `text`, while the links returned own their strings and may outlive
  // it.
  return link_doc_lines_to_symbols(semantic_language::extension_of(path), lines::split_lines(text), functions, types,
                                   statics);
}

std::vector<std::string> undocumented_public_symbols(const std::vector<functions::model::FunctionDef>& functions,
                                                     const std::vector<types::model::TypeDef>& types,
                                                     const std::vector<statics::model::StaticDef>& statics,
                                                     const std::vector<LinkedDocComment>& links) {
  using visibility::Visibility;
  // Matching is by name alone: one documented `open` covers every function, type and static called
  // `open`. Within this function the set hides the helper of the same name.
  std::set<std::string, std::less<>> documented;
  for (const LinkedDocComment& link : links) {
    if (link.symbol_name) documented.insert(*link.symbol_name);
  }
  std::vector<std::string> out;
  for (const auto& f : functions) {
    // Functions marked `trait_impl` are not reported, even when public and without a comment.
    if (f.visibility == Visibility::Public && !f.metadata.contains("trait_impl") && !documented.contains(f.name)) {
      out.push_back(f.name);
    }
  }
  for (const auto& t : types) {
    if (t.visibility == Visibility::Public && !documented.contains(t.name)) out.push_back(t.name);
  }
  for (const auto& s : statics) {
    if (s.visibility == Visibility::Public && !documented.contains(s.name)) out.push_back(s.name);
  }
  return out;
}

std::optional<std::string> extract_file_doc_comment(std::string_view path, std::string_view text) {
  const std::string ext = semantic_language::extension_of(path);
  std::vector<DocBlock> blocks = extract::doc_blocks(ext, text);
  for (DocBlock& block : blocks) {
    // In Python the first block is taken whatever its sort; elsewhere the first inner block is,
    // and blocks belonging to declarations are passed over.
    if (ext == "py" || block.is_inner) return std::move(block.text);
  }
  return std::nullopt;
}

}  // namespace tarnwick::doc_linker
