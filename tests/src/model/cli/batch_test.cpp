#include "src/model/cli/batch.hpp"

#include <gtest/gtest.h>

namespace {

using olvet::model::cli::batch::parse_csv;
using List = std::vector<std::string>;

TEST(BatchCsv, CommaListRule) {
  const std::pair<const char*, List> cases[] = {
      {"", {}},
      {"   ", {}},
      {" , ,, ", {}},
      {"a", {"a"}},
      {" , urgent , ", {"urgent"}},
      {"@key , ISS-1,,", {"@key", "ISS-1"}},
      {"b,a,b", {"b", "a", "b"}},
      {"two words, x", {"two words", "x"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_csv(text), expected) << '"' << text << '"';
}

}  // namespace
