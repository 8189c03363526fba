#pragma once
// The Workspace of a test project, loaded as the command handlers load it.

#include <utility>

#include <gtest/gtest.h>

#include "src/model/workspace.hpp"
#include "tests/src/model/plan_fixture.hpp"

namespace cli_test {

inline olvet::model::workspace::Workspace loaded(const std::filesystem::path& root) {
  auto ws = olvet::model::workspace::Workspace::load_with_recorded_timestamps(root);
  EXPECT_TRUE(ws.ok()) << ws.message();
  return ws.ok() ? std::move(*ws) : olvet::model::workspace::Workspace{};
}

}  // namespace cli_test
