// Enrichment of subsystems from the graph, and the names and purposes of clusters.

#include <gtest/gtest.h>

#include "morvex/src/subsystem/detect.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/subsystem/index_fixture.hpp"

namespace detect = morvex::subsystem::detect;
namespace types = morvex::types;
using morvex::index::SubsystemIndex;
using morvex_test::edge;
using Paths = std::vector<std::string>;

namespace {

SubsystemIndex subsystem(std::string name, Paths files) {
  SubsystemIndex s;
  s.name = std::move(name);
  s.purpose = "p";
  s.files = std::move(files);
  return s;
}

}  // namespace

// An edge counts for a subsystem when it ends in one of its files and starts in none of them.
// Symbols come only from files with at least three such edges, caller counts add up over all
// files, and hotspots follow fan-in.
TEST(SubsystemEnrich, CountsEdgesFromOutside) {
  std::vector<SubsystemIndex> list = {subsystem("a", {"a/x.h", "a/y.rs"}), subsystem("b", {"b/api.h", "b/impl.rs"}),
                                      subsystem("empty", {})};
  auto fs = morvex_test::files({"a/x.h", "a/y.rs", "b/api.h", "b/impl.rs", "loose.rs"});
  // Only Widget and vec3 survive: an all-capitals name and one with a leading underscore are
  // filtered out. Widget is exported by both files but must be listed once.
  fs[2].exports = {"MAX_SIZE", "Widget", "_hidden", "vec3"};
  fs[3].exports = {"Widget", "run"};
  fs[2].fan_in = 5;
  fs[3].fan_in = 5;
  fs[0].fan_in = 0;
  // A count set beforehand is a lower bound and not a start value: the result is 5, the larger of
  // 2 and 5, and not 7.
  list[1].external_callers = 2;
  types::DependencyMap g;
  // b/api.h gets three edges from outside and b/impl.rs two, five in all. The edge between the two
  // is internal and not counted, and loose.rs counts although it belongs to no subsystem.
  g.edges = {edge("a/x.h", "b/api.h"),  edge("a/y.rs", "b/api.h", types::DepKind::Call), edge("loose.rs", "b/api.h"),
             edge("b/impl.rs", "b/api.h"), edge("a/x.h", "b/impl.rs"), edge("loose.rs", "b/impl.rs"),
             edge("b/api.h", "a/x.h")};
  detect::enrich_subsystems(list, fs, g);
  EXPECT_EQ(list[1].interface_symbols, (Paths{"Widget", "vec3"}));  // only b/api.h has three outside edges
  EXPECT_EQ(list[1].external_callers, 5u);
  EXPECT_EQ(list[1].hotspot_files, (Paths{"b/api.h", "b/impl.rs"}));
  EXPECT_TRUE(list[0].interface_symbols.empty());
  EXPECT_EQ(list[0].external_callers, 1u);
  EXPECT_TRUE(list[0].hotspot_files.empty());  // best fan-in is 0
  EXPECT_TRUE(list[2].hotspot_files.empty());

  // A declared subsystem keeps its own symbols, hotspots and a larger caller count.
  std::vector<SubsystemIndex> declared = {subsystem("b", {"b/api.h"})};
  // Symbols and hotspots that are already set are left alone, even where the graph would give
  // others.
  declared[0].interface_symbols = {"Mine"};
  declared[0].hotspot_files = {"b/other.h"};
  declared[0].external_callers = 99;
  detect::enrich_subsystems(declared, fs, g);
  EXPECT_EQ(declared[0].interface_symbols, (Paths{"Mine"}));
  EXPECT_EQ(declared[0].hotspot_files, (Paths{"b/other.h"}));
  EXPECT_EQ(declared[0].external_callers, 99u);

  // Without edges nothing counts; hotspots still come from fan-in, at most two.
  std::vector<SubsystemIndex> quiet = {subsystem("q", {"b/impl.rs", "a/x.h", "b/api.h"})};
  detect::enrich_subsystems(quiet, fs, {});
  EXPECT_TRUE(quiet[0].interface_symbols.empty());
  EXPECT_EQ(quiet[0].external_callers, 0u);
  // Both have a fan-in of 5, and the tie is settled by path, not by the order in which the
  // subsystem lists its files.
  EXPECT_EQ(quiet[0].hotspot_files, (Paths{"b/api.h", "b/impl.rs"}));
}

