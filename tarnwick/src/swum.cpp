/*
 * Turns identifiers into short English phrases: a name is split into words, the first serves as
 * the verb, the rest as its object, and expand_verb_pattern joins them. expand_single_export adds
 * a guard against meaningless objects. summarize_exports groups a list of names by verb, ranks the
 * groups and phrases the winner, falling back to expand_single_export on the first name when no
 * usable object comes out. No state is kept between calls.
 */
#include "tarnwick/src/swum.hpp"

#include <fmt/format.h>

#include <array>
#include <map>

#include "base/src/unicode.hpp"
#include "tarnwick/src/swum/splitter.hpp"
#include "tarnwick/src/swum/verb_patterns.hpp"

namespace tarnwick::swum {

namespace {

namespace u = base::unicode;
using splitter::split_identifier;
using verb_patterns::expand_verb_pattern;

std::string implements(std::string_view name) { return fmt::format("Implements {} functionality.", name); }

// Words after the first, joined by single spaces.
std::string object_of(const std::vector<std::string>& words) {
  std::string object;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) object += ' ';
    object += words[i];
  }
  return object;
}

}  // namespace

std::string expand_identifier(std::string_view identifier) {
  const std::vector<std::string> words = split_identifier(identifier);
  if (words.empty()) return implements(identifier);
  return expand_verb_pattern(words.front(), object_of(words));
}

std::string expand_single_export(std::string_view name) {
  const std::vector<std::string> words = split_identifier(name);
  if (words.empty()) return implements(name);
  const std::string object = object_of(words);
  // An empty object counts as garbled, so the one-word name run gives "Implements run
  // functionality." here, while expand_identifier passes the empty object on to the verb pattern.
  if (object.size() < 3 && looks_garbled(object)) return implements(name);
  return expand_verb_pattern(words.front(), object);
}

bool looks_garbled(std::string_view text) {
  const std::string_view t = u::trim_view(text);
  if (t.empty()) return true;
  // The first word, and whether another follows it.
  std::size_t pos = 0;
  std::size_t word_end = t.size();
  std::size_t chars = 0;
  bool all_lower = true;
  while (pos < t.size()) {
    const std::size_t at = pos;
    const char32_t c = u::decode_utf8(t, pos);
    if (u::is_white_space(c)) {
      word_end = at;
      break;
    }
    ++chars;
    all_lower = all_lower && u::is_lowercase(c) && u::is_alphabetic(c);
  }
  if (word_end != t.size()) return false;  // trimmed, so another word follows
  if (t.size() > 2 || !all_lower) return false;
  // The size test above counts bytes and chars counts characters, so a lone two-byte letter such
  // as é gets past that test and is caught here.
  if (chars == 1) return true;
  static constexpr std::array<std::string_view, 8> kAbbreviations{"db", "ui", "io", "id", "os", "fs", "vm", "ip"};
  for (std::string_view a : kAbbreviations) {
    if (t == a) return false;
  }
  return true;
}

// Breaks ties between equally frequent verbs in summarize_exports. The match is exact and
// case-sensitive, and an unlisted verb ranks last with 5.
std::uint8_t verb_priority(std::string_view verb) {
  struct Rank {
    std::string_view verb;
    std::uint8_t priority;
  };
  static constexpr std::array<Rank, 17> kRanks{{
      {"parse", 0}, {"decode", 0},  {"extract", 0}, {"check", 1},  {"verify", 1},   {"validate", 1},
      {"print", 2}, {"render", 2},  {"format", 2},  {"display", 2}, {"infer", 3},   {"classify", 3},
      {"get", 4},   {"find", 4},    {"query", 4},   {"search", 4}, {"lookup", 4},
  }};
  for (const Rank& r : kRanks) {
    if (r.verb == verb) return r.priority;
  }
  return 5;
}

namespace {

// A member's own name: "Run" of "Command.Run" and of "ns::Command::Run".
std::string_view own_name(std::string_view name) {
  const std::size_t colons = name.rfind("::");
  if (colons != std::string_view::npos) name = name.substr(colons + 2);
  const std::size_t dot = name.rfind('.');
  // With a dot at the very end nothing would be left after it, so such a name is kept whole.
  return dot == std::string_view::npos || dot + 1 == name.size() ? name : name.substr(dot + 1);
}

}  // namespace

std::string summarize_exports(const std::vector<std::string>& qualified) {
  if (qualified.empty()) return {};
  // What a member does is in its own name, not its owner's.
  std::vector<std::string> names;
  names.reserve(qualified.size());
  for (const std::string& name : qualified) names.emplace_back(own_name(name));
  if (names.size() == 1) return expand_single_export(names.front());
  struct Verb {
    std::size_t count = 0;
    std::size_t first_index = 0;
    std::vector<std::string> objects;
  };
  std::map<std::string, Verb> verbs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::vector<std::string> words = split_identifier(names[i]);
    if (words.empty()) continue;
    auto [it, inserted] = verbs.try_emplace(words.front());
    if (inserted) it->second.first_index = i;
    ++it->second.count;
    it->second.objects.push_back(object_of(words));
  }
  if (verbs.empty()) return expand_single_export(names.front());
  auto better = [](const auto& a, const auto& b) {  // a ranks above b
    // The larger group wins, then the lower verb_priority, then the earlier first name. With two
    // get names and two parse names, parse (0) beats get (4). Each name adds to one verb at most,
    // so two verbs cannot share a first_index and the ranking has no ties.
    if (a.second.count != b.second.count) return a.second.count > b.second.count;
    const std::uint8_t pa = verb_priority(a.first), pb = verb_priority(b.first);
    if (pa != pb) return pa < pb;
    return a.second.first_index < b.second.first_index;
  };
  auto best = verbs.begin();
  for (auto it = std::next(verbs.begin()); it != verbs.end(); ++it) {
    if (better(*it, *best)) best = it;
  }
  // The first non-empty object of the winning verb settles the phrase; later ones are not tried.
  // An object under three bytes is refused, even a known abbreviation such as db.
  for (const std::string& object : best->second.objects) {
    if (object.empty()) continue;
    if (object.size() < 3 || looks_garbled(object)) return expand_single_export(names.front());
    return expand_verb_pattern(best->first, object);
  }
  // Reached when none of the winner's names has a word after the verb.
  return expand_single_export(names.front());
}

}  // namespace tarnwick::swum
