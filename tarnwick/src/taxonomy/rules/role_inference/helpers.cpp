/*
 * Decides from a path, a name or the text of a file whether it carries a role hint, is a test, is
 * an entry point or is named like configuration. The path checks take the stem or file name and
 * turn it into an empty view when it is not UTF-8, which then matches nothing. The name check
 * lower-cases and splits its input into words before looking them up in the constant tables. No
 * state is kept between calls, so the checks can run in any order.
 */
#include "tarnwick/src/taxonomy/rules/role_inference/helpers.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace tarnwick::taxonomy::rules::role_inference::helpers {

namespace {

namespace u = base::unicode;

// Compared before any lower-casing, so the prefix must stand in the text exactly like this; the
// role after it may use either case.
constexpr std::string_view kHintPrefix = "vessik:role:";

constexpr std::array<std::string_view, 5> kConfigWords{"prefs", "config", "settings", "preferences", "configuration"};

// Used as a veto in is_config_name: a verb in front marks an action on a configuration. Entries
// must be lower case, since the words compared with them are.
constexpr std::array<std::string_view, 35> kVerbs{
    "get",     "set",     "add",     "run",       "make",      "load",     "save",     "read",    "send",
    "init",    "merge",   "build",   "parse",     "write",     "fetch",    "check",    "create",  "update",
    "delete",  "remove",  "insert",  "handle",    "format",    "render",   "reject",   "process", "convert",
    "execute", "compute", "accepts", "resolve",   "validate",  "transform", "calculate", "initialize"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The part of the path a check reads; empty when it is not UTF-8.
std::string_view valid_or_empty(std::string_view s) { return u::is_valid_utf8(s) ? s : std::string_view{}; }

// Words at "-", "_" and lower-to-upper case changes; ASCII letters lower-cased.
std::vector<std::string> config_words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  bool prev_lower = false;
  std::size_t pos = 0;
  const auto end_word = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // built.
    word.clear();
  };
  while (pos < name.size()) {
    const std::size_t at = pos;
    const char32_t c = u::decode_utf8(name, pos);
    if (c == U'-' || c == U'_') {
      end_word();
      prev_lower = false;
      continue;
    }
    const bool upper = u::is_uppercase(c);
    // A capital splits only right after a lower-case letter: "userPrefs" gives "user", "prefs",
    // but "HTTPConfig" stays "httpconfig" and "v2Config" stays "v2config".
    if (upper && prev_lower) end_word();
    prev_lower = u::is_lowercase(c);
    if (c >= U'A' && c <= U'Z') {
      word += static_cast<char>(c - U'A' + U'a');
    } else {
      word.append(name.substr(at, pos - at));
    }
  }
  end_word();
  return words;
}

}  // namespace

// One comment marker is removed per line, so a hint after "///" or "##" does not match. The result
// is the whole rest of the line, inner spaces included.
std::optional<std::string> extract_vessik_role_annotation(std::string_view text) {
  for (std::string_view line : lines::split_lines(text)) {
    std::string_view t = u::trim_view(line);
    if (t.starts_with("//")) {
      t.remove_prefix(2);
    } else if (t.starts_with('#')) {
      t.remove_prefix(1);
    } else if (t.starts_with("--")) {
      t.remove_prefix(2);
    } else if (t.starts_with('*')) {
      t.remove_prefix(1);
    } else {
      continue;
    }
    t = u::trim_view(t);
    if (!t.starts_with(kHintPrefix)) continue;
    const std::string_view hint = u::trim_view(t.substr(kHintPrefix.size()));
    if (hint.empty()) continue;  // an empty hint names no role: look further
    return u::to_lower(hint);
  }
  return std::nullopt;
}

bool is_test_file(std::string_view path) {
  const std::string_view stem = valid_or_empty(semantic_language::stem_of(path));
  const std::string_view name = valid_or_empty(semantic_language::file_name_of(path));
  if (stem == "tests" || stem.ends_with("_test") || stem.ends_with("_tests") || stem.starts_with("test_")) return true;
  // These suffixes include the extension, so they are tested on the file name and not on the stem.
  for (std::string_view suffix : {".test.ts", ".test.js", ".spec.ts", ".spec.js", ".test-d.ts"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

bool is_entry_point(std::string_view path) {
  const std::string_view stem = valid_or_empty(semantic_language::stem_of(path));
  return stem == "main" || stem == "server" || stem == "app" || stem == "cli";
}

bool is_config_name(std::string_view name) {
  // The whole name is tried first because splitting can break a word up: "ConFig" would become
  // "con", "fig".
  if (listed(kConfigWords, u::to_lower(name))) return true;
  const std::vector<std::string> words = config_words(name);
  // An empty name, or one made of separators alone, yields no words, and front() needs at least
  // one.
  if (words.empty()) return false;
  if (listed(kConfigWords, words.front())) return true;
  return words.size() >= 2 && listed(kConfigWords, words.back()) && !listed(kVerbs, words.front());
}

}  // namespace tarnwick::taxonomy::rules::role_inference::helpers
