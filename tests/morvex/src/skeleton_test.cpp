/*
 * Checks generate_skeleton against a table of small source texts in Rust, JavaScript, TypeScript
 * and Python, plus inputs that it must return untouched. Each row gives a file extension, the
 * source and the exact skeleton expected, and one loop runs them all. The extension alone tells
 * the function which folding rules to use, so the same text can fold under one row and pass
 * through under another.
 */
#include "morvex/src/skeleton.hpp"

#include <gtest/gtest.h>

namespace {

using morvex::skeleton::generate_skeleton;

struct Case {
  const char* name;
  const char* ext;
  // Whole texts, compared byte for byte, so line endings and a missing final newline matter.
  // Folded CRLF input comes out with LF, while the unsupported extension keeps its CRLF.
  std::string in;
  std::string out;
};

// The marker's indent differs by language. In the Rust impl row it stands at four spaces although
// the method sits at eight; in Python it is the header's indent plus four, so a class at two
// spaces gets its marker at six. Blank lines are not counted in Python: three lines between the
// header of a and that of b, one of them blank, give 2.
TEST(Skeleton, FoldsBodiesPerLanguage) {
  const Case cases[] = {
      {"rust one statement", "rs", "fn a() {\n    run();\n}\n", "fn a() {\n    // ... [1 lines omitted]\n}\n"},
      {"rust empty body", "rs", "pub fn a() {\n}\n", "pub fn a() {\n}\n"},
      {"rust brace on its own line", "rs", "fn a(\n  x: u8,\n)\n{\n  x;\n}\n", "fn a(\n  x: u8,\n)\n{\n  x;\n}\n"},
      {"rust one-line fn", "rs", "fn a() { 1 }\nstruct S;\n", "fn a() { 1 }\nstruct S;\n"},
      {"rust impl method", "rs", "impl S {\n        pub fn m(&self) {\n            a();\n            b();\n        }\n}\n",
       "impl S {\n        pub fn m(&self) {\n    // ... [2 lines omitted]\n        }\n}\n"},
      {"rust brace in a string", "rs", "fn a() {\n  let s = \"{\";\n}\nfn b() {}\n", "fn a() {\n"},
      {"rust crlf", "rs", "fn a() {\r\n  x();\r\n}\r\n", "fn a() {\n    // ... [1 lines omitted]\n}\n"},
      {"js export interface", "ts", "export interface Props {\n  a: string;\n}\n",
       "export interface Props {\n  a: string;\n}\n"},
      {"js export types", "ts", "export types X {\n  a;\n}\n", "export types X {\n  a;\n}\n"},
      {"js if block", "js", "if (ready) {\n  go();\n}\n", "if (ready) {\n    // ... [1 lines omitted]\n}\n"},
      {"js one-line arrow", "js", "const f = () => { return 1; };\nx();\n", "const f = () => { return 1; };\nx();\n"},
      {"js class", "js", "class A {\n  m() {\n    x();\n  }\n}\nlet y;\n",
       "class A {\n    // ... [3 lines omitted]\n}\nlet y;\n"},
      {"js import", "js", "import {\n  a,\n} from 'b';\n", "import {\n  a,\n} from 'b';\n"},
      {"js never closes", "js", "function f() {\n  a();\n", "function f() {\n"},
      {"python two functions", "py", "def a():\n    x = 1\n\n    return x\ndef b():\n    pass\n",
       "def a():\n    # ... [2 lines omitted]\ndef b():\n    # ... [1 lines omitted]\n"},
      {"python class", "py", "class A:\n    def m(self):\n        pass\n\nx = 1\n",
       "class A:\n    # ... [2 lines omitted]\nx = 1\n"},  // blank lines in a body are dropped
      {"python nested class indent", "py", "if t:\n  class B:\n    y = 2\n  z = 3\n",
       "if t:\n  class B:\n      # ... [1 lines omitted]\n  z = 3\n"},
      {"python blank body", "py", "def a():\n\n   \ndef b(x,\n      y):\n    pass\n",
       "def a():\ndef b(x,\n      y):\n    pass\n"},
      {"python async and decorators", "py", "@dec\nasync def a():\n    x()\n", "@dec\nasync def a():\n    x()\n"},
      {"python tab indent", "py", "def a():\n\tx()\n", "def a():\n\tx()\n"},
      {"unsupported", "tsx", "a\r\nb", "a\r\nb"},
      {"no extension", "", "fn a() {\n x;\n}", "fn a() {\n x;\n}"},
      {"empty", "rs", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(generate_skeleton(c.in, c.ext), c.out) << c.name;
}

}  // namespace
