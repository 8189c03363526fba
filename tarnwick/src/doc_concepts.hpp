#pragma once
// What prose documentation talks about: its Markdown sections with their words, the
// distinct words of the whole file and the identifier words found in it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::doc_concepts {

struct DocSection {
  std::string heading;             // markers removed
  std::vector<std::string> terms;  // lower-cased tokens of the heading and its lines, ascending
  std::uint64_t level = 0;         // 1 to 6

  friend bool operator==(const DocSection&, const DocSection&) = default;
};

struct DocConceptFacts {
  std::string path;  // ill-formed UTF-8 replaced by U+FFFD
  std::vector<DocSection> sections;
  std::vector<std::string> terms;             // every distinct lower-cased token, ascending
  std::vector<std::string> identifier_words;  // the tokens' identifier words, ascending

  friend bool operator==(const DocConceptFacts&, const DocConceptFacts&) = default;
};

// A section while its lines are read.
struct OpenSection {
  std::uint64_t level = 0;
  std::string heading;
  std::set<std::string> terms;
};

// True for the extensions md, mkd, rst, txt, mdown and markdown (case-sensitive).
bool is_doc_file(std::string_view path);

DocConceptFacts extract_doc_concepts(std::string_view path, std::string_view text);

// Runs of letters, digits and "_" of at least two bytes holding a letter, in text order.
std::vector<std::string> raw_tokens(std::string_view text);

// Moves the buffer into the list when it is a token; the buffer is empty afterwards.
void push_token(std::vector<std::string>& tokens, std::string& buffer);

// Adds the lower-cased tokens of the text.
void collect_terms(std::string_view text, std::set<std::string>& terms);

// Closes the open section, if any, into the list.
void flush_section(std::vector<DocSection>& sections, std::optional<OpenSection>& open);

}  // namespace tarnwick::doc_concepts