// Names are split at case changes and punctuation, then put in lower case. Very common words such
// as get, is and set add nothing, so getName leaves only name. A run of capitals ends before the
// last one: HTTPServer2 gives http and server2.
TEST(SubsystemEnrich, Tokens) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::uint32_t>> weights;
  } cases[] = {
      {"Vec<String>", {{"vec", 1}}},
      {"Parser::parse", {{"parser", 1}}},
      {"getName", {{"name", 1}}},
      {"run_is_set", {}},
      {"<T>", {}},
      {"HTTPServer2", {{"http", 1}, {"server2", 1}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::uint32_t> weights;
    detect::add_swum_tokens(c.text, 1, weights);
    EXPECT_EQ(weights, (std::map<std::string, std::uint32_t>(c.weights.begin(), c.weights.end()))) << c.text;
  }
  SubsystemIndex s = subsystem("cluster-1", {});
  s.hotspot_files = {"src/parser/lexer.rs", "a.test.ts"};
  s.interface_symbols = {"Lexer.next", "token..kind"};
  // Heavier words come first, and equal ones are in alphabetical order. lexer leads because both a
  // hotspot file and a symbol supply it; kind, next and token come from symbols alone and end the
  // list.
  EXPECT_EQ(detect::cluster_tokens(s), (Paths{"lexer", "a", "parser", "kind", "next", "token"}));
  EXPECT_EQ(detect::name_from_tokens({"a", "b", "c"}, 1, 2), "b-c");
  // With fewer words than asked for, those present are used; with none left, the name is core.
  EXPECT_EQ(detect::name_from_tokens({"a"}, 0, 2), "a");
  EXPECT_EQ(detect::name_from_tokens({"a"}, 1, 2), "core");
}

// Four clusters with the same words show how a name clash is resolved: the two strongest words,
// then the second and third, then all three, and at last the first choice with a number.
TEST(SubsystemEnrich, ClusterNamesAndDescriptions) {
  // Four clusters whose strongest words are parser, lexer and token, in that order.
  std::vector<SubsystemIndex> list;
  for (int i = 0; i < 4; ++i) {
    SubsystemIndex s = subsystem("cluster-" + std::to_string(i + 1), {"src/a.rs"});
    s.hotspot_files = {"parser.rs", "parser.rs"};
    s.interface_symbols = {"Lexer", "lexer", "token"};
    list.push_back(s);
  }
  // Only names of the form cluster-N are replaced, so tools stays.
  list.push_back(subsystem("tools", {"tools/x.rs"}));
  // With neither hotspots nor symbols there are no words to use, and the name falls back to the
  // directory shared by the files, here net.
  list.push_back(subsystem("cluster-5", {"lib/net/a.rs", "lib/net/b.rs"}));
  detect::name_cluster_subsystems(list);
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  EXPECT_EQ(names, (Paths{"parser-lexer", "lexer-token", "parser-lexer-token", "parser-lexer-2", "tools", "net"}));

  // Unlike the name, the description also weighs the paths of all members. The directory p occurs
  // in seven of them and so goes before parser, and only the three heaviest words are kept.
  SubsystemIndex seven = subsystem("x", {"src/p/q1.rs", "src/p/q2.rs", "src/p/q3.rs", "src/p/q4.rs", "src/p/q5.rs",
                                         "src/p/q6.rs", "src/p/q7.rs"});
  seven.hotspot_files = {"parser.rs", "parser.rs", "lexer.rs"};
  seven.interface_symbols = {"token"};
  // parser 4 + 0, lexer 2, p 7, token 1, each q 1
  EXPECT_EQ(detect::derive_cluster_description(seven), "p parser lexer (7 files)");
  EXPECT_EQ(detect::derive_cluster_description(subsystem("y", {})), "core (0 files)");
}

// Runs the whole detection twice on the same files: with the triangle's edges it finds a cluster,
// without them it falls back to directories.
TEST(SubsystemEnrich, DetectionOnTheClusterRoad) {
  // A triangle with a hotspot, and a directory of loose files.
  auto fs = morvex_test::files({"src/parse/lexer.rs", "src/parse/token.rs", "src/parse/grammar.rs", "tools/a.rs"});
  fs[0].hotspot = true;
  fs[0].fan_in = 3;
  fs[1].fan_in = 1;
  types::DependencyMap g;
  g.edges = {edge("src/parse/lexer.rs", "src/parse/token.rs"), edge("src/parse/token.rs", "src/parse/grammar.rs"),
             edge("src/parse/grammar.rs", "src/parse/lexer.rs")};
  // The root does not exist, so detection has only the file list and the graph to go by.
  const auto found = detect::detect_subsystems("/nonexistent", fs, g);
  ASSERT_EQ(found.subsystems.size(), 1u);
  EXPECT_FALSE(found.flat_repo_note);
  EXPECT_EQ(found.subsystems[0].name, "lexer-parse");
  // The name is built from the hotspot's path, where lexer and parse tie and sort alphabetically.
  // Here parse leads, since it is in the path of every member, and grammar beats token
  // alphabetically.
  EXPECT_EQ(found.subsystems[0].purpose, "parse lexer grammar (3 files)");
  EXPECT_EQ(found.subsystems[0].hotspot_files, (Paths{"src/parse/lexer.rs"}));

  // Directory fallback records keep their names and purposes.
  const auto loose = detect::detect_subsystems("/nonexistent", fs, {});
  ASSERT_EQ(loose.subsystems.size(), 2u);
  EXPECT_EQ(loose.subsystems[0].name, "src");
  EXPECT_EQ(loose.subsystems[0].purpose, "Directory fallback subsystem for src.");
  EXPECT_EQ(loose.subsystems[0].hotspot_files, (Paths{"src/parse/lexer.rs"}));
}
