// Subsystem detection: its path helpers, unique names, and the strategy order.

#include "morvex/src/subsystem/detect.hpp"

#include <gtest/gtest.h>

#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/subsystem/index_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace detect = morvex::subsystem::detect;

// Empty and "." parts after the first are dropped, as is a trailing slash, but a leading "./"
// stays and ".." is never resolved. A byte that is not valid UTF-8 becomes U+FFFD, the three bytes
// EF BF BD.
TEST(SubsystemDetect, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"crates/core/", "crates/core"}, {"crates//core", "crates/core"}, {"crates/./core", "crates/core"},
               {"./crates/core", "./crates/core"}, {"../x", "../x"},           {"", ""},
               {".", "."},                        {"/a/b", "//a/b"},           {"/", "/"},
               {"a/\xff", "a/\xef\xbf\xbd"},      {"./.", "."},               {"a/../b", "a/../b"}};
  for (const Case& c : cases) EXPECT_EQ(detect::normalize_path(c.in), c.out) << c.in;
}

// The name is the last directory of the common prefix. With none in common, it comes from the
// first path that has a directory: x.rs and p/q/y.rs give q. Without any directory it is core.
TEST(SubsystemDetect, SharedDirPrefixName) {
  using Paths = std::vector<std::string>;
  struct Case {
    Paths paths;
    const char* name;
  } cases[] = {
      {{"src/a/x.rs", "src/b/y.rs"}, "src"}, {{"src/a/x.rs", "src/a/y.rs"}, "a"}, {{"a/b/c/x.rs", "a/y.rs"}, "a"},
      {{"lib/x.rs", "src/y.rs"}, "lib"},     {{"x.rs"}, "core"},                  {{"/x.rs"}, "core"},
      {{}, "core"},                          {{"x.rs", "p/q/y.rs"}, "q"},         {{"a//x.rs", "a//y.rs"}, "core"},
  };
  for (const Case& c : cases) EXPECT_EQ(detect::shared_dir_prefix_name(c.paths), c.name);
}

// Names already in the list are reserved before numbers are given out. The second util becomes
// util-3, because util-2 occurs further down and must keep its name; the next one becomes util-4.
TEST(SubsystemDetect, LaterDuplicateNamesGetTheSmallestFreeNumber) {
  std::vector<morvex::index::SubsystemIndex> list;
  for (const char* name : {"util", "core", "util", "util-2", "util", "core"}) {
    morvex::index::SubsystemIndex s;
    s.name = name;
    list.push_back(s);
  }
  detect::make_names_unique(list);
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"util", "core", "util-3", "util-2", "util-4", "core-2"}));
}
