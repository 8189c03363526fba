#include "morvex/src/commands/inspect_cmd.hpp"

namespace morvex::commands::inspect_cmd {

std::vector<std::string> undocumented_public_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                     std::string_view path) {
  std::vector<std::string> out;
  for (const index::SymbolEntry& s : symbols) {
    if (s.file == path && s.visibility == index::SymbolVisibility::Public && !s.doc_comment) out.push_back(s.name);
  }
  return out;
}

}  // namespace morvex::commands::inspect_cmd
