#pragma once
// A code-map index under `root`/.morvex written with the code-mapping tool's own record
// writers: project.json, files.json with the given paths, subsystems.json with the given
// (name, member paths) in order.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "base/src/json/codec.hpp"
#include "morvex/src/index.hpp"

namespace code_map_test {

inline void write_index(const std::filesystem::path& root, const std::vector<std::string>& paths,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& subsystems) {
  namespace idx = morvex::index;
  std::filesystem::create_directories(root / ".morvex");
  auto put = [&](const char* name, const std::string& text) {
    ASSERT_TRUE(base::atomic_file::write_file_atomic(root / ".morvex" / name, text).ok());
  };
  put("project.json", base::json::codec::to_json(idx::ProjectIndex{}));
  std::vector<idx::FileEntry> files(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) files[i].path = paths[i];
  put("files.json", base::json::codec::to_json(files));
  std::vector<idx::SubsystemIndex> subs;
  for (const auto& [name, members] : subsystems) {
    idx::SubsystemIndex s;
    s.name = name;
    s.files = members;
    subs.push_back(std::move(s));
  }
  put("subsystems.json", base::json::codec::to_json(subs));
}

}  // namespace code_map_test
