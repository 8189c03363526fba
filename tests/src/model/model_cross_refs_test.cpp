/*
 * Checks two ways of reading a "project:issue" reference: a plain split that looks only for the
 * colon, and a validating read that also judges both halves. Each runs over a table of inputs, and
 * both hand the halves back exactly as typed, blanks included. Where the split itself fails, the
 * validating read answers with a bare message; where a half is malformed, the message also names
 * that half.
 */
#include "src/model/model_cross_refs.hpp"

#include <gtest/gtest.h>

namespace refs = olvet::model::model_cross_refs;

using Parts = std::pair<std::string, std::string>;

// An empty key makes the split fail, but an empty identifier does not: ":ISS-07" gives nothing,
// while "web:" gives ("web", "").
TEST(CrossProjectRefs, SplitsAtTheFirstColon) {
  struct Case {
    const char* text;
    std::optional<Parts> parts;
  } cases[] = {
      {"web:ISS-07", Parts{"web", "ISS-07"}},
      {"web:", Parts{"web", ""}},
      {"a:b:c", Parts{"a", "b:c"}},
      {" web : 42 ", Parts{" web ", " 42 "}},
      {"ISS-07", std::nullopt},
      {":ISS-07", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(refs::parse_cross_project_ref(c.text), c.parts) << c.text;
}

TEST(CrossProjectRefs, ValidatesKeyAndIdentifier) {
  struct Case {
    const char* text;
    std::optional<Parts> parts;  // nothing: the error below
    const char* error;
  } cases[] = {
      {"web:ISS-07", Parts{"web", "ISS-07"}, ""},
      {"web:42", Parts{"web", "42"}, ""},
      {" web-app_2 :ISS-1", Parts{" web-app_2 ", "ISS-1"}, ""},
      {"web: ISS-1 ", Parts{"web", " ISS-1 "}, ""},
      {"ISS-07", std::nullopt, "Invalid cross-project ref 'ISS-07'"},
      {":ISS-07", std::nullopt, "Invalid cross-project ref ':ISS-07'"},
      {"web:", std::nullopt, "Invalid cross-project ref 'web:': issue id '' is malformed"},
      {"web:iss-7", std::nullopt, "Invalid cross-project ref 'web:iss-7': issue id 'iss-7' is malformed"},
      {"web app:ISS-1", std::nullopt, "Invalid cross-project ref 'web app:ISS-1': project key 'web app' is malformed"},
      {"  :ISS-1", std::nullopt, "Invalid cross-project ref '  :ISS-1': project key '  ' is malformed"},
      {"wéb:ISS-1", std::nullopt, "Invalid cross-project ref 'wéb:ISS-1': project key 'wéb' is malformed"},
      // The key is tested before the identifier.
      {"a b:x", std::nullopt, "Invalid cross-project ref 'a b:x': project key 'a b' is malformed"},
  };
  // Blanks around a half are tolerated and kept, so " web-app_2 " passes unchanged, while the
  // inner blank of "web app" makes the key malformed.
  for (const auto& c : cases) {
    auto got = refs::validate_cross_project_ref(c.text);
    if (c.parts) {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.message();
      EXPECT_EQ(*got, *c.parts) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_EQ(got.message(), c.error);
    }
  }
}
