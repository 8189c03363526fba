#include "base/src/build_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <variant>

#include "base/src/process.hpp"

// The identity names the running executable's build id, as the linker wrote it.
TEST(BuildIdentity, IsTheBuildIdOfTheRunningExecutable) {
  const std::string& id = base::build_identity::this_program();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(&id, &base::build_identity::this_program()) << "computed once";
  base::process::Command readelf{"readelf", {"-n", "/proc/self/exe"}};
  // The child's own /proc/self/exe would be readelf: name this process's file instead.
  readelf.args.back() = "/proc/" + std::to_string(::getpid()) + "/exe";
  const base::process::Outcome outcome = base::process::run(readelf);
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  if (done == nullptr || !done->success()) GTEST_SKIP() << "readelf is not installed";
  const std::size_t at = done->out.find("Build ID: ");
  if (at == std::string::npos) {
    EXPECT_TRUE(id.starts_with("file:")) << id;
    return;
  }
  const std::size_t from = at + std::string_view("Build ID: ").size();
  const std::string hex = done->out.substr(from, done->out.find('\n', from) - from);
  EXPECT_EQ(id, "build-id:" + hex);
}
