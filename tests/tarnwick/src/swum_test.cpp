/*
 * Pins the short English sentences made from code names. An identifier is split into lower-case
 * words; the first is read as the verb, the rest as the object, and a verb pattern turns both into
 * a sentence. For a single export, a check for garbled objects decides whether to fall back to the
 * raw name. For a list of exports, the verbs compete by count, then priority, then position, and
 * the winner supplies the sentence.
 */
#include "tarnwick/src/swum.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/src/swum/splitter.hpp"
#include "tarnwick/src/swum/verb_patterns.hpp"

namespace swum = tarnwick::swum;
using swum::splitter::split_identifier;
using swum::verb_patterns::expand_verb_pattern;
using Words = std::vector<std::string>;

// An identifier with underscores is cut there alone and empty pieces are dropped. Otherwise a cut
// falls before a capital that follows a small letter, or before the last capital of a run when a
// small letter comes next: in "JSONParser" the P follows N and precedes a, which gives json and
// parser.
TEST(Swum, SplitsIdentifiers) {
  struct Case {
    const char* identifier;
    Words want;
  } cases[] = {
      {"getUserName", {"get", "user", "name"}},
      {"JSONParser", {"json", "parser"}},
      {"XMLNodeList", {"xml", "node", "list"}},
      {"parseJSON", {"parse", "json"}},
      {"userID", {"user", "id"}},
      {"parseV2Header", {"parse", "v2header"}},  // a digit is not upper-case
      {"A1Bc", {"a1bc"}},
      {"__init__", {"init"}},
      {"getJSON_value", {"getjson", "value"}},  // underscore pieces are not cut further
      {"snake__case_", {"snake", "case"}},
      {"_", {}},
      {"", {}},
      {"ABC", {"abc"}},
      {"a", {"a"}},
      {"fooBAR", {"foo", "bar"}},
      {"ÜberGrößeÄnderung", {"über", "größe", "änderung"}},
      {"ΔέλταΓάμμα", {"δέλτα", "γάμμα"}},  // Greek case properties
      {"İstanbul", {"i̇stanbul"}},          // full lower-casing keeps the dot
      {"a.bC-d", {"a.b", "c-d"}},            // punctuation never cuts
      {"a.b-C", {"a.b-c"}},
      {"x\xffY", {"x\xef\xbf\xbdy"}},      // a byte that is not UTF-8 reads as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(split_identifier(c.identifier), c.want) << c.identifier;
}

// Synonyms share a sentence, and the get and set groups put "the" before the object. An unknown
// verb is kept as written after "Implements". An empty object switches to the "functionality" form
// even for a known verb; with an empty verb too, two spaces remain in a row.
TEST(Swum, VerbPatterns) {
  struct Case {
    const char* verb;
    const char* object;
    const char* want;
  } cases[] = {
      {"is", "ready", "Checks if ready."},          {"will", "retry", "Checks if retry."},
      {"get", "user name", "Gets the user name."},  {"retrieve", "x", "Gets the x."},
      {"store", "token", "Sets the token."},        {"sync", "cache", "Updates cache."},
      {"new", "client", "Creates client."},         {"clear", "queue", "Removes queue."},
      {"decode", "frame", "Parses frame."},         {"verify", "token", "Validates token."},
      {"render", "page", "Formats page for output."},
      {"exec", "job", "Processes job."},            {"lookup", "key", "Finds key."},
      {"transform", "tree", "Converts tree."},      {"spec", "parser", "Tests parser."},
      {"frobnicate", "widget", "Implements frobnicate widget."},
      {"Get", "user", "Implements Get user."},      // verbs are matched in lower case only
      {"get", "", "Implements get functionality."},
      {"", "", "Implements  functionality."},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_verb_pattern(c.verb, c.object), c.want) << c.verb << " " << c.object;
}

// The two functions part where the sentence would say little. For "get_ab" the first gives "Gets
// the ab.", while the second finds the object "ab" garbled and names the export as written. The
// raw name also keeps its case: Parser, not parser.
TEST(Swum, ExpandsIdentifiersAndSingleExports) {
  struct Case {
    const char* name;
    const char* identifier;  // expand_identifier
    const char* single;      // expand_single_export
  } cases[] = {
      {"renderXMLPage", "Formats xml page for output.", "Formats xml page for output."},
      {"Parser", "Implements parser functionality.", "Implements Parser functionality."},
      {"run_x", "Processes x.", "Implements run_x functionality."},  // "x" looks garbled
      {"load_db", "Gets the db.", "Gets the db."},                   // "db" is a known abbreviation
      {"get_ab", "Gets the ab.", "Implements get_ab functionality."},
      {"get_abc", "Gets the abc.", "Gets the abc."},
      {"is_Ok", "Checks if ok.", "Implements is_Ok functionality."},  // the object is lower-cased first
      {"__", "Implements __ functionality.", "Implements __ functionality."},
      {"", "Implements  functionality.", "Implements  functionality."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swum::expand_identifier(c.name), c.identifier) << c.name;
    EXPECT_EQ(swum::expand_single_export(c.name), c.single) << c.name;
  }
}

// Verbs are counted as written, not by the sentence they lead to: render and format are one name
// each, so neither outnumbers check, and priority decides. Names without words, such as "_", take
// no part unless nothing else is left; then the first name is used raw.
TEST(Swum, SummarizesExports) {
  struct Case {
    Words names;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{"get_user"}, "Gets the user."},
      {{"get_user", "get_config", "parse_args"}, "Gets the user."},  // two names beat one
      {{"parse_input", "render_page"}, "Parses input."},             // priority 0 beats 2
      {{"load_db", "save_db"}, "Gets the db."},                      // first index; short object
      {{"render_a", "format_b", "check_list"}, "Validates list."},  // priority 1 beats 2
      {{"handle", "handle_request"}, "Processes request."},         // the first non-empty object
      {{"run", "run"}, "Implements run functionality."},            // no object at all
      {{"_", "__"}, "Implements _ functionality."},                 // no name yields a verb
      {{"_", "getValue", "getName"}, "Gets the value."},
      {{"frob_x", "frob_y"}, "Implements frob_x functionality."},  // the chosen object looks garbled
      // A member's own name says what it does (cobra's methods of Command).
      {{"Command.MarkFlagCustom", "Command.MarkFlagFilename"}, "Implements mark flag custom."},
      {{"ns::Cache::getValue"}, "Gets the value."},
  };
  // A vector has no stream operator, so the names are printed through GoogleTest.
  for (const auto& c : cases) EXPECT_EQ(swum::summarize_exports(c.names), c.want) << ::testing::PrintToString(c.names);
}

