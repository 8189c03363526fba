#pragma once
// The index of a fixture repository as `generate` writes it, run as the operator would:
// no display, a PATH holding only git and a python3 that embeds nothing.

#include <filesystem>

#include <gtest/gtest.h>

#include "morvex/src/commands/generate_cmd.hpp"
#include "tests/base/src/printed.hpp"
#include "tests/morvex/src/temp_repo.hpp"
#include "tests/morvex/src/tool_path.hpp"

namespace morvex_test {

inline void generate_index(const std::filesystem::path& root) {
  EnvGuard display("DISPLAY", nullptr);
  const ToolPath tools;
  tools.add_program("python3", kQuietPython);
  morvex::commands::generate_cmd::GenerateOptions options;
  options.purpose = "A fixture repository.";
  const auto made = base_test::printed(
      [&] { return morvex::commands::generate_cmd::generate(root, root / "MORVEX.md", options); });
  ASSERT_EQ(made.error, "") << made.err;
}

}  // namespace morvex_test
