/*
 * Builds a replacement sentence from the path of a tagged entry whose description is generic.
 * apply_topology_inference visits the entries of each layer and assigns only when
 * topology_description returns a sentence; an empty result means the entry keeps its text. A
 * GlobalUtil entry needs only a usable file noun, while any other tag also needs a parent
 * directory that is not one of the plain words.
 */
#include "morvex/src/inference/topology.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "base/src/unicode.hpp"

namespace morvex::inference::topology {

namespace {

bool is_generic(std::string_view d) {
  return d.starts_with("Implements ") || d.starts_with("Handles ") || d.ends_with(" functionality.");
}

std::string spaced(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '-', ' ');
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

constexpr std::array<std::string_view, 8> kPlainStems = {"util", "utils", "main", "index",
                                                         "helper", "helpers", "default", "defaults"};
constexpr std::array<std::string_view, 8> kPlainDirs = {"src", "lib", "core", "util",
                                                        "utils", "common", "shared", "helpers"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

std::optional<std::string> topology_description(const types::FileEntry& entry) {
  if (!entry.topology || entry.has_file_doc || !is_generic(entry.description)) return std::nullopt;
  std::string stem = std::filesystem::path(entry.path).stem().string();
  // An empty or badly encoded stem must not reach the sentence; "module" is not a plain stem, so
  // the entry can still get one.
  if (stem.empty() || !base::unicode::is_valid_utf8(stem)) stem = "module";
  // A package's own module (`pkg/__init__.py`, `pkg/mod.rs`) is named by its package, as
  // written.
  const bool package = stem == "__init__" || stem == "mod";
  if (package) {
    const std::filesystem::path dir = std::filesystem::path(entry.path).parent_path();
    // A bare "__init__.py" has no parent directory and so no package to name.
    if (dir.empty()) return std::nullopt;
    // "billing/__init__.py" gives "billing package". The package name skips spaced, so "my_pkg"
    // keeps its underscore.
    stem = dir.filename().string() + " package";
    if (!base::unicode::is_valid_utf8(stem)) return std::nullopt;
  }
  if (among(kPlainStems, base::unicode::to_lower(stem))) return std::nullopt;
  const std::string noun = package ? stem : spaced(stem);
  if (*entry.topology == types::TopologyTag::GlobalUtil) {
    return fmt::format("Provides shared {} used across multiple domains.", noun);
  }
  std::string path = entry.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::size_t slash = path.rfind('/');
  // A file at the top level has no directory to serve as subsystem.
  if (slash == std::string::npos) return std::nullopt;
  const std::string_view dir = std::string_view(path).substr(0, slash);
  const std::size_t last = dir.rfind('/');
  // For "a/user-auth/token_store.rs" this takes "user-auth" and reads it as "user auth", giving
  // "Defines shared token store for the user auth subsystem." With a single directory there is no
  // second slash and the whole of dir is used.
  const std::string subsystem = spaced(last == std::string_view::npos ? dir : dir.substr(last + 1));
  if (among(kPlainDirs, subsystem)) return std::nullopt;
  return fmt::format("Defines shared {} for the {} subsystem.", noun, subsystem);
}

void apply_topology_inference(types::MorvexFile& map) {
  for (types::Layer& layer : map.layers) {
    for (types::FileEntry& entry : layer.entries) {
      // Neither new sentence is generic by is_generic, so a second run leaves it unchanged.
      if (auto d = topology_description(entry)) entry.description = std::move(*d);
    }
  }
}

}  // namespace morvex::inference::topology
