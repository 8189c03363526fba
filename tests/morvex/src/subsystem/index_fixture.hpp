/*
 * Builds the in-memory index records that the subsystem tests hand to detection, either one with a
 * chosen kind and hotspot flag or a list of plain production files. Nothing is written to disk, so
 * a record may name a file that doesn't exist.
 */
#pragma once
// Index file records built in a test.

#include <string>
#include <vector>

#include "morvex/src/index.hpp"

namespace morvex_test {

inline morvex::index::FileEntry file(std::string path,
                                     tarnwick::file_context::FileContextKind kind =
                                         tarnwick::file_context::FileContextKind::Production,
                                     bool hotspot = false) {
  morvex::index::FileEntry f;
  f.path = std::move(path);
  f.file_kind = kind;
  f.hotspot = hotspot;
  return f;
}

inline std::vector<morvex::index::FileEntry> files(const std::vector<std::string>& paths) {
  std::vector<morvex::index::FileEntry> out;
  for (const auto& p : paths) out.push_back(file(p));
  return out;
}

}  // namespace morvex_test
