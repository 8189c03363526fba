/*
 * Pins how a project key is cleaned up and how a project id is built from a seed time and a key,
 * both as plain text functions.
 */
#include "src/model/project_store/identity.hpp"

#include <gtest/gtest.h>

namespace olvet::model::project_store::identity {
namespace {

TEST(ProjectIdentity, NormalizeProjectKey) {
  // Each character outside letters and digits becomes one hyphen, runs are not merged, and the
  // ends are trimmed: two spaces in x  y give x--y.
  const std::pair<std::string, std::string> cases[] = {
      {"  My App!  ", "my-app"},
      {"--Foo--Bar--", "foo--bar"},
      {"\xc3\x9c" "ber Tool", "ber-tool"},
      {"a_b c", "a-b-c"},
      {"a__b", "a--b"},
      {"!!!", ""},
      {"---", ""},
      {"", ""},
      {" \t\n", ""},
      {"x\u3000y", "x-y"},
      {"x  y", "x--y"},
      {"caf\xc3\xa9-bar", "caf--bar"},
      {"ab\xff" "cd", "ab-cd"},
      {"already-fine-9", "already-fine-9"},
      {"\u3000Demo\u3000", "demo"},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(normalize_project_key(key), expected) << key;
    // A cleaned key must pass through unchanged.
    EXPECT_EQ(normalize_project_key(expected), expected) << key;
  }
}

TEST(ProjectIdentity, GenerateProjectId) {
  // The seed is lowercased and stripped to ASCII letters and digits, not converted: +02:00 just
  // leaves 0200.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"2026-05-03T14:07:09Z", "My App", "project-my-app-20260503t140709z"},
      {"2026-05-03T14:07:09.25Z", "web", "project-web-20260503t14070925z"},
      {"2026-05-03T16:07:09+02:00", "web", "project-web-20260503t1607090200"},
      {"2026-05-03T14:07:09Z", "", "project--20260503t140709z"},
      {"2025-01-02T03:04:05Z", "Demo", "project-demo-20250102t030405z"},
      {"", "web", "project-web-"},
      {"2026\xc3\xa9T1", "a", "project-a-2026t1"},
  };
  for (const auto& [seed, key, expected] : cases) EXPECT_EQ(generate_project_id(seed, key), expected) << seed;
}

}  // namespace
}  // namespace olvet::model::project_store::identity
