#pragma once
// Stores shared through a bare `origin`: clones that write files under `.olvet/`,
// commit them on the store ref and look at what a ref holds.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morvex/src/temp_repo.hpp"
#include "src/model/git_remote/git_fixture.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/project_store/store_changes.hpp"

namespace sharing_test {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;  // path below .olvet -> bytes

// Pushes of a whole store to a local origin take a while on a busy machine: the
// store push limit of a test is 30 s, so that a push is never cut short.
struct PushLimit {
  morvex_test::EnvGuard guard{"OLVET_STORE_PUSH_TIMEOUT_MS", "30000"};
};

// A bare repository standing in for `origin`.
struct Origin : morvex_test::TempRepo {
  Origin() { git_test::git(root, {"init", "-q", "--bare", "-b", "main"}); }
  std::string tip() const {
    const auto f = git_test::git_outcome(root, {"rev-parse", "--verify", "--quiet", "refs/olvet/store"});
    return f.success() ? git_test::trimmed(f.out) : std::string();
  }
};

// A repository with one commit on main and, when given, `origin`.
struct Clone : git_test::GitRepo {
  Clone() = default;
  explicit Clone(const Origin& origin) { git_test::git(root, {"remote", "add", "origin", origin.root.string()}); }

  // Writes a file of the store as a command's save does, which notes it for the store commit.
  void put(const std::string& path, const std::string& bytes) const {
    namespace changes = olvet::model::project_store::store_changes;
    const auto sealed = changes::note_changes(root / ".olvet", {path});
    EXPECT_TRUE(sealed.ok());
    write(".olvet/" + path, bytes);
    changes::reseal_folders(root / ".olvet", sealed.ok() && *sealed);
  }
  // Removes a record as a command's save does, which notes it for the store commit.
  void drop(const std::string& path) const {
    namespace changes = olvet::model::project_store::store_changes;
    const auto sealed = changes::note_changes(root / ".olvet", {path});
    EXPECT_TRUE(sealed.ok());
    fs::remove(root / ".olvet" / path);
    changes::reseal_folders(root / ".olvet", sealed.ok() && *sealed);
  }
  // Replaces the working `.olvet/` by exactly these files (the cache stays).
  // The whole working store replaced, as a full save writes it: the records it no longer
  // holds are noted as removed.
  void put_store(const Files& files) const {
    fs::create_directories(root / ".olvet");
    std::vector<std::string> removed;
    if (fs::exists(root / ".olvet" / "records")) {
      for (const auto& e : fs::recursive_directory_iterator(root / ".olvet" / "records")) {
        const std::string rel = e.path().lexically_relative(root / ".olvet").generic_string();
        if (e.is_regular_file() && files.count(rel) == 0) removed.push_back(rel);
      }
    }
    EXPECT_TRUE(olvet::model::project_store::store_changes::note_changes(root / ".olvet", removed).ok());
    for (const auto& e : fs::directory_iterator(root / ".olvet")) {
      if (e.path().filename() != "cache") fs::remove_all(e.path());
    }
    for (const auto& [path, bytes] : files) put(path, bytes);
  }

  std::string tip(const std::string& ref = "refs/olvet/store") const {
    const auto f = git_test::git_outcome(root, {"rev-parse", "--verify", "--quiet", ref});
    return f.success() ? git_test::trimmed(f.out) : std::string();
  }

  // Every file of the working store that a snapshot takes, with its bytes.
  Files working() const {
    Files out;
    const fs::path dir = root / ".olvet";
    if (!fs::exists(dir)) return out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      const fs::path rel = it->path().lexically_relative(dir);
      const std::string name = it->path().filename().string();
      if (it.depth() == 0 && name == "cache") {
        it.disable_recursion_pending();
        continue;
      }
      if (name.ends_with(".lock") || name.ends_with(".local.toml")) continue;
      if (it->is_regular_file()) out[rel.generic_string()] = git_test::file_text(it->path());
    }
    return out;
  }

  // The files of the store ref's tree (or another commit's), with their bytes.
  Files on_ref(const std::string& ref = "refs/olvet/store") const {
    Files out;
    const std::string listing = git_test::git(root, {"ls-tree", "-r", "--name-only", "--full-tree", ref});
    std::size_t start = 0;
    while (start < listing.size()) {
      std::size_t nl = listing.find('\n', start);
      if (nl == std::string::npos) nl = listing.size();
      const std::string path = listing.substr(start, nl - start);
      start = nl + 1;
      out[path.substr(std::string(".olvet/").size())] = git_test::git(root, {"cat-file", "blob", ref + ":" + path});
    }
    return out;
  }
};

inline olvet::model::git_remote::store::StoreSyncOutcome outcome(std::string_view word) {
  using O = olvet::model::git_remote::store::StoreSyncOutcome;
  if (word == "NoRemote") return O{O::NoRemote{}};
  if (word == "Pushed") return O{O::Pushed{}};
  if (word == "Queued") return O{O::Queued{}};
  if (word == "Pulled") return O{O::Pulled{}};
  return O{O::UpToDate{}};
}

// The store commit of the clone with a synchronous push.
inline std::string commit(const Clone& clone, std::string_view message = "store change") {
  auto done = olvet::model::git_remote::store::commit_store_mutation_inner_with_timeout(
      clone.root, message, false, std::chrono::milliseconds(30000));
  EXPECT_TRUE(done.ok()) << done.message();
  return done.ok() ? olvet::model::git_remote::store::store_sync_outcome_text(*done) : done.message();
}

// A script first on PATH or named by a variable.
inline void executable(const morvex_test::TempRepo& dir, const std::string& name, const std::string& body) {
  dir.write(name, "#!/bin/sh\n" + body);
  ::chmod((dir.root / name).c_str(), 0755);
}

}  // namespace sharing_test
