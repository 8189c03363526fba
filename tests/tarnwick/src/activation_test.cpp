/*
 * Checks the text rules that find places where code is activated from outside: registrations,
 * lifecycle hooks, exported components, string dispatch and foreign-function entries. The scanners
 * take the split lines and the known function spans and append to a list of sites, each with a
 * kind, an optional symbol and a line range. `finish` then turns such a list into the final result
 * without duplicates. Line numbers start at 1, as the numbered source texts in the tests show.
 */
#include "tarnwick/src/activation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/src/lines.hpp"

namespace ac = tarnwick::activation;
using ac::ActivationSite;
using tarnwick::function_span::FunctionSpan;
using ::testing::ElementsAre;

namespace tarnwick::activation {
// It stands in the namespace of ActivationSite because GoogleTest finds it by the argument's type.
// Without it a failed comparison would show raw bytes.
void PrintTo(const ActivationSite& s, std::ostream* os) {
  *os << "{" << s.kind << ", " << ::testing::PrintToString(s.symbol) << ", " << s.start_line << ", " << s.end_line
      << "}";
}
}  // namespace tarnwick::activation

TEST(Activation, RegistrationKind) {
  // An empty line leaves the decision to the callee alone. Otherwise the line can decide as well:
  // "handler" counts because its line contains a subscribe call, but a blank before the bracket
  // stops that match. A callee that keeps its receiver, such as router.add_route, is not
  // recognised although the bare add_route is.
  struct Case {
    const char* callee;
    const char* line;
    std::optional<std::string> want;
  } cases[] = {
      {"router.add_route", "router.add_route('/x', h)", std::nullopt},  // the name keeps the receiver
      {"add_route", "add_route('/x', h)", "registration-site"},
      {"addEventListener", "", "registration-site"},
      {"get", "app.get('/x', h)", std::nullopt},
      {"registerPlugin", "", "plugin-registration"},
      {"activatePlugin", "", "plugin-registration"},
      {"use", "app.use(plugin.register())", "plugin-registration"},  // by the line
      {"on", "bus.SUBSCRIBE(topic, h)", "registration-site"},  // the line is lower-cased
      {"on", "bus.subscribe (topic, h)", std::nullopt},
      {"handler", "bus.subscribe(topic, handler)", "registration-site"},
      {"x", "#[ROUTE(GET, \"/\")]", "registration-site"},
      {"Register", "", "registration-site"},
      {"registerRoute", "", "registration-site"},
      {"plugin", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ac::registration_kind(c.callee, c.line), c.want) << c.callee;
}

TEST(Activation, LifecycleNamesAndModule) {
  // Case is ignored but the name has to match as a whole: ONSTOP counts, onStopped does not.
  for (const char* name : {"componentDidMount", "ngOnInit", "mounted", "ONSTOP", "beforeUnmount"}) {
    EXPECT_TRUE(ac::is_lifecycle_name(name)) << name;
  }
  for (const char* name : {"onStopped", "mount", ""}) EXPECT_FALSE(ac::is_lifecycle_name(name)) << name;
  EXPECT_EQ(ac::module_to_none("<module>"), std::nullopt);
  EXPECT_EQ(ac::module_to_none("main"), "main");
  // The site takes the span's second name, C::m, and not the short m, along with its first and
  // last line.
  EXPECT_EQ(ac::site_from_function("lifecycle-hook", FunctionSpan{"m", "C::m", 3, 9, 0}),
            (ActivationSite{"lifecycle-hook", "C::m", 3, 9}));
}

TEST(Activation, ComponentExportNames) {
  // The names come back sorted and not in source order, so Button precedes Nav. Extra blanks are
  // allowed, classes are skipped, and the last const gives nothing because a name cannot start
  // with a digit.
  EXPECT_THAT(ac::component_export_names("export default function App() {}\nexport function  Nav() {}\n"
                                         "export const Button = () => <b/>;\nexport class Skip {}\nexport  const\n9x"),
              ElementsAre("App", "Button", "Nav"));
  // Bytes that are not UTF-8 neither stop the search nor become part of the name.
  EXPECT_TRUE(ac::component_export_names("\xff export function Bad\xfe").count("Bad"));
}

TEST(Activation, StringDispatch) {
  const std::string text =
      "fn route(cmd: &str) {\n"         // 1
      "    match cmd {\n"               // 2
      "        \"start\" => go(),\n"    // 3
      "        _ => {}\n"               // 4
      "    }\n"                         // 5
      "}\n"                             // 6
      "switch (n) {\n"                  // 7: numbers only
      "  case 1: break;\n"              // 8
      "}\n"                             // 9
      "switch(kind) {\n"                // 10
      "\n\n\n\n\n\n\n"                  // 11-17
      "  case 'late':\n"                // 18: beyond the eight-line window
      "}\n"                             // 19
      "switch (kind) {\n"               // 20
      "  case 'a':\n"                   // 21
      "}\n";                            // 22
  // The lines are views into `text`, which therefore has to outlive them.
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  std::vector<ActivationSite> sites;
  ac::string_dispatch_sites(lines, {{"route", "route", 1, 6, 0}}, sites);
  EXPECT_EQ(sites, (std::vector<ActivationSite>{{"string-dispatch", "route", 2, 2},
                                                {"string-dispatch", std::nullopt, 20, 20}}));
}

TEST(Activation, FfiEntries) {
  const std::string text =
      "//export Foo\n"                               // 1
      "func Foo() {}\n"                              // 2
      "extern \"C\" int bar(void);\n"               // 3
      "extern \"C\" {\n"                            // 4: the function on the next line
      "int baz(void) { return 0; }\n"              // 5
      "}\n"                                         // 6
      "//export\n"                                  // 7: too short
      "//export Last";                              // 8: the last line
  const std::vector<std::string_view> lines = tarnwick::lines::split_lines(text);
  std::vector<ActivationSite> sites;
  ac::ffi_entry_sites(lines, {{"Foo", "Foo", 2, 2, 0}, {"baz", "baz", 5, 5, 0}}, sites);
  EXPECT_EQ(sites, (std::vector<ActivationSite>{{"ffi-entry", "Foo", 1, 2},
                                                {"ffi-entry", std::nullopt, 3, 3},
                                                {"ffi-entry", "baz", 4, 4},
                                                {"ffi-entry", std::nullopt, 8, 8}}));
}

TEST(Activation, FinishRemovesDuplicatesAndSortsKinds) {
  const ac::ActivationExtraction out = ac::finish({
      {"string-dispatch", "f", 4, 4},
      {"callback-surface", "f", 2, 2},
      {"callback-surface", "f", 2, 2},  // two callbacks on one line of one function
      {"callback-surface", std::nullopt, 2, 2},
      {"callback-surface", "", 2, 2},  // an absent symbol keys as the empty text
      {"callback-surface", "f", 2, 3},
  });
  EXPECT_EQ(out.sites, (std::vector<ActivationSite>{{"string-dispatch", "f", 4, 4},
                                                    {"callback-surface", "f", 2, 2},
                                                    {"callback-surface", std::nullopt, 2, 2},
                                                    {"callback-surface", "f", 2, 3}}));
  // Sites keep their input order, but kinds are sorted and listed once each.
  EXPECT_THAT(out.kinds, ElementsAre("callback-surface", "string-dispatch"));
  EXPECT_EQ(ac::finish({}), ac::ActivationExtraction{});
}
