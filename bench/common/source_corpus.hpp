#pragma once
// The source files the parsing benchmarks read: the tree-sitter grammars' JavaScript
// and C sources under node_modules and this repository's C++ files, without build
// folders, without the grammars' copies for older runtimes and without files above
// 4 MB (some generated parsers run to 8-18 MB; one iteration stays around a second).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "bench/common/source_dir.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace olvet_bench {

struct CorpusFile {
  std::filesystem::path path;
  std::string ext;  // "js", "c", "h" (grammar sources), "cpp" or "hpp" (repository)
  std::string text;
};

inline void add_corpus_tree(std::vector<CorpusFile>& files, const std::filesystem::path& root,
                            const std::vector<std::string>& exts) {
  namespace fs = std::filesystem;
  constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
  std::error_code ec;
  if (!fs::exists(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (it->is_directory(ec) && (name == "build" || name.rfind("build-", 0) == 0 || name == "node_modules" ||
                                 name == ".git")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = tarnwick::semantic_language::extension_of(p.string());
    if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
    if (name.rfind("parser_abi", 0) == 0) continue;  // copies of the same parser for older runtimes
    if (it->file_size(ec) > kMaxFileBytes) continue;
    auto text = base::atomic_file::read_file(p.string());
    if (!text.ok()) continue;
    files.push_back({p, ext, std::move(*text)});
  }
}

// The corpus, by path.
inline std::vector<CorpusFile> source_corpus() {
  namespace fs = std::filesystem;
  std::vector<CorpusFile> out;
  const fs::path repo = source_dir;
  std::error_code ec;
  for (auto it = fs::directory_iterator(repo / "node_modules", ec); it != fs::directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string().rfind("tree-sitter", 0) != 0) continue;
    add_corpus_tree(out, it->path(), {"js", "c", "h"});
  }
  for (const char* dir : {"base", "tarnwick", "morvex", "toolhost", "src", "tests", "bench", "fuzz"}) {
    add_corpus_tree(out, repo / dir, {"cpp", "hpp"});
  }
  std::sort(out.begin(), out.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.path.native() < b.path.native(); });
  return out;
}

}  // namespace olvet_bench
