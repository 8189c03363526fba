/*
 * Checks how type texts are taken from a syntax tree, at two levels. Some tests call
 * collect_type_texts on a chosen node and see the texts below it; the others walk a whole source
 * and look at the parameter and return types that end up in the accumulator. Both compare sorted
 * sets, so an inner type that occurs twice is listed once.
 */
#include "tarnwick/src/harvester/tree/signatures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "../walk_fixture.hpp"

namespace hv = tarnwick::harvester;
namespace sig = tarnwick::harvester::tree::signatures;
using harvest_fixture::find_kind;
using harvest_fixture::walk_source;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::vector<std::string> v(const std::set<std::string>& s) { return {s.begin(), s.end()}; }

// Type texts below the first node of `kind`.
std::vector<std::string> types_below(std::string_view ext, const std::string& source, std::string_view kind) {
  auto tree = tarnwick::facts::parse_tree_for_ext(ext, source);
  // The ASSERT_ macros return without a value and so cannot be used in a function that returns a
  // vector.
  EXPECT_TRUE(tree.has_value());
  // The node points into the tree, so the tree has to stay alive until the texts have been
  // collected.
  TSNode node = find_kind(ts_tree_root_node(tree->get()), kind);
  EXPECT_FALSE(ts_node_is_null(node)) << kind;
  std::set<std::string> out;
  // Nodes hold byte offsets and no text, so this must be the same source that was parsed.
  sig::collect_type_texts(node, source, out);
  return v(out);
}

}  // namespace

TEST(TypeTexts, CompoundTypesRecordEveryInnerType) {
  // Go: the parameter declaration and its type.
  EXPECT_THAT(types_below("go", "package p\nfunc F(x int) error { return nil }\n", "parameter_list"),
              ElementsAre("int", "x int"));
  // Rust: a generic over the unit type and a type identifier.
  EXPECT_THAT(types_below("rs", "pub fn f() -> Result<(), Error> { Ok(()) }\n", "generic_type"),
              ElementsAre("()", "Error", "Result", "Result<(), Error>"));
  // Rust: variadic parameters of foreign functions.
  EXPECT_THAT(types_below("rs", "extern \"C\" { fn printf(fmt: *const u8, ...); }\n", "parameters"),
              ElementsAre("*const u8", "...", "u8"));
  // TypeScript: the annotation keeps its colon.
  EXPECT_THAT(types_below("ts", "function f(a: string) {}\n", "formal_parameters"), ElementsAre(": string", "string"));
}

TEST(TypeTexts, MultiLineTypesBecomeOneLine) {
  // Each newline or tab turns into one space and runs are not merged: "<\n\tstring" becomes "<
  // string" with two spaces, and the lone newline before ">" becomes one.
  EXPECT_THAT(types_below("ts", "function f(a: Map<\n\tstring,\n\tnumber\n>) {}\n", "generic_type"),
              ElementsAre("Map", "Map<  string,  number >", "number", "string"));
}

TEST(CppSignature, ReturnTypeAsWrittenAndParameterTypes) {
  const auto acc = walk_source("cpp",
                               "std::vector<std::pair<int, long>> build(const Item& item, unsigned count) {\n"
                               "  return {};\n}\n");
  EXPECT_THAT(v(acc.return_types), ElementsAre("std::vector<std::pair<int, long>>"));
  // "Item" is added beside its declaration, but "unsigned count" brings no separate "unsigned".
  EXPECT_THAT(v(acc.param_types), ElementsAre("Item", "const Item& item", "unsigned count"));
}

TEST(PythonSignature, AnnotationsAfterTheColon) {
  const auto acc = walk_source("py",
                               "def f(plain, typed: int, default: str = 'x', *rest: bytes, **kw: Any) -> \"Result\":\n"
                               "    pass\n"
                               "def g(a,\n      b: Dict[str,\n              int],\n) -> None:\n"
                               "    pass\n");
  // Here the text keeps its line breaks, unlike the TypeScript types above. The comma inside
  // "Dict[str, int]" does not end the parameter, a default value stays with its type, and the bare
  // parameters "plain" and "a" give nothing.
  EXPECT_THAT(v(acc.param_types), ElementsAre("Any", "Dict[str,\n              int]", "bytes", "int", "str = 'x'"));
  // A quoted forward reference keeps its quotes.
  EXPECT_THAT(v(acc.return_types), ElementsAre("\"Result\"", "None"));
}

TEST(PythonSignature, FunctionWithoutAnnotationsRecordsNothing) {
  const auto acc = walk_source("py", "def f(a, b=1):\n    pass\n");
  // A default value alone, as in "b=1", is not taken for a type.
  EXPECT_THAT(acc.param_types, IsEmpty());
  EXPECT_THAT(acc.return_types, IsEmpty());
}
