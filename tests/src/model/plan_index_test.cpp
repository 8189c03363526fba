/*
 * Checks the lookup tables, the dependency ordering and the scratch memory used for plans. The
 * tables map a text or a pointer to a number, and the ordering functions return positions such
 * that a dependency comes before what needs it, unless there is a cycle. Tables and orderings take
 * their memory from a Scratch passed in by the caller, which therefore has to outlive them. That
 * is why each test declares the Scratch first and copies an order into a plain vector before
 * comparing it.
 */
#include "src/model/plan_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace pi = olvet::model::plan_index;

TEST(PlanIndex, TextKeysKeepTheirFirstValueThroughGrowth) {
  // Far more keys than the first table holds, so it grows several times.
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("ISS-" + std::to_string(i));
  // The empty text is a valid key and must not be mistaken for a free slot.
  keys.push_back("");
  pi::Scratch scratch;
  pi::TextIndex index(2, scratch);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(index.try_emplace(keys[i], static_cast<std::uint32_t>(i)).second);
  EXPECT_EQ(index.count, keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Looked up through a copy: keys compare by text, not by address.
    const std::string copy = keys[i];
    const std::uint32_t* found = index.find(copy);
    ASSERT_NE(found, nullptr) << copy;
    EXPECT_EQ(*found, i) << copy;
  }
  // Inserting a known key changes nothing and hands back the value already there, 7; only assign
  // replaces it.
  const auto again = index.try_emplace("ISS-7", 99);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(*again.first, 7u);
  index.assign("ISS-7", 99);
  EXPECT_EQ(*index.find("ISS-7"), 99u);
  for (const char* absent : {"ISS-5000", "ISS-", "iss-1", "ISS-1 "}) EXPECT_EQ(index.find(absent), nullptr) << absent;
  EXPECT_EQ(index.count, keys.size());
}

// All the integers are zero, so a table that compared the values pointed to would wrongly find the
// odd positions too.
TEST(PlanIndex, PointerKeysAreIdentities) {
  std::vector<int> values(300);
  pi::Scratch scratch;
  pi::PointerIndex index(1, scratch);
  for (std::size_t i = 0; i < values.size(); i += 2) index.assign(&values[i], static_cast<std::uint32_t>(i));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::uint32_t* found = index.find(&values[i]);
    if (i % 2 == 0) {
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(*found, i);
    } else {
      EXPECT_EQ(found, nullptr) << i;
    }
  }
}

TEST(PlanIndex, KahnOrderKeepsInputOrderBetweenFreePositions) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> dependencies;  // per position
    std::vector<std::size_t> order;
  };
  // In the row with a fan-in, 0 and 1 start in the queue. Taking 0 frees 3, but 2 still waits for
  // 1, so 2 joins the queue after 3 and the order is 0, 1, 3, 2. An edge to itself is ignored and
  // a repeated edge does no harm. Positions in or behind a cycle are never freed and follow at the
  // end in input order.
  const Case cases[] = {
      {"empty", {}, {}},
      {"free", {{}, {}, {}}, {0, 1, 2}},
      {"chain backwards", {{1}, {2}, {}}, {2, 1, 0}},
      {"queued behind waiting ones", {{}, {0}, {}}, {0, 2, 1}},
      {"self and repeated edges", {{0, 1, 1}, {}}, {1, 0}},
      {"cycle members and dependents last", {{1}, {0}, {}, {0}}, {2, 0, 1, 3}},
      {"fan-in", {{}, {}, {0, 1}, {0}}, {0, 1, 3, 2}},
  };
  for (const auto& c : cases) {
    pi::Scratch scratch;
    const auto order = pi::kahn_order(
        c.dependencies.size(),
        [&](std::size_t f, const auto& edge) {
          for (const std::size_t d : c.dependencies[f]) edge(d);
        },
        scratch);
    EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.end()), c.order) << c.name;
  }
}

TEST(PlanIndex, OrderByNamesMatchesRefsExactlyAsWritten) {
  struct Case {
    const char* name;
    std::optional<std::string_view> qualifier;
    std::vector<std::pair<std::string, std::vector<std::string>>> items;  // name, dependencies
    std::vector<std::size_t> order;
  };
  // A reference that matches no name is ignored and does not hold its item back. So 'core:B'
  // delays A only when the qualifier is 'core'; without one, the input order stays.
  const Case cases[] = {
      {"bare names", std::nullopt, {{"A", {"C"}}, {"B", {}}, {"C", {}}}, {1, 2, 0}},
      {"qualified refs need a qualifier", std::nullopt, {{"A", {"core:B"}}, {"B", {}}}, {0, 1}},
      {"qualified refs", "core", {{"A", {"core:B"}}, {"B", {}}}, {1, 0}},
      {"an empty qualifier still qualifies", "", {{"A", {":B"}}, {"B", {}}}, {1, 0}},
      {"unknown and differently cased names", std::nullopt, {{"A", {"b", "Z", " B"}}, {"B", {}}}, {0, 1}},
      {"the first of two equal names", std::nullopt, {{"A", {}}, {"A", {}}, {"C", {"A"}}}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    pi::Scratch scratch;
    const auto order = pi::order_by_names(
        c.items.size(), c.qualifier, [&](std::size_t i) -> std::string_view { return c.items[i].first; },
        [&](std::size_t i) -> const std::vector<std::string>& { return c.items[i].second; }, scratch);
    EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.end()), c.order) << c.name;
  }
}

TEST(PlanIndex, ScratchKeepsItsBlockAndGrowsItOnce) {
  // Fills a vector from the given scratch and checks that the storage is aligned for its type.
  const auto fill = [](pi::Scratch& scratch, std::size_t n) {
    pi::Vector<std::uint64_t> values(n, 7, pi::ScratchAllocator<std::uint64_t>(scratch));
    const auto at = reinterpret_cast<std::uintptr_t>(values.data());
    EXPECT_EQ(at % alignof(std::uint64_t), 0u);
    // Where the values were, as a number: the storage goes back to the scratch here.
    return at;
  };
  // The block belongs to the thread and may have grown in an earlier test, so its size is compared
  // with this starting value.
  const std::size_t before = pi::thread_scratch_block().size;
  {
    // When this scope ends, the block grows to what was needed, at least 800000 bytes for 100000
    // values of 8 bytes.
    pi::Scratch first;
    fill(first, 100000);
    {
      pi::Scratch nested;  // the block is in use: heap chunks only
      EXPECT_EQ(nested.block, nullptr);
      EXPECT_NE(fill(nested, 10), 0u);
    }
  }
  const pi::ScratchBlock& block = pi::thread_scratch_block();
  EXPECT_GE(block.size, std::max<std::size_t>(before, 100000 * sizeof(std::uint64_t)));
  {
    pi::Scratch second;  // the same amount now fits the block
    const std::uintptr_t at = fill(second, 100000);
    const auto start = reinterpret_cast<std::uintptr_t>(block.data.get());
    // The address lies inside the block, which shows that the values were not put in a separate
    // heap chunk.
    EXPECT_GE(at, start);
    EXPECT_LT(at, start + block.size);
    EXPECT_EQ(second.overflow, 0u);
  }
  // The block must be free again after use, or the next Scratch of the thread would get none.
  EXPECT_FALSE(block.busy);
}

}  // namespace
