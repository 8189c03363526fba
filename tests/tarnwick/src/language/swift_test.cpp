/*
 * Checks the Swift scanner, which finds declarations at any depth instead of only in the first
 * column. Most tests go through scan and compare the whole map; two parse a small text, look up
 * its modifier node with find_kind and hand that node to parse_vis with a chosen text. The node
 * carries only a byte range, so parse_vis depends on the text passed beside it, and a range that
 * does not fit must give Internal. The last test repeats the scan on deeply nested input.
 */
#include "tarnwick/src/language/swift.hpp"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include <optional>
#include <string>

#include "tarnwick/src/deep_trees.hpp"
#include "tarnwick/src/facts.hpp"

namespace vis = tarnwick::visibility;
namespace lang = tarnwick::language;
using vis::Visibility;
using vis::VisibilityMap;

namespace {

VisibilityMap scan(const std::string& text) { return lang::swift::extract_symbol_visibilities(text); }

// The first node of the given kind, depth first.
std::optional<TSNode> find_kind(TSNode node, std::string_view kind) {
  // The string_view on the right makes this a comparison of characters and not of pointers.
  if (kind == ts_node_type(node)) return node;
  for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    // Recurses once per tree level, which is fine for the one-line texts used here but not for the
    // nested inputs of the last test.
    if (auto found = find_kind(ts_node_child(node, i), kind)) return found;
  }
  return std::nullopt;
}

}  // namespace

// Open counts as Public and fileprivate as Private. A modifier with "(set)" limits only the
// setter, so "private(set) var" stays Internal. Members of a protocol, enum cases and the second
// name in "var a = 1, b = 2" get no entry.
TEST(SwiftVisibility, DeclarationsAtEveryDepth) {
  struct Case {
    const char* text;
    VisibilityMap expected;
  } cases[] = {
      {"public class Store { func load() {} private var cache = 0 }\n",
       {{"Store", Visibility::Public}, {"load", Visibility::Internal}, {"cache", Visibility::Private}}},
      {"public let shared = instance\n", {{"shared", Visibility::Public}}},
      {"open class Base {}\n", {{"Base", Visibility::Public}}},
      {"fileprivate func stash() {}\n", {{"stash", Visibility::Private}}},
      {"internal struct Item {}\n", {{"Item", Visibility::Internal}}},
      {"public private(set) var count = 0\n", {{"count", Visibility::Public}}},
      {"private(set) var count = 0\n", {{"count", Visibility::Internal}}},
      {"public protocol Drawable { func draw() }\n", {{"Drawable", Visibility::Public}}},
      {"extension Array {}\n", {{"Array", Visibility::Internal}}},
      {"var a = 1, b = 2\n", {{"a", Visibility::Internal}}},
      {"public enum Mode { case on }\nactor Counter {}\n",
       {{"Mode", Visibility::Public}, {"Counter", Visibility::Internal}}},
      {"class A { deinit {} }\n", {{"A", Visibility::Internal}, {"deinit", Visibility::Internal}}},
      // The last initialiser in the file decides the single "init" entry.
      {"struct P { public init() {} }\nstruct Q { private init() {} }\n",
       {{"P", Visibility::Internal}, {"Q", Visibility::Internal}, {"init", Visibility::Private}}},
      // The function's own name, not a parameter's type that the grammar also files as "name".
      {"public func greet(name: String, other: [Int]) -> String { return name }\n",
       {{"greet", Visibility::Public}}},
      {"struct V { public static func == (a: V, b: V) -> Bool { true } }\n",
       {{"V", Visibility::Internal}, {"==", Visibility::Public}}},
      {"func map<T>(_ x: T) -> T { x }\n", {{"map", Visibility::Internal}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text;
}

TEST(SwiftVisibility, ParseVisOnModifierNodes) {
  struct Case {
    const char* modifier;
    Visibility expected;
  } cases[] = {
      {"open", Visibility::Public},        {"public", Visibility::Public},
      {"public(set)", Visibility::Public}, {"private", Visibility::Private},
      {"fileprivate", Visibility::Private}, {"internal", Visibility::Internal},
      {"package", Visibility::Internal},   {"private(set)", Visibility::Internal},
      {"fileprivate(set)", Visibility::Internal},
  };
  for (const auto& c : cases) {
    // A modifier needs a declaration after it to be parsed as one, so a variable is added.
    const std::string text = std::string(c.modifier) + " var x = 0\n";
    auto tree = tarnwick::facts::parse_tree_for_ext("swift", text);
    ASSERT_TRUE(tree.has_value());
    // The node points into the tree, so tree has to stay alive for as long as modifier is used.
    auto modifier = find_kind(ts_tree_root_node(tree->get()), "visibility_modifier");
    ASSERT_TRUE(modifier.has_value()) << text;
    EXPECT_EQ(lang::swift::parse_vis(*modifier, text), c.expected) << c.modifier;
    // A text that the node's range does not fit in gives Internal.
    EXPECT_EQ(lang::swift::parse_vis(*modifier, ""), Visibility::Internal) << c.modifier;
  }
}

TEST(SwiftVisibility, ModifierRangeOffCharacterBoundaries) {
  // The modifier covers bytes 0 to 6. In the other text "publi" takes five bytes and the two-byte
  // letter starts at byte 5, so the range ends between its halves.
  const std::string text = "public var x = 0\n";
  auto tree = tarnwick::facts::parse_tree_for_ext("swift", text);
  ASSERT_TRUE(tree.has_value());
  auto modifier = find_kind(ts_tree_root_node(tree->get()), "visibility_modifier");
  ASSERT_TRUE(modifier.has_value());
  // The same byte range over a text where it ends inside a multi-byte character.
  const std::string other = "publi\xC3\xA9var x = 0\n";
  EXPECT_EQ(lang::swift::parse_vis(*modifier, other), Visibility::Internal);
}

TEST(SwiftVisibility, DeepTreesOnASmallStack) {
  using deep_trees::nest;
  // The nesting sits in a value, before a later declaration, or around the declaration itself. In
  // each case the names beyond or inside the nesting must still be found, and the repeated class C
  // gives a single entry.
  struct Case {
    std::string text;
    VisibilityMap expected;
  } cases[] = {
      {"public func f() { let v = " + nest("[", "", "]") + " }\n",
       {{"f", Visibility::Public}, {"v", Visibility::Internal}}},
      {"private let v = " + nest("[", "1", "]") + "\npublic func g() {}\n",
       {{"g", Visibility::Public}, {"v", Visibility::Private}}},
      {nest("class C { ", "public func h() {}", " }") + "\n", {{"C", Visibility::Internal}, {"h", Visibility::Public}}},
  };
  deep_trees::on_small_stack([&] {
    // The message shows only the first 40 bytes, because the whole nested text would flood the
    // output.
    for (const auto& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.text.substr(0, 40);
  });
}
