/*
 * Feeds short sources in each supported language to extract_functions and compares the records it
 * returns. Most tests go through one helper that compares name, visibility, scope and metadata by
 * position, so the expected lists follow the order of the source. Others look at single fields
 * such as parameter counts, return types, line spans and body measures, or call the liveness rules
 * directly. The last tests cover C++ conversion operators and definitions split by conditional
 * compilation.
 */
#include "tarnwick/src/functions/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace fx = tarnwick::functions::extract;
using tarnwick::functions::model::FunctionDef;
using tarnwick::functions::model::Metadata;
using V = tarnwick::visibility::Visibility;

std::vector<FunctionDef> fns(const char* path, const std::string& source) { return fx::extract_functions(path, source); }

// The four properties compared for each function. An empty scope means the function has none, and
// the metadata is compared as a whole, so an unexpected key fails just like a missing one.
struct Expect {
  const char* name;
  V visibility;
  std::optional<std::string> scope;
  Metadata metadata;
};

// Records are matched by position, with an enclosing function before the ones inside it: Python's
// `run` comes before `inner`.
void check(const char* path, const std::string& source, const std::vector<Expect>& expected) {
  const auto list = fns(path, source);
  std::vector<std::string> names;
  for (const auto& f : list) names.push_back(f.name);
  // This must stop the helper before the loop, which would otherwise index expected past its end.
  // It returns only from the helper, so the calling test goes on with its next check. The names
  // are collected beforehand so that a failure shows what was found.
  ASSERT_EQ(list.size(), expected.size()) << path << "\n" << testing::PrintToString(names);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].name) << path;
    EXPECT_EQ(list[i].visibility, expected[i].visibility) << path << " " << list[i].name;
    EXPECT_EQ(list[i].scope, expected[i].scope) << path << " " << list[i].name;
    EXPECT_EQ(list[i].metadata, expected[i].metadata) << path << " " << list[i].name;
  }
}

// The two values of liveness_visibility in the tables below. The second is expected for functions
// that can run without being called by name, such as constructors, destructors, operators, trait
// implementations and decorated functions; the first is for ordinary ones.
const std::string kRef = "reference_visible";
const std::string kSyn = "syntax_invoked";

// A `pub` function is no more visible than its module: `e` in the private `m` is Internal, `f` in
// the public `n` is Public. The method `fmt` has no `pub` but is Public because it implements a
// trait, and the trait is recorded without its path, as `Display`. An impl gives its type as
// scope, type parameters included (`Stack<T>`), while modules and traits give none. The async key
// is expected on the private `b` but not on the public `a`.
TEST(FunctionRecords, Rust) {
  check("a.rs",
        "pub async fn a() {}\nasync fn b() {}\npub(crate) fn c() {}\nfn d() {}\n"
        "mod m { pub fn e() {} }\npub mod n { pub fn f() {} }\n"
        "impl fmt::Display for Point { fn fmt(&self) {} }\nimpl Point { pub fn g(&self) {} }\n"
        "impl<T> Stack<T> { fn push(&mut self) {} }\ntrait T { fn h(&self) {} }\n",
        {
            {"a", V::Public, {}, {{"liveness_visibility", kRef}}},
            {"b", V::Private, {}, {{"async", "true"}, {"liveness_visibility", kRef}}},
            {"c", V::Internal, {}, {{"liveness_visibility", kRef}}},
            {"d", V::Private, {}, {{"liveness_visibility", kRef}}},
            {"e", V::Internal, {}, {{"liveness_visibility", kRef}}},
            {"f", V::Public, {}, {{"liveness_visibility", kRef}}},
            {"fmt", V::Public, "Point",
             {{"impl_trait", "Display"}, {"liveness_visibility", kSyn}, {"owner_kind", "impl_or_module"},
              {"trait_impl", "true"}}},
            {"g", V::Public, "Point", {{"liveness_visibility", kRef}, {"owner_kind", "impl_or_module"}}},
            {"push", V::Private, "Stack<T>", {{"liveness_visibility", kRef}, {"owner_kind", "impl_or_module"}}},
            {"h", V::Internal, {}, {{"liveness_visibility", kRef}}},
        });
}

