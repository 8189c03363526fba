#pragma once
// The file-level dependency graph of a mapped repository (deps::analyze): one node per
// mapped source file, one edge per import, call or export wiring between two of them.
// Nothing here writes a file; problems are "warning: " lines on standard error.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/types.hpp"
#include "tarnwick/src/calls/model.hpp"

namespace morvex::deps {

// What a caller that has already read and analysed a mapped file hands over, so that
// the analysis reads and parses it no second time. The views and pointers must stay
// valid for the call of analyze.
struct FileFacts {
  std::string_view text;                                           // valid UTF-8
  const tarnwick::calls::model::CallExtraction* calls = nullptr;   // null: extracted from the text
  const std::optional<std::vector<std::string>>* export_names = nullptr;  // null: extracted from the text
};

// The facts of a map path, or none when the analysis is to read the file itself.
using FileFactsSource = std::function<std::optional<FileFacts>(std::string_view path)>;

// The dependency graph of `map`'s source files under `root`. Never fails.
types::DependencyMap analyze(const std::filesystem::path& root, const types::MorvexFile& map,
                             const FileFactsSource& facts = {});

}  // namespace morvex::deps
