#include "src/model/scope_check.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "base/src/unicode.hpp"
#include "morvex/src/commands/region_cmd.hpp"

namespace fs = std::filesystem;

namespace olvet::model::scope_check {

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// ----- classification --------------------------------------------------------------

ScopeVerdict scope_verdict(std::uint64_t subsystem_count, std::uint64_t file_count, const ScopeLimits& limits) {
  if (subsystem_count >= limits.block_subsystems || file_count >= limits.block_files) return ScopeVerdict::Block;
  if (subsystem_count >= limits.warn_subsystems || file_count >= limits.warn_files) return ScopeVerdict::Warn;
  return ScopeVerdict::Pass;
}

ScopeCheckResult classify_measured_files(const fs::path& root, std::vector<std::string> files,
                                         const ScopeLimits& limits) {
  ScopeCheckResult result;
  std::set<std::string> names;
  if (!files.empty()) {
    const auto map = morvex::commands::region_cmd::load_subsystem_map(root);
    for (const auto& file : files) {
      auto name = morvex::commands::region_cmd::subsystem_name_in(map, file);
      names.insert(name ? std::move(*name) : path_prefix_subsystem(file));
    }
  }
  result.file_count = files.size();
  result.subsystem_count = names.size();
  result.verdict = scope_verdict(result.subsystem_count, result.file_count, limits);
  result.files = std::move(files);
  result.subsystems.assign(names.begin(), names.end());
  return result;
}

std::string path_prefix_subsystem(std::string_view path) {
  static constexpr std::array<std::string_view, 8> kContainers = {"src",    "lib",      "app",      "pkg",
                                                                   "crates", "source", "internal", "packages"};
  std::vector<std::string_view> parts;
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string_view rest(slashed);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (parts.size() < 2) return "root";
  std::size_t first = 0;
  if (std::any_of(kContainers.begin(), kContainers.end(), [&](std::string_view c) { return ascii_iequals(parts[0], c); })) {
    first = 1;
    if (parts.size() - first == 1) return "root";
  }
  const std::size_t directories = parts.size() - 1 - first;
  if (directories >= 2) return std::string(parts[first]) + "-" + std::string(parts[first + 1]);
  return std::string(parts[first]);
}

}  // namespace olvet::model::scope_check
