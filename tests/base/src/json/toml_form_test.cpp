/*
 * Checks the conversion of a JSON object to TOML, byte for byte where TOML can hold the data and
 * by error message where it cannot. toml_or_error folds both outcomes into one string, so one
 * table column can hold either. Each successful text is also read back by the project's own TOML
 * parser.
 */
#include "base/src/json/toml_form.hpp"

#include <gtest/gtest.h>

#include "base/src/toml/toml_value.hpp"

namespace {

using base::json::reader::PaddedText;
using base::json::toml_form::toml_of_json;

// The test below tells an error from TOML by the "error: " prefix, so the two must stay in step.
std::string toml_or_error(std::string_view json) {
  auto r = toml_of_json(PaddedText(json));
  return r ? *r : "error: " + r.message();
}

}  // namespace

// Plain values have to precede tables, because a TOML key after a [sub] header belongs to `sub`:
// written in JSON order, `a` in the second row would change its owner.
TEST(TomlForm, JsonObjectsBecomeTomlInTheirOwnOrder) {
  struct Case {
    const char* name;
    const char* json;
    const char* toml;
  } cases[] = {
      {"empty object", "{}", ""},
      {"plain keys in JSON order, tables after them",
       R"({"z":1,"sub":{"b":true,"a":"x"},"a":-2,"rate":0.6666667,"whole":1.0})",
       "z = 1\na = -2\nrate = 0.6666667\nwhole = 1.0\n\n[sub]\nb = true\na = \"x\"\n"},
      {"null left out, in objects at any depth", R"({"a":null,"t":{"b":null,"c":"d"}})", "[t]\nc = \"d\"\n"},
      {"an empty sub-table keeps its header", R"({"t":{}})", "[t]\n"},
      {"lists of values and of tables",
       R"({"kinds":["a","b"],"one":["x"],"none":[],"rows":[{"n":1,"in":[{"k":2}]},{"n":3}]})",
       "kinds = [\n    \"a\",\n    \"b\",\n]\none = [\"x\"]\nnone = []\n\n[[rows]]\nn = 1\n\n[[rows.in]]\nk = 2\n\n"
       "[[rows]]\nn = 3\n"},
      {"largest signed integer", R"({"n":9223372036854775807})", "n = 9223372036854775807\n"},
      {"an integer beyond it", R"({"n":9223372036854775808})",
       "error: integer 9223372036854775808 is above the largest TOML integer, 9223372036854775807"},
      {"null in a list", R"({"l":[1,null]})", "error: a list holds null, which TOML cannot hold"},
      {"no object", R"("x")", "error: invalid type: string \"x\", expected a map at line 1 column 1"},
  };
  for (const auto& c : cases) {
    const std::string got = toml_or_error(c.json);
    EXPECT_EQ(got, c.toml) << c.name;
    if (got.rfind("error: ", 0) != 0) {
      auto parsed = base::toml::toml_value::parse_document(got);
      EXPECT_TRUE(parsed.ok()) << c.name << ": " << (parsed ? "" : parsed.message());
    }
  }
}
