#pragma once
// The index records of a file as generation makes them, from its current text.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/generator.hpp"

namespace morvex_test {

inline std::vector<morvex::index::SymbolEntry> extracted_symbols(const std::filesystem::path& root,
                                                                 const std::string& rel) {
  const std::string absolute = (root / rel).string();
  std::ifstream in(root / rel, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  return morvex::commands::generate_cmd::extract_file_symbols(absolute, rel,
                                                              morvex::generator::extract_file_facts(absolute, text, {}));
}

}  // namespace morvex_test
