// A sentence from a file's role, domain and mechanisms, with a noun from its path when
// the badges name no domain.

#include "morvex/src/inference_synthesize.hpp"

#include <gtest/gtest.h>

namespace syn = morvex::inference_synthesize;
using Badges = tarnwick::taxonomy::SemanticBadges;

namespace {

Badges badges(std::vector<std::string> roles, std::optional<std::string> domain, std::vector<std::string> mechanisms) {
  Badges b;
  b.roles = std::move(roles);
  b.domain = std::move(domain);
  b.mechanisms = std::move(mechanisms);
  return b;
}

}  // namespace

TEST(Synthesize, WithPathFallback) {
  // The sentence takes the first role, then the domain, then up to two mechanisms after "via". A
  // noun from the path stands in only for a missing domain and only when there is a mechanism; a
  // blank domain is dropped without a substitute. "for" is put before that noun unless the role
  // already ends with it. Generic names are passed over, so `src/blob-index/mod.rs` gives "blob
  // index" and `lib/utils/main.rs` gives none.
  struct Case {
    Badges badges;
    const char* path;
    std::optional<std::string> sentence;
  } cases[] = {
      {badges({"Handles requests"}, "billing", {"channel", "channel", "queue"}), "src/a.rs",
       "Handles requests billing via channel and queue."},
      {badges({" Handles requests "}, " billing ", {}), "src/a.rs", "Handles requests billing."},
      {badges({"Manages"}, std::nullopt, {}), "src/session_store.rs", std::nullopt},
      {badges({"Manages"}, std::nullopt, {"cache"}), "src/session_store.rs", "Manages for session store via cache."},
      {badges({"Cache for"}, std::nullopt, {"disk"}), "src/blob-index/mod.rs", "Cache for blob index via disk."},
      {badges({"Cache for"}, std::nullopt, {"disk"}), "src\\blob-index\\mod.rs", "Cache for blob index via disk."},
      {badges({"Manages"}, std::nullopt, {"disk"}), "lib/utils/main.rs", "Manages via disk."},
      {badges({"Manages"}, std::nullopt, {}), "lib/utils/main.rs", std::nullopt},
      {badges({"Manages"}, std::nullopt, {"disk"}), "mod.rs", "Manages via disk."},
      {badges({"Manages"}, std::nullopt, {"disk"}), "a/mod_b.rs", "Manages for mod b via disk."},
      {badges({"Manages"}, "  ", {"disk"}), "src/session_store.rs", "Manages via disk."},
      {badges({"Manages"}, "  ", {}), "src/session_store.rs", std::nullopt},
      {badges({"  ", "Manages"}, "billing", {"disk"}), "src/a.rs", std::nullopt},
      {badges({}, "billing", {"disk"}), "src/a.rs", std::nullopt},
      {badges({"Runs"}, "jobs", {"a", "b", "c"}), "src/a.rs", "Runs jobs via a and b."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(syn::synthesize_with_path_fallback(c.badges, c.path), c.sentence) << c.path;
  }
}

TEST(Synthesize, MechanismsAndGenericWords) {
  using V = std::vector<std::string>;
  // Trimming and removing blanks and duplicates come before the cut to two. Were the cut first, "
  // a " and "" would fill both places and `b` would be lost.
  EXPECT_EQ(syn::normalized_mechanisms({" a ", "", "a", "b", "c"}), (V{"a", "b"}));
  EXPECT_EQ(syn::normalized_mechanisms({"a", "a", "a"}), (V{"a"}));
  EXPECT_EQ(syn::normalized_mechanisms({"  ", "\t"}), V{});
  for (const char* w : {"mod", "lib", "main", "util", "utils", "index", "default", "helpers"}) {
    EXPECT_TRUE(syn::is_generic_path_token(w)) << w;
  }
  // The comparison is exact: neither another case, `Mod`, nor the singular `helper` matches.
  for (const char* w : {"Mod", "helper", "src", ""}) EXPECT_FALSE(syn::is_generic_path_token(w)) << w;
}
