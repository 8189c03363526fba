#pragma once
// The per-file source facts that one generation run keeps for every mapped file: the
// text, the library's facts bundle and the doc comments linked to its symbols.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/doc_comment.hpp"
#include "tarnwick/src/facts.hpp"

namespace morvex::generator {

struct CachedFileFacts {
  std::string source;  // the file's whole text
  tarnwick::facts::Facts facts;
  std::vector<tarnwick::doc_comment::LinkedDocComment> linked_docs;
  std::vector<std::string> undocumented;  // public symbols without a linked doc comment
  std::array<unsigned char, 32> digest{};  // SHA-256 of `source`
  bool has_file_doc = false;

  friend bool operator==(const CachedFileFacts&, const CachedFileFacts&) = default;
};

// The facts of one file from its path (whose extension picks the language), its text
// and the text's digest.
CachedFileFacts extract_file_facts(std::string_view path, std::string source,
                                   const std::array<unsigned char, 32>& digest);

}  // namespace morvex::generator
