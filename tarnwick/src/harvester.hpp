#pragma once
// The semantic fingerprint of one source file: short, normalised text facts
// (imports, annotations, signature types, notable strings, comment words,
// aliases, re-exports, size) that the taxonomy rules and the code map read.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/semantic_language.hpp"

struct TSNode;

namespace tarnwick::facts {
struct SyntaxTree;
}

namespace tarnwick::harvester {

// An import bound to a local name; both texts are non-empty.
struct ImportAlias {
  std::string alias;     // the local name
  std::string imported;  // the imported name or path it stands for

  bool operator==(const ImportAlias&) const = default;
};

struct SemanticFingerprint {
  std::vector<std::string> imports;       // ascending, unique
  std::vector<std::string> annotations;   // ascending, unique
  std::vector<std::string> param_types;   // ascending, unique
  std::vector<std::string> return_types;  // ascending, unique
  std::vector<std::string> strings;       // ascending, unique, filtered
  std::vector<std::string> comment_nouns; // at most 5, most frequent first
  std::vector<std::string> exports;       // the public names of the file's facts bundle
  std::vector<ImportAlias> import_aliases;  // walk order, duplicates kept
  std::vector<std::string> re_exports;    // ascending, unique
  std::uint64_t word_count = 0;

  // Replaces `exports` by `names` as given (no sorting, no de-duplication).
  SemanticFingerprint with_exports(std::vector<std::string> names) &&;
  SemanticFingerprint with_exports(std::vector<std::string> names) const&;

  bool operator==(const SemanticFingerprint&) const = default;
};

// The working record of one tree walk.
struct HarvestAccumulator {
  std::vector<std::string> comments;  // trimmed comment texts, walk order, empties kept
  std::vector<ImportAlias> import_aliases;
  std::set<std::string> imports;
  std::set<std::string> annotations;
  std::set<std::string> param_types;
  std::set<std::string> return_types;
  std::set<std::string> strings;
  std::set<std::string> re_exports;
};

// Number of non-empty pieces between Unicode White_Space characters.
std::uint64_t count_words(std::string_view source);

// Trims whitespace, then strips backticks, double quotes and single quotes from
// both ends (in that order); none when nothing is left.
std::optional<std::string> normalize_string(std::string_view text);

// Tabs and line feeds become spaces; trimmed; commas stripped from both ends; trimmed.
std::string normalize_type_text(std::string_view text);

// The strings worth keeping (addresses, paths, SQL, credentials, or longer than 10 bytes), in order.
std::vector<std::string> filter_strings(const std::set<std::string>& strings);

// The five most frequent comment words, most frequent first, ties by byte order.
std::vector<std::string> top_comment_nouns(const std::vector<std::string>& comments);

// Go struct tags plus the key of every "key:value" piece of them, ascending and unique.
std::vector<std::string> expand_go_tags(const std::vector<std::string>& annotations);

// Turns a filled accumulator into a fingerprint for a file of that language, or of none
// (exports empty).
SemanticFingerprint finish(HarvestAccumulator&& acc, std::string_view source,
                           std::optional<semantic_language::FileLanguage> file);

// The harvest steps over a parsed tree: word count, walk, finishing steps.
// The root node overload is for callers that hold the tree themselves (they
// include <tree_sitter/api.h>).
SemanticFingerprint harvest_tree(const facts::SyntaxTree& tree, std::string_view source, std::string_view ext);
SemanticFingerprint harvest_root(TSNode root, std::string_view source, std::string_view ext);

// The fingerprint of the file's facts bundle (parsed with the grammar of `ext`,
// case-sensitive, without the dot), whose exports are the file's public names. A file
// without a tree gets only its word count.
SemanticFingerprint harvest(std::string_view path, std::string_view source, std::string_view ext);

}  // namespace tarnwick::harvester
