/*
 * Pins the Markdown a charter renders to and how a charter is read back from a repository's store.
 * Rendering is compared as whole strings. Loading goes through three states of one temporary
 * repository, in this order: no store, a store without a charter, a store with one.
 */
#include "src/model/service_charter.hpp"

#include <gtest/gtest.h>

#include "src/model/project_store/container.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/src/model/workspace_fixture.hpp"

namespace olvet::model::service_charter {
namespace {

using project_store::types::Charter;

TEST(CharterRendering, OptionalLinesOnlyWhenNotZeroLength) {
  struct Case {
    Charter charter;
    std::string markdown;
  };
  // Purpose is printed even when empty, while the next three fields get a line only when their
  // length is not zero, so a single space still counts. The values t0 and t1 do not appear in the
  // output.
  for (const Case& c : std::vector<Case>{
           {{"Ship it", "", "", "", "", ""}, "## Project Charter\n\n**Purpose:** Ship it\n"},
           {{"", "", "", "", "", ""}, "## Project Charter\n\n**Purpose:** \n"},
           {{"P", " ", "", "", "", ""}, "## Project Charter\n\n**Purpose:** P\n**For:**  \n"},
           {{"P", "Teams", "Fewer bugs", "No *UI*", "t0", "t1"},
            "## Project Charter\n\n**Purpose:** P\n**For:** Teams\n**Success:** Fewer bugs\n**Non-goals:** No *UI*\n"},
           {{"P", "", "", "Cloud", "", ""}, "## Project Charter\n\n**Purpose:** P\n**Non-goals:** Cloud\n"},
       }) {
    EXPECT_EQ(render_charter(c.charter), c.markdown);
  }
}

TEST(CharterLoading, FromTheStoreMetadata) {
  morvex_test::TempRepo repo;
  EXPECT_FALSE(load_charter(repo.root).ok());  // no store: the load's own message
  auto store = workspace_test::demo_store();
  ASSERT_TRUE(project_store::container::save_raw(store, repo.root).ok());
  auto none = load_charter(repo.root);
  ASSERT_TRUE(none.ok()) << none.message();
  // A store without a charter loads as a success holding nullopt, not as an error.
  EXPECT_EQ(*none, std::nullopt);

  store.charter = Charter{"Purpose", "Everyone", "", "", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z"};
  ASSERT_TRUE(project_store::container::save_raw(store, repo.root).ok());
  auto loaded = load_charter(repo.root);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, *store.charter);
}

}  // namespace
}  // namespace olvet::model::service_charter
