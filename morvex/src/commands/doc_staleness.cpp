#include "morvex/src/commands/doc_staleness.hpp"

#include <algorithm>

#include "base/src/unicode.hpp"

namespace morvex::commands::doc_staleness {

namespace {

bool is_hex_id(std::string_view token) {
  return token.size() == 40 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool is_decimal(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> blame_line_commits(std::string_view blame) {
  std::vector<std::string> out;
  while (!blame.empty()) {
    const std::size_t lf = blame.find('\n');
    std::string_view line = blame.substr(0, lf);
    blame.remove_prefix(lf == std::string_view::npos ? blame.size() : lf + 1);
    // Content lines follow a tab; a header starts at the line's first byte.
    if (line.empty() || line.front() == '\t') continue;
    const std::vector<std::string_view> tokens = base::unicode::split_white_space(line);
    if (tokens.size() < 3 || tokens[0].data() != line.data()) continue;
    if (is_hex_id(tokens[0]) && is_decimal(tokens[1]) && is_decimal(tokens[2])) out.emplace_back(tokens[0]);
  }
  return out;
}

std::vector<const tarnwick::doc_comment::LinkedDocComment*> linked_docs_for(
    const std::vector<tarnwick::doc_comment::LinkedDocComment>& linked, tarnwick::doc_linker::DocSymbolKind kind,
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

}  // namespace morvex::commands::doc_staleness
