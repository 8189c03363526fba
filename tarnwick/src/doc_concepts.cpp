/*
 * Turns a prose document into sorted word lists, one for each headed section and two for the whole
 * file. Lines are read in order while one open section gathers lower-cased tokens; the next
 * heading, whatever its level, or the end of the text moves it into the result. A second pass over
 * the whole text then builds the file's terms and identifier words, so words before the first
 * heading appear there although they belong to no section.
 */
#include "tarnwick/src/doc_concepts.hpp"

#include <unordered_set>
#include <utility>

#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/swum/splitter.hpp"

namespace tarnwick::doc_concepts {

namespace {

namespace u = base::unicode;

bool is_token_char(char32_t c) {
  // ASCII first: its letters and digits are the alphabetic and numeric characters there.
  if (c < 0x80) return c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  return u::is_alphabetic(c) || u::is_numeric(c);
}

bool has_letter(std::string_view word) {
  std::size_t pos = 0;
  while (pos < word.size()) {
    if (u::is_alphabetic(u::decode_utf8(word, pos))) return true;
  }
  return false;
}

// The length is in bytes, so a single two-byte letter such as `é` passes while `x` does not; `42`
// and `__` fail for want of a letter.
bool qualifies(std::string_view word) { return word.size() >= 2 && has_letter(word); }

// The heading of a trimmed line: its level and text, when it is one.
std::optional<std::pair<std::uint64_t, std::string_view>> heading_of(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] == '#') ++n;
  // `#Title` and seven or more markers are not headings. For `## Title ##` the level is 2 and the
  // closing markers are cut off below, leaving `Title`.
  if (n < 1 || n > 6 || n >= t.size() || t[n] != ' ') return std::nullopt;
  std::string_view h = u::trim_view(t.substr(n));
  while (!h.empty() && h.back() == '#') h.remove_suffix(1);
  h = u::trim_view(h);
  if (h.empty()) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(n), h};
}

}  // namespace

bool is_doc_file(std::string_view path) {
  const std::string ext = semantic_language::extension_of(path);
  for (std::string_view e : {"md", "mkd", "rst", "txt", "mdown", "markdown"}) {
    if (ext == e) return true;
  }
  return false;
}

void push_token(std::vector<std::string>& tokens, std::string& buffer) {
  if (qualifies(buffer)) tokens.push_back(std::move(buffer));
  // A moved-from string has unspecified contents, so the clear is needed after a move as well as
  // after a rejected token.
  buffer.clear();
}

std::vector<std::string> raw_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string buffer;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    const char32_t c = byte < 0x80 ? (++pos, static_cast<char32_t>(byte)) : u::decode_utf8(text, pos);
    if (is_token_char(c)) {
      buffer.append(text.substr(at, pos - at));
    } else {
      push_token(tokens, buffer);
    }
  }
  // A token that runs up to the end of the text has no separator behind it to push it.
  push_token(tokens, buffer);
  return tokens;
}

void collect_terms(std::string_view text, std::set<std::string>& terms) {
  for (const std::string& token : raw_tokens(text)) terms.insert(u::to_lower(token));
}

void flush_section(std::vector<DocSection>& sections, std::optional<OpenSection>& open) {
  if (!open) return;
  // The ordered set hands over its terms already ascending and without duplicates.
  sections.push_back(DocSection{std::move(open->heading),
                                std::vector<std::string>(open->terms.begin(), open->terms.end()), open->level});
  open.reset();
}

DocConceptFacts extract_doc_concepts(std::string_view path, std::string_view text) {
  DocConceptFacts facts;
  facts.path = u::to_valid_utf8(path);

  std::optional<OpenSection> open;
  bool in_fence = false;
  for (std::string_view line : lines::split_lines(text)) {
    const std::string_view t = u::trim_view(line);
    if (t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"))) {
      in_fence = !in_fence;
      continue;
    }
    // Inside a fence a line such as `# install` is code, not a heading; its words still go to the
    // open section.
    if (!in_fence && t.starts_with('#')) {
      if (const auto heading = heading_of(t)) {
        flush_section(facts.sections, open);
        open = OpenSection{heading->first, std::string(heading->second), {}};
        collect_terms(heading->second, open->terms);
        continue;
      }
    }
    if (open) collect_terms(line, open->terms);
  }
  flush_section(facts.sections, open);

  std::set<std::string> terms;
  std::set<std::string> words;
  // Both are sets: each distinct token is lowered and split once.
  std::unordered_set<std::string> distinct;
  // The order of this set does not matter, because the two ordered sets restore it.
  for (std::string& token : raw_tokens(text)) distinct.insert(std::move(token));
  for (const std::string& token : distinct) {
    terms.insert(u::to_lower(token));
    for (std::string& word : swum::splitter::split_identifier(token)) {
      // Splitting can leave pieces that are too short or have no letter, so the token rule is
      // applied again.
      if (qualifies(word)) words.insert(std::move(word));
    }
  }
  facts.terms.assign(terms.begin(), terms.end());
  facts.identifier_words.assign(words.begin(), words.end());
  return facts;
}

}  // namespace tarnwick::doc_concepts
