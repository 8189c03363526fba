/*
 * Checks the names and JSON form of the file context kinds, and the line ranges that are reported
 * as test code in Rust source. The span tests parse a string, walk the tree from its root and
 * compare 1-based ranges whose two ends are both included. Later tests repeat this with thousands
 * of siblings and with deep nesting on a small stack, so that both wide and deep trees are
 * covered.
 */
#include "tarnwick/src/file_context.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <nlohmann/json.hpp>

#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"

namespace fc = tarnwick::file_context;
using Json = base::json::Json;

namespace {

// The tree stays in a local until the walk is done, because the root node points into it. A failed
// parse is recorded as a failure and gives an empty list instead of dereferencing an empty
// optional.
std::vector<fc::RustTestSpan> spans_of(const std::string& source) {
  auto tree = tarnwick::facts::parse_tree_for_ext("rs", source);
  EXPECT_TRUE(tree.has_value());
  std::vector<fc::RustTestSpan> spans;
  if (tree) fc::collect_rust_test_spans(ts_tree_root_node(tree->get()), source, spans);
  return spans;
}

using Spans = std::vector<fc::RustTestSpan>;

}  // namespace

TEST(FileContextKind, NamesAndJson) {
  const char* stored[] = {"production", "test", "fixture", "generated", "vendor", "example", "benchmark", "script"};
  const char* debug[] = {"Production", "Test", "Fixture", "Generated", "Vendor", "Example", "Benchmark", "Script"};
  int i = 0;
  for (fc::FileContextKind kind : fc::kAllFileContextKinds) {
    // The enumerator values must count up from 0 in the order of the list, since i also indexes
    // both name tables.
    EXPECT_EQ(static_cast<int>(kind), i);
    EXPECT_EQ(fc::stored_name(kind), stored[i]);
    EXPECT_EQ(fc::debug_name(kind), debug[i]);
    EXPECT_EQ(fc::to_json(kind), Json(stored[i]));
    auto back = fc::from_json(fc::to_json(kind));
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, kind);
    ++i;
  }
  // The loop alone would also pass on a list that is too short, so the count is checked as well.
  EXPECT_EQ(i, 8);
  EXPECT_EQ(base::json::dump_compact(fc::to_json(fc::FileContextKind::Benchmark)), "\"benchmark\"");
}

TEST(FileContextKind, ReadingRejectsOtherValues) {
  // Reading is case-sensitive: the debug spelling `Test` is refused although `test` is a stored
  // name.
  auto upper = fc::from_json(Json("Test"));
  ASSERT_FALSE(upper.ok());
  EXPECT_EQ(upper.message(),
            "unknown variant `Test`, expected one of `production`, `test`, `fixture`, `generated`, `vendor`, "
            "`example`, `benchmark`, `script`");
  for (const Json& bad : {Json(1), Json(nullptr), Json::array(), Json::object(), Json(true)}) {
    auto r = fc::from_json(bad);
    ASSERT_FALSE(r.ok()) << bad.dump();
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(r.message().rfind("invalid type: ", 0), 0u) << r.message();
  }
  EXPECT_FALSE(fc::from_stored_name("").has_value());
  EXPECT_EQ(fc::from_stored_name("test"), fc::FileContextKind::Test);
}

TEST(RustTestSpans, TestModuleFromItsDocCommentToItsEnd) {
  const std::string src =
      "fn prod() {}\n"       // 1
      "\n"                   // 2
      "/// Unit tests.\n"    // 3
      "#[cfg(test)]\n"       // 4
      "mod tests {\n"        // 5
      "    #[test]\n"        // 6
      "    fn one() {}\n"    // 7
      "}\n";                 // 8
  EXPECT_EQ(spans_of(src), (Spans{{3, 8}}));
}

