/*
 * Checks the position at which a syntax node is anchored: at its name, else at the first
 * identifier-like node below it, else at its own start. Each test parses a snippet, picks a node
 * by kind or by byte position, and compares name_anchor or first_ident_like with a position
 * counted by hand. The last test repeats this on deeply nested input with little stack.
 */
#include "tarnwick/src/name_anchor.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <functional>
#include <string>

#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"

namespace na = tarnwick::name_anchor;

namespace {

// The first node of the given kind in pre-order.
std::optional<TSNode> find_kind(TSNode node, std::string_view kind) {
  if (ts_node_type(node) == kind) return node;
  // Visits named children alone, so a kind that stands for a bare token such as punctuation is not
  // found below the start node. The recursion goes as deep as the tree, which suits the short
  // snippets here; the deep test finds its node by byte position instead.
  for (uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
    if (auto hit = find_kind(ts_node_named_child(node, i), kind)) return hit;
  }
  return std::nullopt;
}

}  // namespace

namespace tarnwick::name_anchor {
// Has to live in the namespace of AnchorPosition, where argument-dependent lookup lets GoogleTest
// find it; a failed comparison then prints 4:7 rather than raw bytes.
void PrintTo(const AnchorPosition& p, std::ostream* os) { *os << p.line << ":" << p.column; }
}  // namespace tarnwick::name_anchor

TEST(NameAnchor, DeclarationsAnchorAtTheirName) {
  struct Case {
    const char* ext;
    const char* source;
    const char* kind;  // the declaration node, first of its kind
    // Lines count from 1 and columns from 0: in "pub fn add" the name starts at column 7. Doc
    // comments, attributes and return types on earlier lines move the expected line but are never
    // the anchor.
    std::uint64_t line, column;
  } cases[] = {
      {"rs", "/// Adds.\n#[inline]\n#[must_use]\npub fn add(a: i32) -> i32 { a }\n", "function_item", 4, 7},
      {"rs", "pub(crate)\nstruct Point { x: i32 }\n", "struct_item", 2, 7},
      {"cpp", "int Foo::bar(int x) { return x; }\n", "function_definition", 1, 4},
      {"cpp", "static\nunsigned long long\ncount(int x) { return x; }\n", "function_definition", 3, 0},
      {"cpp", "bool operator==(const A& a, const A& b) { return true; }\n", "function_definition", 1, 5},
      {"cpp", "struct S {\n  ~S() {}\n};\n", "function_definition", 2, 2},
      {"cpp", "typedef struct P { int x; } Q;\n", "type_definition", 1, 28},
      {"go", "// Doc.\nfunc (r *T) Run() {}\n", "method_declaration", 2, 12},
      {"py", "@decorator\ndef handler(x):\n    pass\n", "function_definition", 2, 4},
      // The decorated wrapper has no name field: its first identifier is the decorator's.
      {"py", "@decorator\ndef handler(x):\n    pass\n", "decorated_definition", 1, 1},
      {"ts", "export default class Widget {}\n", "class_declaration", 1, 21},
      {"swift", "public final class Box {}\n", "class_declaration", 1, 19},
  };
  for (const auto& c : cases) {
    auto tree = tarnwick::facts::parse_tree_for_ext(c.ext, c.source);
    ASSERT_TRUE(tree) << c.source;
    auto decl = find_kind(ts_tree_root_node(tree->get()), c.kind);
    ASSERT_TRUE(decl) << c.kind << " in " << c.source;
    EXPECT_EQ(na::name_anchor(*decl), (na::AnchorPosition{c.line, c.column})) << c.source;
  }
}

TEST(NameAnchor, FirstIdentLike) {
  const std::string src = "Foo::~Foo() {}\n";
  auto tree = tarnwick::facts::parse_tree_for_ext("cpp", src);
  ASSERT_TRUE(tree);
  auto def = find_kind(ts_tree_root_node(tree->get()), "function_definition");
  ASSERT_TRUE(def);
  auto ident = na::first_ident_like(*def);
  ASSERT_TRUE(ident);
  // The qualified name is taken whole as soon as it is met, without going down to the Foo inside
  // it.
  EXPECT_STREQ(ts_node_type(*ident), "qualified_identifier");

  // A node that is itself identifier-like is its own answer.
  auto same = na::first_ident_like(*ident);
  ASSERT_TRUE(same);
  EXPECT_TRUE(ts_node_eq(*same, *ident));
}

TEST(NameAnchor, NodeWithoutNameOrIdentifierAnchorsAtItsStart) {
  const std::string src = "fn f() {\n    let v = [1, 2];\n}\n";
  auto tree = tarnwick::facts::parse_tree_for_ext("rs", src);
  ASSERT_TRUE(tree);
  auto array = find_kind(ts_tree_root_node(tree->get()), "array_expression");
  ASSERT_TRUE(array);
  EXPECT_FALSE(na::first_ident_like(*array).has_value());
  EXPECT_EQ(na::name_anchor(*array), (na::AnchorPosition{2, 12}));
}

TEST(NameAnchor, DeepTreesOnASmallStack) {
  using deep_trees::kDepth;
  using deep_trees::nest;
  struct Case {
    const char* ext;
    std::string source;
    // The prefix length plus one column per bracket: "x = " is 4 wide, so y stands at 4 + kDepth.
    // No value means that the list holds just a number.
    std::optional<std::uint64_t> ident_column;  // of the first identifier-like node below the outer list
  } cases[] = {
      {"py", "x = " + nest("[", "y", "]") + "\n", 4 + kDepth},
      {"py", "x = " + nest("[", "1", "]") + "\n", std::nullopt},
      {"rs", "fn f() { let v = " + nest("[", "y", "]") + "; }\n", 17 + kDepth},
      {"ts", "let v = " + nest("[", "y", "]") + ";\n", 8 + kDepth},
  };
  // The ASSERT macros return from this lambda alone, which must therefore return void; a failed
  // one skips the remaining cases.
  deep_trees::on_small_stack([&] {
    for (const auto& c : cases) {
      auto tree = tarnwick::facts::parse_tree_for_ext(c.ext, c.source);
      ASSERT_TRUE(tree) << c.ext;
      // The outermost nesting node starts at the first "[".
      const std::uint32_t open = static_cast<std::uint32_t>(c.source.find('['));
      // The lookup gives the smallest named node over the "[" byte. The loop below climbs while
      // the parent starts at the same byte, so that outer is the widest node there and not one
      // inside it.
      TSNode outer = ts_node_named_descendant_for_byte_range(ts_tree_root_node(tree->get()), open, open + 1);
      while (ts_node_start_byte(ts_node_parent(outer)) == open) outer = ts_node_parent(outer);
      const std::optional<TSNode> ident = na::first_ident_like(outer);
      ASSERT_EQ(ident.has_value(), c.ident_column.has_value()) << c.ext;
      // Without an identifier the anchor falls back to the start of the list. The bracket is on
      // the first line, so its byte offset is also its column: 4 in the second case.
      const std::uint64_t column = ident ? *c.ident_column : open;
      EXPECT_EQ(na::name_anchor(outer), (na::AnchorPosition{1, column})) << c.ext;
    }
  });
}
