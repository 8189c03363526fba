/*
 * Checks how a function that merely hands its work to one other call is recognised, first on bare
 * function text and then on whole files. single_call_target works on the text and gives the
 * callee's name, or nothing when there is no single one. The two thin_wrappers functions start
 * from line ranges with token counts, given as spans or as function records, and return an entry
 * for each function that qualifies.
 */
#include "tarnwick/src/thin_wrapper.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/function_record_fixture.hpp"
#include "tarnwick/src/lines.hpp"

namespace tw = tarnwick::thin_wrapper;
using tarnwick::function_span::FunctionSpan;

TEST(ThinWrapper, SingleCallTarget) {
  // Constructor-like calls count too, so Some(compute()) has two. Names such as println!, assert,
  // vec and isinstance do not, which is why p still resolves to run. A method call yields just its
  // last name: self.items.len() gives len.
  struct Case {
    const char* text;
    const char* own_name;
    std::optional<std::string> want;
  } cases[] = {
      {"fn total(&self) -> usize { self.items.len() }", "total", "len"},
      {"fn total(&self) -> Option<u32> { Some(compute()) }", "total", std::nullopt},  // two calls
      {"fn get(&self) -> u32 { self.inner.get() }", "get", std::nullopt},              // its own name
      {"def load(p):\n    return read(p)", "load", "read"},
      {"def load(p):\n    if p: return read(p)", "load", std::nullopt},
      {"fn name() -> String { format_name(x) }", "name", "format_name"},  // "for" inside a word
      {"fn twice() { go(); go() }", "twice", std::nullopt},
      {"fn spaced() { go () }", "spaced", std::nullopt},  // a space before the parenthesis
      {"fn p() { println!(\"x\"); assert(y); run(z) }", "p", "run"},
      {"fn v() { vec(1); isinstance(a) }", "v", std::nullopt},
      {"fn l() { x.map(|a| a) }", "l", "map"},
      {"fn n() { ünïcode(x) }", "n", "nïcode"},  // an identifier starts at an ASCII letter only
      {"fn k() { try_it() }", "k", "try_it"},
      {"fn k() { try { it() } }", "k", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::single_call_target(c.text, c.own_name), c.want) << c.text;
}

TEST(ThinWrapper, FromSpans) {
  const std::string text =
      "fn total(&self) -> usize { self.items.len() }\n"
      "fn big(&self) -> usize { self.items.len() }\n"
      "fn empty() {}\n";
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  const std::vector<tw::ThinWrapperDef> wrappers =
      tw::thin_wrappers_from_spans(lines, {{"total", "Bag::total", 1, 1, 7},
                                           {"big", "big", 2, 2, 26},  // more than 25 body tokens
                                           {"empty", "empty", 3, 3, 0},
                                           {"far", "far", 9, 9, 3}});
  ASSERT_EQ(wrappers.size(), 1u);
  // The entry carries the qualified name from the span, while the plain name serves to recognise
  // calls to itself.
  EXPECT_EQ(wrappers[0], (tw::ThinWrapperDef{"Bag::total", "len", 1, 1, 7}));
}

using Record = tarnwick::test::FunctionRecord;

TEST(ThinWrapper, FromFunctionRecords) {
  // get calls self.get(), its own name, so the record for load is the one that remains.
  const std::vector<Record> functions{{"load", std::nullopt, 1, 2, 4}, {"get", "Cache", 3, 3, 5}};
  EXPECT_EQ(tw::thin_wrappers_from_functions("def load(p):\n    return read(p)\ndef get(): return self.get()\n",
                                             functions),
            (std::vector<tw::ThinWrapperDef>{{"load", "read", 1, 2, 4}}));
}