TEST(Swum, GarbledTextAndVerbPriority) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"", true},    {"  ", true},   {"x", true},    {"ab", true},  {"é", true},  // one two-byte letter
      {"db", false}, {"ip", false},  {"abc", false}, {"a b", false}, {"A", false}, {"a1", false},
      {" x ", true}, {"x\u00a0", true},
  };
  // Blanks around the text are ignored, the no-break space included. What is left is garbled when
  // it is empty, a single small letter, or two small letters that are no known abbreviation: "ab"
  // is, "db" is not. A capital, a digit or an inner space is enough to pass.
  for (const auto& c : cases) EXPECT_EQ(swum::looks_garbled(c.text), c.want) << c.text;

  struct Rank {
    const char* verb;
    // The smaller number wins when counts tie. Unknown verbs share 5 with set, and since the match
    // is by exact case, "Parse" lands there too instead of at 0.
    unsigned want;
  } ranks[] = {{"parse", 0}, {"extract", 0}, {"validate", 1}, {"display", 2}, {"infer", 3}, {"classify", 3},
               {"get", 4},   {"lookup", 4},  {"set", 5},      {"Parse", 5},   {"", 5}};
  for (const auto& r : ranks) EXPECT_EQ(swum::verb_priority(r.verb), r.want) << r.verb;
}
