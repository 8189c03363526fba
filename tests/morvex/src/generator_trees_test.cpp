// The map pass over two whole trees, this checkout's sources and the grammar packages:
// one entry per collected file, and the same document with one worker and with all.

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "base/src/parallel.hpp"
#include "bench/common/map_trees.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator/collect.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/source_dir.hpp"

namespace gen = morvex::generator;

TEST(MapPassLongTest, WholeTreesGiveOneEntryPerFileWhateverTheWorkers) {
  const std::filesystem::path source = test_support::source_dir();
  ASSERT_FALSE(source.empty());
  morvex_test::TempRepo copy;
  const olvet_bench::MapTrees trees = olvet_bench::copy_map_trees(source, copy.root);
  for (const std::filesystem::path& root : {trees.project, trees.grammars}) {
    const morvex::config::GeneratorConfig settings;  // the default extensions and exclusions
    const std::size_t collected = gen::collect::collect_files(root, settings).size();
    ASSERT_GT(collected, 100u) << root;
    testing::internal::CaptureStderr();
    auto [one, one_cache] = gen::generate_with_facts(root, settings, gen::PassWorkers{1});
    auto [all, all_cache] = gen::generate_with_facts(root, settings, gen::PassWorkers{base::parallel::usable_cpus()});
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "") << root;
    std::size_t entries = 0;
    for (const auto& layer : one.layers) entries += layer.entries.size();
    EXPECT_EQ(entries, collected) << root;
    EXPECT_EQ(one_cache.records.size(), collected) << root;
    EXPECT_EQ(base::json::codec::to_json(one), base::json::codec::to_json(all)) << root;
    EXPECT_TRUE(one == all) << root;
  }
}
