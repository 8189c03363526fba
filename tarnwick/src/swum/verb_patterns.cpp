/*
 * Turns a verb and its object into a one-sentence description by a linear search of a fixed table
 * of templates, with a generic "Implements" sentence when the object is empty or the verb is not
 * listed.
 */
#include "tarnwick/src/swum/verb_patterns.hpp"

#include <fmt/format.h>

#include <array>

namespace tarnwick::swum::verb_patterns {

namespace {

struct Pattern {
  std::array<std::string_view, 5> verbs;  // unused places are empty
  std::string_view before;  // the sentence is before + object + after
  std::string_view after;
};

// No verb stands in two rows, so their order does not matter; if one did, the first row would win.
constexpr std::array<Pattern, 13> kPatterns{{
    {{"is", "has", "can", "should", "will"}, "Checks if ", "."},
    {{"get", "load", "read", "fetch", "retrieve"}, "Gets the ", "."},
    {{"set", "save", "write", "store"}, "Sets the ", "."},
    {{"update", "sync", "refresh"}, "Updates ", "."},
    {{"new", "make", "init", "build", "create"}, "Creates ", "."},
    {{"drop", "clear", "delete", "remove"}, "Removes ", "."},
    {{"parse", "decode", "extract"}, "Parses ", "."},
    {{"check", "verify", "validate"}, "Validates ", "."},
    {{"print", "render", "format", "display"}, "Formats ", " for output."},
    {{"run", "exec", "handle", "process"}, "Processes ", "."},
    {{"find", "query", "search", "lookup"}, "Finds ", "."},
    {{"map", "convert", "transform"}, "Converts ", "."},
    {{"test", "spec"}, "Tests ", "."},
}};

}  // namespace

std::string expand_verb_pattern(std::string_view verb, std::string_view object) {
  // Comes before the search, so a listed verb without an object gets this sentence too.
  if (object.empty()) return fmt::format("Implements {} functionality.", verb);
  for (const Pattern& p : kPatterns) {
    for (std::string_view v : p.verbs) {
      // Without the empty test, an empty verb would match the unused place in the "set" row.
      if (!v.empty() && v == verb) return fmt::format("{}{}{}", p.before, object, p.after);
    }
  }
  return fmt::format("Implements {} {}.", verb, object);
}

}  // namespace tarnwick::swum::verb_patterns
