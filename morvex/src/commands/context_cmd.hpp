#pragma once
// The production files of the index that matter for a task, ranked by seven evidence
// signals and explained one by one.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/src/result.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/retrieval.hpp"

namespace morvex::commands::context_cmd {

// The signals in their fixed order: sym, meaning, doc, path, sub, quality, emb.
inline constexpr std::array<std::string_view, 7> kSignalNames = {"sym", "meaning", "doc", "path",
                                                                 "sub", "quality", "emb"};
inline constexpr std::array<float, 7> kSignalWeights = {0.25f, 0.55f, 0.45f, 0.15f, 0.10f, 0.04f, 0.40f};

struct ContextRow {
  float score = 0.0f;
  const index::FileEntry* file = nullptr;
  std::array<float, 7> signals{};
  std::optional<retrieval::DocMatch> match;
};

// Each path of a subsystem's `files` to that subsystem; the later subsystem wins.
std::unordered_map<std::string_view, const index::SubsystemIndex*> subsystem_map(
    const std::vector<index::SubsystemIndex>& subsystems);

// Whether `a` is listed before `b`: higher score (total order of floats), then path.
bool row_before(const ContextRow& a, const ContextRow& b);

// The index of the signal with the largest weighted contribution; the later one on ties.
std::size_t dominant_signal(const std::array<float, 7>& signals);

// Prints the files that matter for `task`, or the no-strong-match line.
base::Status context_cmd(const std::filesystem::path& root, std::string_view task);

}  // namespace morvex::commands::context_cmd
