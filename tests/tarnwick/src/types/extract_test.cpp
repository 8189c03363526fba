/*
 * Runs the type extractor on short sources in each supported language and compares the records it
 * returns. Most tests go through check, which matches name, kind, visibility and the two counts
 * row by row in the order of extraction; a few compare the field records themselves, with their
 * types and wire names. The path passed in selects the language by its extension and, for C++,
 * also affects visibility. The serde and Go tag helpers are tested directly for inputs that are
 * awkward to reach through a whole source.
 */
#include "tarnwick/src/types/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tarnwick/src/types/helpers.hpp"

namespace {

namespace tx = tarnwick::types::extract;
namespace th = tarnwick::types::helpers;
using tarnwick::types::model::FieldDef;
using tarnwick::types::model::TypeDef;
using K = tarnwick::types::model::TypeKind;
using V = tarnwick::visibility::Visibility;

// One expected record. The numbers are compared with field_count and method_count, not with the
// length of the fields list.
struct Row {
  const char* name;
  K kind;
  V visibility;
  std::uint64_t fields;
  std::uint64_t methods;
};

void check(const char* path, const std::string& source, const std::vector<Row>& rows) {
  const auto list = tx::extract_types(path, source);
  std::vector<std::string> names;
  for (const auto& t : list) names.push_back(t.name);
  // A mismatch prints the names found and leaves check before the loop could index past the end;
  // the calling test carries on.
  ASSERT_EQ(list.size(), rows.size()) << path << " " << testing::PrintToString(names);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(list[i].name, rows[i].name) << path;
    EXPECT_EQ(list[i].kind, rows[i].kind) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].visibility, rows[i].visibility) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].field_count, rows[i].fields) << path << " " << rows[i].name;
    EXPECT_EQ(list[i].method_count, rows[i].methods) << path << " " << rows[i].name;
  }
}

std::optional<std::string> s(const char* v) { return std::string(v); }
const std::optional<std::string> none;

TEST(TypeRecords, Rust) {
  // The method of S comes from its separate impl block. Enum variants count as fields whatever
  // they hold, a trait counts functions with and without a body but not its constant, and a struct
  // inside a function is found too. pub(crate) maps to Internal.
  check("a.rs",
        "pub(crate) struct S { pub a: u8, b: u8 }\nstruct Unit;\nenum E { A, B(u8), C { x: u8 } }\n"
        "pub trait T { fn a(&self); fn b(&self) {} const C: u8; }\nimpl S { fn new() -> S { S { a: 0, b: 0 } } }\n"
        "fn f() { struct Inner; }\nstruct P(pub u8, String);\n",
        {{"S", K::Struct, V::Internal, 2, 1},
         {"Unit", K::Struct, V::Private, 0, 0},
         {"E", K::Enum, V::Private, 3, 0},
         {"T", K::Trait, V::Public, 0, 2},
         {"Inner", K::Struct, V::Private, 0, 0},
         {"P", K::Struct, V::Private, 2, 0}});
  const auto list = tx::extract_types("a.rs", "struct P(pub u8, String);\nstruct S { pub a: u8, b: u8 }\n");
  // Tuple struct fields have a type but no name, and each keeps its own visibility.
  EXPECT_EQ(list[0].fields, (std::vector<FieldDef>{{none, s("u8"), none, V::Public}, {none, s("String"), none, V::Private}}));
  EXPECT_EQ(list[1].fields, (std::vector<FieldDef>{{s("a"), s("u8"), none, V::Public}, {s("b"), s("u8"), none, V::Private}}));
}

// Joins the wire names of all fields of all types in source order; none stands for a field without
// a separate wire name.
std::vector<std::optional<std::string>> wire_names(const std::string& source) {
  std::vector<std::optional<std::string>> out;
  for (const auto& t : tx::extract_types("a.rs", source)) {
    for (const auto& f : t.fields) out.push_back(f.wire_name);
  }
  return out;
}