TEST(RustTestSpans, Cases) {
  struct Case {
    const char* name;
    const char* source;
    Spans want;
  } cases[] = {
      {"test function nested in an ordinary module",
       "mod a {\n    fn x() {}\n    #[test]\n    fn t() {}\n}\n", {{3, 4}}},
      {"derive then cfg(test) on a struct", "#[derive(Debug)]\n#[cfg(test)]\nstruct S;\n", {{1, 3}}},
      {"blank line between attribute and item", "#[test]\n\n\nfn t() {}\n", {{1, 4}}},
      {"an item between attribute and item breaks the run", "#[test]\nfn a() {}\nfn b() {}\n", {{1, 2}}},
      {"cfg(not(test)) counts as test", "#[cfg(not(test))]\nfn real() {}\n", {{1, 2}}},
      {"path-qualified test attribute is not recognised", "#[tokio::test]\nasync fn t() {}\n", {}},
      {"other attributes decide nothing", "#[inline]\n#[allow(dead_code)]\nfn f() {}\n", {}},
      {"comment between attribute and item", "#[test]\n// why\n/* more */\nfn t() {}\n", {{1, 4}}},
      {"no attributes", "fn a() {}\nstruct B;\nimpl B { fn c(&self) {} }\n", {}},
      {"impl with test method", "impl S {\n    #[test]\n    fn t() {}\n}\n", {{2, 3}}},
      {"several items in order", "#[test]\nfn a() {}\nfn b() {}\n#[cfg(test)]\nconst C: u8 = 1;\n", {{1, 2}, {4, 5}}},
      {"cfg without test", "#[cfg(feature = \"x\")]\nfn f() {}\n", {}},
      {"item inside a function body", "fn f() {\n    #[test]\n    fn inner() {}\n}\n", {{2, 3}}},
      {"test attribute on a non-item breaks nothing after it",
       "#[test]\nmacro_rules! m { () => {} }\nfn f() {}\n", {}},
      {"deeply nested module", "mod a {\n    mod b {\n        #[cfg(test)]\n        mod c {}\n    }\n}\n", {{3, 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spans_of(c.source), c.want) << c.name;
  }
}

TEST(RustTestSpans, SubtreeTestIdent) {
  const std::string src = "#[cfg(all(unix, test))]\nfn f() {}\n";
  auto tree = tarnwick::facts::parse_tree_for_ext("rs", src);
  ASSERT_TRUE(tree);
  TSNode root = ts_tree_root_node(tree->get());
  EXPECT_TRUE(fc::rust_subtree_has_test_ident(root, src));
  // The grammar makes an attribute a sibling of its item, not a child. Named child 0 is therefore
  // the attribute and child 1 the function, whose own subtree holds no `test`.
  TSNode fn = ts_node_named_child(root, 1);
  EXPECT_STREQ(ts_node_type(fn), "function_item");
  EXPECT_FALSE(fc::rust_subtree_has_test_ident(fn, src));
}

TEST(RustTestSpans, ManyItemsAtOneLevel) {
  // Thousands of sibling items: each gets its span from the run directly above it.
  std::string src;
  for (int i = 0; i < 20000; ++i) src += (i % 2 ? "#[test]\n" : "#[inline]\n") + std::string("fn f() {}\n");
  const Spans spans = spans_of(src);
  ASSERT_EQ(spans.size(), 10000u);
  EXPECT_EQ(spans.front(), (fc::RustTestSpan{3, 4}));
  EXPECT_EQ(spans.back(), (fc::RustTestSpan{39999, 40000}));
}

TEST(RustTestSpans, DeepTreesOnASmallStack) {
  using deep_trees::nest;
  struct Case {
    const char* name;
    std::string source;
    Spans want;
  } cases[] = {
      {"cfg attribute nested deep", "#[cfg(" + nest("any(", "test", ")") + ")]\nfn t() {}\n", {{1, 2}}},
      {"cfg attribute nested deep without test", "#[cfg(" + nest("any(", "unix", ")") + ")]\nfn t() {}\n", {}},
      {"modules nested deep", nest("mod m {", "#[test] fn t() {}", "}") + "\n", {{1, 1}}},
      {"expression nested deep before a test", "fn f() { " + nest("(", "1", ")") + "; }\n#[test]\nfn t() {}\n",
       {{2, 3}}},
  };
  // The span walk and the identifier search both run in here, so neither may use stack in
  // proportion to the nesting of the source.
  deep_trees::on_small_stack([&] {
    for (const auto& c : cases) {
      EXPECT_EQ(spans_of(c.source), c.want) << c.name;
      auto tree = tarnwick::facts::parse_tree_for_ext("rs", c.source);
      ASSERT_TRUE(tree) << c.name;
      // In these sources the identifier `test` occurs exactly where a span is expected, so a
      // non-empty want doubles as the expected answer.
      EXPECT_EQ(fc::rust_subtree_has_test_ident(ts_tree_root_node(tree->get()), c.source), !c.want.empty()) << c.name;
    }
  });
}
