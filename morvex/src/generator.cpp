#include "morvex/src/generator.hpp"

#include <utility>

#include "tarnwick/src/doc_linker.hpp"

namespace morvex::generator {

CachedFileFacts extract_file_facts(std::string_view path, std::string source,
                                   const std::array<unsigned char, 32>& digest) {
  CachedFileFacts out;
  out.facts = tarnwick::facts::Facts::extract(path, source);
  out.linked_docs = out.facts.doc_comments;
  out.undocumented = tarnwick::doc_linker::undocumented_public_symbols(out.facts.functions, out.facts.types,
                                                                      out.facts.statics, out.linked_docs);
  out.has_file_doc = tarnwick::doc_linker::extract_file_doc_comment(path, source).has_value();
  out.digest = digest;
  out.source = std::move(source);
  return out;
}

}  // namespace morvex::generator
