#pragma once
// The WordPiece tokenizer of a BERT model, read from its "tokenizer.json": special
// tokens split out of the raw text, the BERT normaliser, the BERT pre-tokeniser,
// greedy longest-match WordPiece, then the special tokens of the post-processor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::issue_search::embed_tokenizer {

struct AddedToken {
  std::string content;
  std::uint32_t id = 0;
  bool lstrip = false;  // also takes the white space before it
  bool rstrip = false;  // also takes the white space after it
};

struct Tokenizer {
  // Normaliser.
  bool normalize = false;  // false: no normaliser in the file
  bool clean_text = true;
  bool handle_chinese_chars = true;
  bool strip_accents = true;
  bool lowercase = true;
  // WordPiece model.
  std::unordered_map<std::string, std::uint32_t> vocab;
  std::uint32_t unk_id = 0;
  std::string continuing_subword_prefix = "##";
  std::size_t max_input_chars_per_word = 100;
  std::vector<AddedToken> added_tokens;
  // Post-processor: the ids before and after the text's own tokens.
  std::vector<std::uint32_t> prefix_ids;
  std::vector<std::uint32_t> suffix_ids;

  // The largest id the tokenizer can produce.
  std::uint32_t max_id() const;
};

// Reads a tokenizer definition; the error says which part of it is wrong.
base::Result<Tokenizer> parse_tokenizer(std::string_view json);

// The text's ids with the post-processor's special tokens, the content cut from the
// right so that the whole has at most `max_tokens` ids (when the specials alone fit).
// Bytes that are not UTF-8 read as U+FFFD, which the normaliser drops.
std::vector<std::uint32_t> encode(const Tokenizer& tokenizer, std::string_view text,
                                  std::size_t max_tokens);

// The normaliser alone, on text without special tokens.
std::string normalize_text(const Tokenizer& tokenizer, std::string_view text);

}  // namespace olvet::model::issue_search::embed_tokenizer