TEST(TypeRecords, SerdeRenames) {
  using W = std::vector<std::optional<std::string>>;
  // A doc comment between the attribute and the struct cuts the link, so rename_all has no effect
  // here. The next case puts the comment first and the attribute works.
  EXPECT_EQ(wire_names("#[derive(Serialize)]\n#[serde(rename_all = \"camelCase\")]\n/// doc\npub struct S { user_id: u64 }\n"),
            (W{none}));
  // Without its own rename a field follows camelCase: user_id becomes userId, a__b becomes aB and
  // _x becomes X. A rename on the field wins, giving id. The comment after the attribute of y cuts
  // it off, so y falls back to the struct rule, as does z_z, whose nested serialize form is not
  // read.
  EXPECT_EQ(wire_names("/// doc\n#[derive(Serialize)]\n#[serde(rename_all = \"camelCase\")]\npub struct S {\n"
                       "  user_id: u64,\n  #[serde(rename = \"id\")]\n  key: u64,\n  a__b: u8,\n  _x: u8,\n"
                       "  #[serde(rename = \"x\")]\n  // cut\n  y: u8,\n  #[serde(rename(serialize = \"z\"))]\n  z_z: u8,\n}\n"),
            (W{s("userId"), s("id"), s("aB"), s("X"), s("y"), s("zZ")}));
  // A name that is already in snake_case gives none, not a wire name equal to the field name.
  EXPECT_EQ(wire_names("#[serde(rename_all = \"snake_case\")]\nstruct S { a_b: u8 }\n"), (W{none}));
  // Upper-casing follows Unicode and may lengthen the text: ß turns into SS. The PascalCase case
  // below does the same for é and drops the trailing underscores.
  EXPECT_EQ(wire_names("#[serde(rename_all = \"SCREAMING-KEBAB-CASE\")]\nstruct S { straße_x: u8 }\n"), (W{s("STRASSE-X")}));
  EXPECT_EQ(wire_names("#[serde(rename_all = \"PascalCase\")]\nstruct S { élan_x__: u8 }\n"), (W{s("ÉlanX")}));
  EXPECT_EQ(wire_names("struct S { #[serde(rename = \"a\\\"b\")] k: u8 }\n"), (W{s("a\\")}));
  EXPECT_EQ(th::serde_rename_all("#[serde(default, rename_all=\"kebab-case\")]"), s("kebab-case"));
  // An empty quoted string is a value and differs from none. The text must begin with the quote,
  // so the next line finds nothing.
  EXPECT_EQ(th::extract_quoted_str("\"\""), s(""));
  EXPECT_EQ(th::extract_quoted_str("x\"a\""), none);
}

TEST(TypeRecords, Go) {
  // "X, Y int" declares two fields at once, making three with label. Move counts for Point through
  // its pointer receiver. The embedded io.Seeker adds no method to ReadCloser. Visibility follows
  // the case of the first letter.
  check("a.go",
        "package p\ntype Point struct { X, Y int; label string }\ntype (a int; B = string)\n"
        "type ReadCloser interface { Read(p []byte) (int, error); Close() error; io.Seeker }\n"
        "type Empty struct{}\nfunc (p *Point) Move() {}\n",
        {{"Point", K::Struct, V::Public, 3, 1},
         {"a", K::TypeAlias, V::Internal, 0, 0},
         {"B", K::TypeAlias, V::Public, 0, 0},
         {"ReadCloser", K::Interface, V::Public, 0, 2},
         {"Empty", K::Struct, V::Public, 0, 0}});
  const auto list = tx::extract_types("a.go", "package p\ntype T struct {\n  ID int `json:\"user_id,omitempty\"`\n  *Base\n"
                                               "  io.Reader\n  X int `json:\"-\"`\n  Ünï int\n}\n");
  ASSERT_EQ(list.size(), 1u);
  // The wire name is the tag text before the comma, and "-" gives none. An embedded *Base takes
  // its type as its name, without the star. The capital Ü makes a field public, so the case test
  // is not limited to ASCII.
  EXPECT_EQ(list[0].fields,
            (std::vector<FieldDef>{{s("ID"), s("int"), s("user_id"), V::Public},
                                   {s("Base"), s("Base"), none, V::Public},
                                   {s("io.Reader"), s("io.Reader"), none, V::Internal},
                                   {s("X"), s("int"), none, V::Public},
                                   {s("Ünï"), s("int"), none, V::Public}}));
  // With nothing before the comma the tag sets options but no name.
  EXPECT_EQ(th::go_json_tag_wire_name("`json:\",omitempty\"`"), none);
  EXPECT_EQ(th::go_json_tag_wire_name("`xml:\"a\"`"), none);
  EXPECT_EQ(th::go_json_tag_wire_name(" json:\"id\" "), s("id"));
}