TEST(FunctionRecords, Python) {
  check("a.py",
        "class C:\n  @staticmethod\n  @app.route('/x')\n  def run(self):\n    def inner(): pass\n"
        "  def __repr__(self): pass\n  def _load(self): pass\n  def ____(self): pass\n"
        "@dataclass\nclass D:\n  async def go(self): pass\nhandler = lambda e: e\nf(lambda: 1)\n",
        {
            {"run", V::Public, "C", {{"decorators", "staticmethod,app.route"}, {"liveness_visibility", kSyn}}},
            {"inner", V::Public, "C", {{"liveness_visibility", kRef}}},
            {"__repr__", V::Unknown, "C", {{"liveness_visibility", kSyn}}},
            {"_load", V::Private, "C", {{"liveness_visibility", kRef}}},
            {"____", V::Unknown, "C", {{"liveness_visibility", kRef}}},
            {"go", V::Public, "D", {{"async", "true"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
            {"handler", V::Unknown, {}, {{"kind", "lambda"}, {"liveness_visibility", kRef}}},
            {"<lambda:13>", V::Unknown, {}, {{"kind", "lambda"}, {"liveness_visibility", kRef}}},
        });
  // A lambda's parameters are counted but not listed, so the count cannot be derived from the
  // list.
  const auto list = fns("a.py", "f = lambda a, b: a\n");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].parameter_count, 2u);
  EXPECT_TRUE(list[0].parameters.empty());
}

// A top-level function is Public only with `export`, and a method only with an explicit `public`:
// `r` is Internal even though K is exported. A `#` name is Private. The decorator on K marks all
// its methods as invoked by syntax. `const e = 3` leaves no record, since its value is not a
// function.
TEST(FunctionRecords, TypeScript) {
  check("a.ts",
        "export function a(): number { return 1; }\nfunction b() {}\nconst c = () => 1;\n"
        "const d = function () {};\nconst e = 3;\n"
        "@Component({})\nexport class K {\n  #p() {}\n  protected q() {}\n  r() {}\n  public s(): void {}\n"
        "  constructor() {}\n}\n",
        {
            {"a", V::Public, {}, {{"kind", "function_declaration"}, {"liveness_visibility", kRef}}},
            {"b", V::Internal, {}, {{"kind", "function_declaration"}, {"liveness_visibility", kRef}}},
            {"c", V::Internal, {}, {{"kind", "arrow_function"}, {"liveness_visibility", kRef}}},
            {"d", V::Internal, {}, {{"kind", "function"}, {"liveness_visibility", kRef}}},
            {"#p", V::Private, "K", {{"kind", "method_definition"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
            {"q", V::Internal, "K", {{"kind", "method_definition"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
            {"r", V::Internal, "K", {{"kind", "method_definition"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
            {"s", V::Public, "K", {{"kind", "method_definition"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
            {"constructor", V::Internal, "K", {{"kind", "method_definition"}, {"liveness_visibility", kSyn}, {"owning_type_activated", "true"}}},
        });
  // The methods of an abstract class are scoped to it like those of any class.
  check("b.ts", "export abstract class Base {\n  abstract m(): void;\n  run() {}\n}\n",
        {{"run", V::Internal, "Base", {{"kind", "method_definition"}, {"liveness_visibility", kRef}}}});
  // The counterpart to K: an exported class without a decorator leaves its method at the ordinary
  // liveness, with no owning_type_activated key.
  check("c.ts", "export class Plain {\n  run() {}\n}\n",
        {{"run", V::Internal, "Plain", {{"kind", "method_definition"}, {"liveness_visibility", kRef}}}});
  const auto list = fns("a.ts", "export function a(x: number): number { return x; }\n");
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0].return_type.has_value());
  EXPECT_EQ(list[0].return_type->text, "number");
  // Both sources would be valid in their languages, so it is the extension that makes the result
  // empty.
  EXPECT_TRUE(fns("a.cjs", "function a() {}").empty());
  EXPECT_TRUE(fns("a.pyi", "def a(): pass").empty());
}

// Visibility comes from the member's own modifier and not from the type: `deinit` is Internal
// inside a public class. `init`, `deinit`, the operator and the `override` method are all invoked
// by syntax, while the private `x` needs a reference. The empty protocol adds no record.
TEST(FunctionRecords, Swift) {
  check("a.swift",
        "public class A {\n  public init() {}\n  deinit {}\n  override func load() { asyncLoad() }\n"
        "  static func + (a: A, b: A) -> A { a }\n  private func x() {}\n}\nprotocol P { }\n",
        {
            {"init", V::Public, "A", {{"liveness_visibility", kSyn}}},
            {"deinit", V::Internal, "A", {{"liveness_visibility", kSyn}}},
            {"load", V::Internal, "A", {{"async", "true"}, {"liveness_visibility", kSyn}, {"override", "true"}}},
            {"+", V::Internal, "A", {{"liveness_visibility", kSyn}, {"static", "true"}}},
            {"x", V::Private, "A", {{"liveness_visibility", kRef}}},
        });
}

// Members take the visibility of their access section, with `protected` read as Internal. Before
// any label a class is Private, as for `a`, and a struct is Public, as for `d`. A definition
// outside its class takes its scope from the qualifier, as `resize` does, but an enclosing
// namespace wins: `draw` gets `ui` and not `Widget`. For `hidden`, name and scope come out equal,
// as they do for a constructor, and the expected liveness is the same as for one.
TEST(FunctionRecords, Cpp) {
  check("w.cpp",
        "class Widget {\n  void a() {}\npublic:\n  Widget() {}\n  ~Widget() {}\n  bool operator==(int) { return 1; }\n"
        "protected:\n  void b() {}\nprivate:\n  void c() {}\n};\nstruct S { void d() {} };\n"
        "void Widget::resize(int w) {}\nnamespace ui { void Widget::draw() {} }\n"
        "namespace { void hidden() {} }\nstatic void st() {}\nint keep() { static int n = 0; return n; }\n"
        "template <class T> T id(T v) { return v; }\n#ifdef X\nvoid maybe() {}\n#endif\n",
        {
            {"a", V::Private, "Widget", {{"liveness_visibility", kRef}}},
            {"Widget", V::Public, "Widget", {{"liveness_visibility", kSyn}}},
            {"~Widget", V::Public, "Widget", {{"liveness_visibility", kSyn}}},
            {"operator==", V::Public, "Widget", {{"liveness_visibility", kSyn}}},
            {"b", V::Internal, "Widget", {{"liveness_visibility", kRef}}},
            {"c", V::Private, "Widget", {{"liveness_visibility", kRef}}},
            {"d", V::Public, "S", {{"liveness_visibility", kRef}}},
            {"resize", V::Internal, "Widget", {{"liveness_visibility", kRef}, {"qualified", "true"}}},
            {"draw", V::Internal, "ui", {{"liveness_visibility", kRef}, {"qualified", "true"}}},
            // An anonymous namespace is named after its first identifier, here the function's own name.
            {"hidden", V::Internal, "hidden", {{"liveness_visibility", kSyn}}},
            {"st", V::Internal, {}, {{"liveness_visibility", kRef}}},
            {"keep", V::Internal, {}, {{"liveness_visibility", kRef}}},
            {"id", V::Internal, {}, {{"cpp_invisibility", "template-dependent"}, {"liveness_visibility", kRef}, {"template", "true"}}},
            {"maybe", V::Internal, {}, {{"cpp_invisibility", "macro-conditional"}, {"liveness_visibility", kRef}}},
        });
  // In a header, free functions are Public instead of Internal. Only one reason is kept under
  // cpp_invisibility: for `g`, which is both in a header and inside `#ifdef`, it is the
  // conditional one.
  check("w.hpp", "namespace app { void f() {} }\n#ifdef X\nvoid g() {}\n#endif\n",
        {{"f", V::Public, "app", {{"cpp_invisibility", "header-defined"}, {"liveness_visibility", kRef}}},
         {"g", V::Public, {}, {{"cpp_invisibility", "macro-conditional"}, {"liveness_visibility", kRef}}}});
  // The function pointer counts as one parameter and the ellipsis as another, which makes three.
  const auto list = fns("w.cpp", "int f(const char *p, int (*fp)(int), ...) { return 0; }\n");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].parameter_count, 3u);
  ASSERT_TRUE(list[0].return_type.has_value());
  EXPECT_EQ(list[0].return_type->text, "int");
}

// The grammar reads a class behind an export macro as a function definition; it is a
// type, not a function named after the class.
TEST(FunctionRecords, CppClassBehindMacroIsNoFunction) {
  EXPECT_TRUE(fns("w.h", "class EXPORT_MACRO Widget { int a; void f(); };\n").empty());
}

// Visibility follows the first letter of the name, so `Start` is Public and `load` Internal. Only
// the lower-case `init` is invoked by the language; `Init` is an ordinary function. The receiver
// loses its `*` and its package, so `pkg.Handler` becomes `Handler`, and receiver_kind appears
// only for a pointer. A function literal gets a record of its own after the function around it,
// and has no scope.
TEST(FunctionRecords, Go) {
  check("a.go",
        "package p\nfunc (s *Server) Start() { go func() {}() }\nfunc load() {}\nfunc init() {}\nfunc Init() {}\n"
        "func (pkg.Handler) Serve() {}\n",
        {
            {"Start", V::Public, "Server", {{"liveness_visibility", kRef}, {"receiver", "Server"}, {"receiver_kind", "pointer"}}},
            {"<anonymous>", V::Internal, {}, {{"kind", "func_literal"}, {"liveness_visibility", kRef}}},
            {"load", V::Internal, {}, {{"liveness_visibility", kRef}}},
            {"init", V::Internal, {}, {{"liveness_visibility", kSyn}}},
            {"Init", V::Public, {}, {{"liveness_visibility", kRef}}},
            {"Serve", V::Public, "Handler", {{"liveness_visibility", kRef}, {"receiver", "Handler"}}},
        });
}

TEST(FunctionRecords, SpansAndBodyMeasures) {
  const auto list = fns("a.rs", "struct P;\nimpl P {\n  fn area(&self) -> u32 {\n    if self.w > 0 { self.w } else { self.h }\n  }\n}\n");
  ASSERT_EQ(list.size(), 1u);
  const FunctionDef& f = list[0];
  EXPECT_EQ(f.start_line, 3u);
  EXPECT_EQ(f.end_line, 5u);
  EXPECT_EQ(f.name_line, 3u);
  // Lines count from 1 but columns from 0: two spaces and `fn ` put the name at column 5.
  EXPECT_EQ(f.name_column, 5u);
  // The `if` and its `else` add one each, and since nothing is nested inside them the depth stays
  // at 1.
  EXPECT_EQ(f.cognitive_complexity, 2u);
  EXPECT_EQ(f.max_nesting_depth, 1u);
  EXPECT_EQ(f.branch_count, 2u);
  // The fields come sorted and without repeats: `w` is read twice, and before `h`, yet appears
  // once and second.
  EXPECT_EQ(f.self_field_accesses, (std::vector<std::string>{"h", "w"}));
  // The receiver `&self` is counted as a parameter.
  EXPECT_EQ(f.parameter_count, 1u);
  EXPECT_EQ(f.return_type->text, "u32");
  EXPECT_GT(f.body_token_count, 10u);
}

// Operator names are judged by language and by the whole name: `==` passes for Swift, but `+x`
// fails because of its letter. The metadata keys are read in different ways. An
// owning_type_activated of "false" does not count and neither does an empty decorators value,
// whereas impl_trait counts by being present, even when empty.
TEST(Liveness, Rules) {
  EXPECT_TRUE(fx::classify_function_liveness("operator", "cpp", {}, {}));
  EXPECT_FALSE(fx::classify_function_liveness("+x", "swift", {}, {}));
  EXPECT_TRUE(fx::classify_function_liveness("==", "swift", {}, {}));
  EXPECT_FALSE(fx::classify_function_liveness("f", "rs", {}, {{"owning_type_activated", "false"}}));
  EXPECT_TRUE(fx::classify_function_liveness("f", "rs", {}, {{"impl_trait", ""}}));
  EXPECT_FALSE(fx::classify_function_liveness("f", "py", {}, {{"decorators", ""}}));
  EXPECT_FALSE(fx::is_operator(""));
  EXPECT_FALSE(fx::is_operator("→"));
}

TEST(FunctionRecords, UnknownOrEmpty) {
  EXPECT_TRUE(fns("a.java", "void f() {}").empty());
  // Extensions are case-sensitive: the same source under `a.rs` would give a record.
  EXPECT_TRUE(fns("a.RS", "fn f() {}").empty());
  EXPECT_TRUE(fns("a.rs", "").empty());
}

}  // namespace

// Conditional compilation that splits a definition between its branches (a cut of
// ninja's disk_interface.cc and util.cc): every function is still found, read in its
// first branch.
TEST(FunctionRecords, CppConversionOperatorsAreNamedByTheirType) {
  // The name is the word `operator` followed by the target type, without `explicit`, the parameter
  // list or `const`. The ordinary method `ok` is in the source to show that it keeps its plain
  // name.
  std::vector<std::string> names;
  for (const auto& f : fns("r.hpp", "struct R {\n  explicit operator bool() const { return ok(); }\n"
                                    "  operator std::string() const { return s; }\n  bool ok() const { return 1; }\n};\n")) {
    names.push_back(f.name);
  }
  EXPECT_THAT(names, testing::ElementsAre("operator bool", "operator std::string", "ok"));
  // Outside the class the qualifier `R` moves into the scope and is not part of the name. In
  // `my_operator::run` the word `operator` is only the tail of an identifier, so it must not be
  // taken for a conversion operator.
  check("r.cpp", "R::operator std::string() const { return s; }\nbool my_operator::run() { return 1; }\n",
        {{"operator std::string", V::Internal, "R", {{"liveness_visibility", kSyn}, {"qualified", "true"}}},
         {"run", V::Internal, "my_operator", {{"liveness_visibility", kRef}, {"qualified", "true"}}}});
}

TEST(FunctionRecords, CppDefinitionsSplitByConditionalCompilation) {
  // In ReadFile both branches open the same `if` with a brace of their own, while a single brace
  // after `#endif` closes it. Counting both would leave one brace open, and the body would run on
  // into Stat.
  const std::string source =
      "RealDiskInterface::RealDiskInterface()\n"
      "#ifdef _WIN32\n"
      ": use_cache_(false), long_paths_enabled_(false) {\n"
      "  HINSTANCE ntdll_lib = ::GetModuleHandleW(L\"ntdll\");\n"
      "}\n"
      "#else\n"
      "{}\n"
      "#endif\n"
      "\n"
      "int ReadFile(const string& path, string* contents, string* err) {\n"
      "  FILE* f = fopen(path.c_str(), \"rb\");\n"
      "#ifdef __USE_LARGEFILE64\n"
      "  struct stat64 st;\n"
      "  if (fstat64(fileno(f), &st) < 0) {\n"
      "#else\n"
      "  struct stat st;\n"
      "  if (fstat(fileno(f), &st) < 0) {\n"
      "#endif\n"
      "    return -errno;\n"
      "  }\n"
      "  return 0;\n"
      "}\n"
      "\n"
      "TimeStamp RealDiskInterface::Stat(const string& path, string* err) const {\n"
      "  return 0;\n"
      "}\n";
  const auto list = fns("disk_interface.cc", source);
  std::vector<std::string> got;
  // Name and line range are joined into one string, so a failure shows where a function was
  // thought to begin and end.
  for (const auto& f : list) got.push_back(f.name + "@" + std::to_string(f.start_line) + "-" + std::to_string(f.end_line));
  EXPECT_THAT(got, testing::ElementsAre("RealDiskInterface@1-5", "ReadFile@10-22", "Stat@24-26"));
}
