#pragma once
// Index records for the tests of the architecture facts.

#include <string>
#include <utility>

#include "morvex/src/index.hpp"

namespace morvex_test {

inline morvex::index::FileEntry file_entry(
    std::string path,
    tarnwick::file_context::FileContextKind kind = tarnwick::file_context::FileContextKind::Production) {
  morvex::index::FileEntry f;
  f.path = std::move(path);
  f.file_kind = kind;
  return f;
}

}  // namespace morvex_test