TEST(TypeRecords, PythonAndTypeScript) {
  // A leading underscore makes the class private, a method with a property decorator still counts
  // as a method, and a decorated class is found like a plain one.
  check("a.py",
        "class _Cache:\n  \"\"\"Doc.\"\"\"\n  size: int = 0\n  def a(self): pass\n  @property\n  def b(self): pass\n"
        "class A: pass\n@dataclass\nclass D:\n  x: int\n",
        {{"_Cache", K::Class, V::Private, 2, 2}, {"A", K::Class, V::Public, 0, 0}, {"D", K::Class, V::Public, 1, 0}});
  // Y is found through the name inside the class expression, while the unnamed class assigned to Z
  // yields no record. export decides between Public and Internal, and a type alias counts no
  // fields even when it names an object type.
  check("a.ts",
        "export default class A { x = 1; m() {} }\nexport class B {}\nclass C {}\nconst X = class Y {};\n"
        "const Z = class {};\nenum E { A, B = 2, C }\ninterface I { a: string; m(): void }\ntype T = { a: string };\n",
        {{"A", K::Class, V::Public, 1, 1},
         {"B", K::Class, V::Public, 0, 0},
         {"C", K::Class, V::Internal, 0, 0},
         {"Y", K::Class, V::Internal, 0, 0},
         {"E", K::Enum, V::Internal, 2, 0},
         {"I", K::Interface, V::Internal, 1, 1},
         {"T", K::TypeAlias, V::Internal, 0, 0}});
  // Abstract classes are classes, their methods counted (abstract signatures are no methods).
  check("b.ts",
        "export abstract class ZodType<O = any> {\n  abstract _parse(i: number): O;\n  parse(d: unknown) { return d; }\n"
        "  n = 1;\n}\nabstract class Inner { run() {} }\n",
        {{"ZodType", K::Class, V::Public, 1, 1}, {"Inner", K::Class, V::Internal, 0, 1}});
}

TEST(TypeRecords, Swift) {
  // An extension adds its method to both types named S, because it is matched by name alone, and
  // also gets a record of its own with kind Class. Protocols map to Interface and actors to Class.
  check("a.swift",
        "public protocol P {}\nactor A {}\nfileprivate struct S { var a: Int; let b: Int }\nstruct S {}\n"
        "enum E { case a, b }\nextension S { func f() {} }\n",
        {{"P", K::Interface, V::Public, 0, 0},
         {"A", K::Class, V::Internal, 0, 0},
         {"S", K::Struct, V::Private, 2, 1},
         {"S", K::Struct, V::Internal, 0, 1},
         {"E", K::Enum, V::Internal, 0, 0},
         {"S", K::Class, V::Internal, 0, 1}});
}

TEST(TypeRecords, Cpp) {
  // The three declarations of A give a single record without fields, so the x of b::A is not
  // counted. A namespace called detail makes its types Internal, also when written as a::detail.
  // "struct S *p" merely uses a type and gives no record, and the union is listed as a Struct.
  check("widget.h",
        "namespace detail { class Impl { }; }\nnamespace app { class W { int a; int b; void f(); }; }\n"
        "class A;\nclass A { };\nnamespace b { class A { int x; }; }\ntemplate <> struct hash<W> { };\n"
        "enum Color c;\nstruct S *p;\nusing Handle = int;\ntypedef int Handle2;\n"
        "typedef struct Point { int x; } Point;\nunion U;\nstruct { int q; } anon;\nnamespace a::detail { struct Z {}; }\n",
        {{"Impl", K::Class, V::Internal, 0, 0},
         {"W", K::Class, V::Public, 2, 1},
         {"A", K::Class, V::Public, 0, 0},
         {"hash<W>", K::Class, V::Internal, 0, 0},
         {"Color", K::Enum, V::Public, 0, 0},
         {"Handle", K::TypeAlias, V::Public, 0, 0},
         {"Handle2", K::TypeAlias, V::Public, 0, 0},
         {"Point", K::Struct, V::Public, 0, 0},
         {"U", K::Struct, V::Public, 0, 0},
         {"q", K::Class, V::Public, 1, 0},
         {"Z", K::Class, V::Internal, 0, 0}});
  // The same kind of class that is Public in a header is Internal in a .cpp file. An enum without
  // a name is listed under its first enumerator, here A.
  check("widget.cpp", "class W { int a; };\nenum { A, B };\n", {{"W", K::Class, V::Internal, 1, 0}, {"A", K::Enum, V::Internal, 2, 0}});
}

// The grammar reads a class behind an export macro as a function definition whose
// members are declarations; it is recovered as the class with its member counts.
TEST(TypeRecords, CppClassBehindMacro) {
  // The header path makes the recovered class Public, as with an ordinary one.
  check("w.h", "class EXPORT_MACRO Widget { int a; void f(); };\n", {{"Widget", K::Class, V::Public, 1, 1}});
}

TEST(TypeRecords, UnknownExtensions) {
  // Extensions are compared with regard to case: .RS and .Py match no language, and the result is
  // an empty list rather than an error.
  EXPECT_TRUE(tx::extract_types("lib.RS", "struct S;").empty());
  EXPECT_TRUE(tx::extract_types("tool.Py", "class A: pass").empty());
}

}  // namespace
