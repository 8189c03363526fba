/*
 * Checks the error-handling extractor on short snippets, where the path's extension picks the
 * rules to apply. The first test reduces each result to its pattern names and compares whole
 * lists, so order and repeats count as much as the names do. The second looks into the sites
 * themselves, at category, start line and enclosing function.
 */
#include "tarnwick/src/error_handling/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace ee = tarnwick::error_handling::extract;
using C = tarnwick::error_handling::model::ErrorHandlingCategory;

std::vector<std::string> patterns(const char* path, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& s : ee::extract_error_handling(path, text)) out.push_back(s.pattern);
  return out;
}

TEST(ErrorHandling, PatternsPerLanguage) {
  using P = std::vector<std::string>;
  // One statement can give two sites: in the Go text, the if that returns err yields
  // go.if_err_return and then go.return_err. A Python handler gives one: a bare except holding
  // just pass counts as python.except_pass, while the bare one that raises counts as
  // python.bare_except.
  struct Case {
    const char* path;
    const char* text;
    // Empty for a.RS, because the extension is matched with its case, and for a.java, although its
    // text has an empty catch.
    P expected;
  } cases[] = {
      {"a.rs", "fn f() { a.unwrap().len(); b.unwrap().expect(\"x\"); g()?; panic !(\"x\"); std::panic!(\"y\"); todo!(); debug_assert!(x); }",
       {"rust.unwrap", "rust.unwrap", "rust.unwrap", "rust.unwrap", "rust.question_mark", "rust.panic_macro", "rust.assert_macro"}},
      {"a.py",
       "try:\n  f()\nexcept:\n  pass\ntry:\n  f()\nexcept:\n  raise\ntry:\n  f()\nexcept ValueError:\n  raise\n"
       "try:\n  f()\nexcept E:\n  if x:\n    pass\n  else:\n    g()\ntry:\n  f()\nexcept E:\n  logging.warning('x')\n"
       "try:\n  f()\nexcept* E:\n  pass\n",
       {"python.except_pass", "python.bare_except", "python.except_reraise", "python.except_pass", "python.logged_continue",
        "python.except_pass"}},
      {"a.ts",
       "try { f(); } catch (e) {}\ntry { f(); } catch (e) { /* only */ }\ntry { f(); } catch (e) { console.error(e); throw e; }\n"
       "try { f(); } catch (e) { // console.log later\n}\n",
       {"typescript.empty_catch", "typescript.logged_continue"}},
      {"a.go",
       "package p\nfunc f() error {\n  if err != nil { log(err) }\n  if err != nil { return err }\n  _ = err\n"
       "  defer func() { recover() }()\n  panic(\"x\")\n  return nil, err\n}\n",
       {"go.if_err_handled", "go.if_err_return", "go.return_err", "go.blank_err_assign", "go.recover", "go.panic",
        "go.return_err"}},
      {"a.cpp", "void f() { try { g(); } catch (...) {} try { g(); } catch (E& e) { std::cerr << e.what(); } }",
       {"cpp.empty_catch", "cpp.logged_continue"}},
      {"a.swift",
       "func f() {\n  let a = try? g()\n  let b = try! g()\n  do { try g() } catch { }\n"
       "  do { try g() } catch { throw E.x }\n  do { try g() } catch { print(error) }\n"
       "  do { try g() } catch { print(error); return }\n}\n",
       {"swift.try_optional", "swift.try_forced", "swift.try_propagated", "swift.empty_catch", "swift.try_propagated",
        "swift.catch_rethrow", "swift.try_propagated", "swift.logged_continue", "swift.try_propagated"}},
      {"a.RS", "fn f() { a.unwrap(); }", {}},
      {"a.java", "class A { void f() { try {} catch (E e) {} } }", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(patterns(c.path, c.text), c.expected) << c.path;
}

TEST(ErrorHandling, CategoriesAndEnclosingFunction) {
  const auto sites = ee::extract_error_handling("a.rs", "fn outer() {\n  fn inner() { x.unwrap(); }\n}\nconst X: u8 = y.unwrap();\n");
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].category, C::Panic);
  // The unwrap stands in inner, yet the site is attributed to the outermost function around it.
  EXPECT_EQ(sites[0].function_name, std::optional<std::string>("outer"));
  EXPECT_EQ(sites[0].start_line, 2u);
  // The second unwrap initialises a top-level constant, so there is no function to name and the
  // field stays unset.
  EXPECT_FALSE(sites[1].function_name.has_value());
}

}  // namespace
