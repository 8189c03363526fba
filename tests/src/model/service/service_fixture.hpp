#pragma once
// A Workspace on a folder of its own for the service tests: the process's id counters start
// afresh for it, and its current-person file is its own.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/model/current_person.hpp"
#include "src/model/model_types.hpp"
#include "src/model/workspace.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace service_test {

struct WorkspaceFixture {
  morvex_test::TempRepo dir;
  olvet::model::workspace::Workspace ws;

  WorkspaceFixture() { ws.root = dir.root; }
  // Makes the registered person `id` this machine's current person.
  void use(const std::string& id) {
    ASSERT_TRUE(olvet::model::current_person::set_current_person(ws, id).ok()) << id;
  }
};

inline olvet::model::model_types::Person person(std::string id, std::string name,
                                                std::optional<std::string> avatar = {},
                                                std::optional<std::string> title = {},
                                                std::optional<std::string> bio = {}) {
  return {std::move(id), std::move(name), std::move(avatar), std::move(title), std::move(bio)};
}

}  // namespace service_test
