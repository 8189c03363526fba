#include "morvex/src/commands/diff_impact_cmd.hpp"

#include "tarnwick/src/lines.hpp"

namespace morvex::commands::diff_impact_cmd {

std::vector<std::string> changed_files(std::string_view git_output) {
  std::vector<std::string> out;
  for (std::string_view line : tarnwick::lines::split_lines(git_output)) out.emplace_back(line);
  return out;
}

std::unordered_set<std::string> interface_symbol_set(const std::vector<index::SubsystemIndex>& subsystems) {
  std::unordered_set<std::string> out;
  for (const index::SubsystemIndex& s : subsystems) out.insert(s.interface_symbols.begin(), s.interface_symbols.end());
  return out;
}

std::vector<std::string> interface_changes(const index::FileEntry& file,
                                           const std::unordered_set<std::string>& interface_symbols) {
  std::vector<std::string> out;
  for (const std::string& e : file.exports) {
    if (interface_symbols.contains(e)) out.push_back(e);
  }
  return out;
}

std::vector<const index::SymbolEntry*> file_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                    std::string_view path) {
  std::vector<const index::SymbolEntry*> out;
  for (const index::SymbolEntry& s : symbols) {
    if (s.file == path) out.push_back(&s);
  }
  return out;
}

}  // namespace morvex::commands::diff_impact_cmd
