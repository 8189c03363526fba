#pragma once
// The two whole trees the map pass is measured and checked on, copied to a folder of the
// caller's: this checkout's sources (its library, program, test, benchmark and fuzz
// folders) and the tree-sitter packages under node_modules without their generated
// parsers (parser*.c). Regular files only; links are not copied.

#include <filesystem>
#include <string>
#include <system_error>

namespace olvet_bench {

struct MapTrees {
  std::filesystem::path project;
  std::filesystem::path grammars;
};

inline void copy_regular_files(const std::filesystem::path& from, const std::filesystem::path& to, bool skip_parsers) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      if (name == "node_modules" || name == ".git" || name == "build" || name.rfind("build-", 0) == 0) {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    if (skip_parsers && name.rfind("parser", 0) == 0 && p.extension() == ".c") continue;
    const fs::path target = to / fs::relative(p, from, ec);
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(p, target, fs::copy_options::overwrite_existing, ec);
  }
}

inline MapTrees copy_map_trees(const std::filesystem::path& source, const std::filesystem::path& dest) {
  namespace fs = std::filesystem;
  MapTrees trees{dest / "project", dest / "grammars"};
  for (const char* dir : {"base", "tarnwick", "toolhost", "morvex", "src", "tests", "bench", "fuzz"}) {
    copy_regular_files(source / dir, trees.project / dir, false);
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(source / "node_modules", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("tree-sitter", 0) == 0) copy_regular_files(it->path(), trees.grammars / name, true);
  }
  return trees;
}

}  // namespace olvet_bench
