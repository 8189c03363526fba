#pragma once
// Real source for the architecture benchmarks: the checkout's own C and C++ sources,
// the JavaScript, TypeScript and C under node_modules (the tree-sitter runtime, grammars
// and tools) and the Python of the system's library and packages: over 2,000 production
// files under one root of links (itself no git repository), indexed with matching
// hashes, a subsystem per top folder pair and call edges between random files.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

#include "base/src/atomic_file.hpp"
#include "bench/common/source_dir.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace olvet_bench::architecture {

namespace fs = std::filesystem;
namespace ch = morvex::commands::chapters_cmd;
namespace idx = morvex::index;

inline constexpr std::uintmax_t kLargest = 256 * 1024;  // the generated grammar tables are left out

struct SourceCorpus {
  fs::path root;
  std::vector<idx::FileEntry> files;
  ch::FileHashes hashes;
  std::vector<idx::EdgeRecord> edges;
  ch::FileMembership membership;

  ~SourceCorpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Adds the files below `root`/`link` whose extension is one of `exts`.
inline void gather(SourceCorpus& c, const std::string& link, const std::vector<std::string>& exts,
                   std::size_t limit) {
  std::size_t taken = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(c.root / link, fs::directory_options::follow_directory_symlink, ec);
       it != fs::recursive_directory_iterator() && taken < limit; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec) && (name == "build" || name.starts_with("build-") || name == ".git" ||
                                 name == "node_modules" || name == "__pycache__")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec) || it->file_size(ec) > kLargest) continue;
    const std::string ext = tarnwick::semantic_language::extension_of(name);
    if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
    idx::FileEntry e;
    e.path = it->path().lexically_relative(c.root).string();
    const auto hash = morvex::index::freshness::hash_current_file(it->path());
    if (!hash) continue;
    c.hashes[e.path] = *hash;
    c.files.push_back(std::move(e));
    ++taken;
  }
}

// Built once per program.
inline const SourceCorpus& source_corpus() {
  static const SourceCorpus data = [] {
    SourceCorpus c;
    c.root = fs::temp_directory_path() / fmt::format("morvex-architecture-bench-{}", ::getpid());
    fs::create_directories(c.root);
    const fs::path source = olvet_bench::source_dir;
    fs::create_directory_symlink(source, c.root / "checkout");
    fs::create_directory_symlink(source / "node_modules", c.root / "node_modules");
    fs::create_directory_symlink("/usr/lib/python3.11", c.root / "python");
    fs::create_directory_symlink("/usr/lib/python3/dist-packages", c.root / "python-packages");
    gather(c, "checkout", {"cpp", "hpp", "c", "h"}, 5000);
    gather(c, "node_modules", {"js", "ts", "mjs", "cjs", "c", "h"}, 5000);
    gather(c, "python", {"py"}, 2000);
    gather(c, "python-packages", {"py"}, 1000);
    for (const auto& f : c.files) {
      const auto second = f.path.find('/', f.path.find('/') + 1);
      c.membership[f.path].push_back(f.path.substr(0, second));
    }
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < c.files.size() * 4; ++i) {
      c.edges.push_back({c.files[rng() % c.files.size()].path, c.files[rng() % c.files.size()].path,
                         idx::EdgeKind::Call, std::nullopt});
    }
    return c;
  }();
  return data;
}

// The floor of every pass over the sources: each file read once, its bytes hashed and
// parsed. Gives the number of activation sites.
inline std::size_t read_hash_parse(const SourceCorpus& c) {
  namespace fresh = morvex::index::freshness;
  std::size_t sites = 0;
  for (const auto& f : c.files) {
    auto bytes = base::atomic_file::read_regular_file(c.root / f.path);
    if (!bytes.ok()) continue;
    benchmark::DoNotOptimize(fresh::fingerprint_bytes(*bytes, fresh::ZeroByteTest::Apply));
    const auto facts = tarnwick::facts::Facts::extract_for_ext_uncached(
        f.path, *bytes, tarnwick::semantic_language::extension_of(f.path));
    sites += facts.activation.sites.size();
  }
  return sites;
}

}  // namespace olvet_bench::architecture
