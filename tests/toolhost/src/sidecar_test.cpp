// The owner endpoint file: required and defaulted keys, repeats, the array form, and
// reading it through a configuration.
#include "toolhost/src/sidecar.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/base/src/temp_dir.hpp"

namespace {

using toolhost::sidecar::OwnerEndpoint;
using toolhost::sidecar::parse_endpoint;
using toolhost::sidecar::SidecarConfig;

TEST(OwnerEndpoint, ParsesTheFileAndRefusesWhatIsNotOne) {
  const auto full = parse_endpoint(
      R"({"addr":"127.0.0.1:4000","token":"1-2","pid":7,"fingerprint":"0.8.0+1-2","response_timeout_ms":5,"generation":"ab","extra":[1]})");
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_EQ(*full, (OwnerEndpoint{"127.0.0.1:4000", "1-2", 7, "0.8.0+1-2", 5, "ab"}));
  const auto minimal = parse_endpoint(R"({"addr":"[::1]:9","token":"t","pid":1})");
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(*minimal, (OwnerEndpoint{"[::1]:9", "t", 1, "", 300000, ""}));
  const auto array = parse_endpoint(R"(["127.0.0.1:1","t",2])");
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(array->pid, 2u);

  struct Case {
    const char* text;
    const char* error_prefix;
  };
  for (const Case c : {Case{R"({"token":"t","pid":1})", "missing field `addr`"},
                       Case{R"({"addr":"a","token":"t","pid":1,"pid":2})", "duplicate field `pid`"},
                       Case{R"({"addr":"a","token":"t","pid":4294967296})", "invalid value: integer"},
                       Case{R"({"addr":"a","token":"t","pid":-1})", "invalid value: integer"},
                       Case{"{", ""}}) {
    const auto r = parse_endpoint(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.message().rfind(c.error_prefix, 0), 0u) << r.message();
  }
}

TEST(OwnerEndpoint, ReadThroughTheConfiguration) {
  base_test::TempDir dir;
  const auto config = SidecarConfig::make("app", dir.path, dir.path / "cache");
  EXPECT_EQ(config.endpoint_path(), dir.path / "cache" / "mcp-owner.json");
  EXPECT_EQ(config.exe_name, "app");
  EXPECT_EQ(config.owner_args, std::vector<std::string>{"mcp-owner"});
  EXPECT_FALSE(toolhost::sidecar::read_endpoint(config));
  std::filesystem::create_directories(dir.path / "cache");
  std::ofstream(config.endpoint_path()) << R"({"addr":"127.0.0.1:5","token":"t","pid":3})";
  ASSERT_TRUE(toolhost::sidecar::read_endpoint(config));
  EXPECT_EQ(toolhost::sidecar::read_endpoint(config)->addr, "127.0.0.1:5");
  std::ofstream(config.endpoint_path()) << R"({"addr":"127.0.0.1:5","token":"t"})";
  EXPECT_FALSE(toolhost::sidecar::read_endpoint(config));
}

}  // namespace
