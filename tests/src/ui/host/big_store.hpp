#pragma once
// A store of many issues for the window tests at scale, written in seconds: the issue
// records encoded and written straight into `.olvet/records/issues` (as a store of that
// size is laid out), a plan holding a share of them, and one store commit published to
// origin, so the dashboard opens on a project as a team's clone holds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "tests/base/src/env_guard.hpp"
#include "tests/prepared_copy.hpp"

namespace ui_host_test {

// Issues ISS-{first}..ISS-{last} beside the store's own, every `plan_every`-th of them in
// the plan named `plan`, each description `notes` paragraphs longer; then the store
// committed and pushed. Fails the test on a refusal.
inline void add_big_store_issues(const std::filesystem::path& repo, const std::filesystem::path& home, int first,
                                 int last, const std::string& plan, int plan_every, int notes = 0) {
  namespace ps = olvet::model::project_store;
  base_test::EnvGuard global("GIT_CONFIG_GLOBAL", (home / ".gitconfig").c_str());
  auto meta = ps::container::load_meta(repo);
  ASSERT_TRUE(meta.ok()) << meta.message();
  ASSERT_FALSE(meta->documents.entries.empty());
  const std::string document = meta->documents.entries.front().document_id;
  const std::filesystem::path store = repo / ".olvet";
  static const char* words[] = {"cache", "parser", "window", "record", "sync", "label", "theme", "backup"};
  std::vector<std::string> planned;
  for (int i = first; i <= last; ++i) {
    ps::issue_types::IssueRecord r;
    r.issue_id = fmt::format("ISS-{:02}", i);
    r.title = fmt::format("Make the {} step {} quicker", words[i % 8], i);
    r.status = i % 3 == 0 ? ps::issue_types::IssueStatus::Done : ps::issue_types::IssueStatus::Backlog;
    r.description_md = fmt::format(
        "Seen on build {} with the `{}` step.\n\n**Concrete change:** make the {} step quicker\n\n**Main surface:** "
        "src/{}.cpp\n\n**Proof of done:** a benchmark shows it\n\n**Out of scope:** everything else",
        i, words[i % 8], words[i % 8], words[i % 8]);
    for (int n = 0; n < notes; ++n) {
      r.description_md += fmt::format("\n\nNote {} on step {}: the {} step was timed on build {} and again on {}.", n,
                                      i, words[(i + n) % 8], i + n, i * 7 + n);
    }
    r.label_keys = {"mid"};
    r.document_id = document;
    r.sort_order = static_cast<std::uint32_t>(i);
    r.recorded_at = fmt::format("2026-01-{:02}T03:04:05Z", 1 + i % 28);
    if (r.status == ps::issue_types::IssueStatus::Done) r.closed_at = "2026-02-01T00:00:00Z";
    r.comments = {{"ann", "2026-01-03T09:00:00Z", "Reproduced on the current main."}};
    const auto path = ps::shard::record_path(store, ps::shard::RecordKind::Issue, r.issue_id);
    auto bytes = ps::shard::encode_shard(path, r, meta->schema.wire_format_version);
    ASSERT_TRUE(bytes.ok()) << bytes.message();
    std::ofstream(path, std::ios::binary) << *bytes;
    if (plan_every > 0 && i % plan_every == 0) planned.push_back(r.issue_id);
  }
  auto plans = olvet::model::plan::AllPlans::load(repo);
  for (auto& named : plans.named_plans) {
    if (named.name != plan) continue;
    for (const std::string& id : planned) named.plan.add("local", id);
  }
  const base::Status saved = plans.save(repo);
  ASSERT_TRUE(saved.ok()) << saved.message();
  const base::Status committed =
      olvet::model::git_remote::store::commit_store_mutation(repo, "chore(olvet): commit store mutation");
  ASSERT_TRUE(committed.ok()) << committed.message();
}

// The test's repository `tmp`/repo and its origin `tmp`/origin.git as `make` leaves them:
// made by the first test of this program's build to ask for `name` (the others asking at
// once wait for it) and copied for every later one, since a store of this size takes many
// seconds to write and publish, the same each time. The copy is the same repository
// moved: its absolute paths name the test's own folder; the caches keyed on files'
// identities (device, inode, change time), which a copy never keeps, are left out, so the
// next commit hashes every record file again; and when the made store's record folders
// were sealed with nothing noted (the working store is its base's tree, file for file),
// the copy's are sealed for the same base, as the copy holds the same files. Whether this
// test made it.
inline bool made_or_copied(const std::string& name, const std::filesystem::path& tmp, const std::function<void()>& make) {
  namespace fs = std::filesystem;
  const std::vector<std::string> parts = {"repo", "origin.git"};
  bool made_here = false;
  const fs::path folder = test_support::prepared(name, [&](const fs::path& made) {
    made_here = true;
    make();
    if (::testing::Test::HasFailure()) return false;
    std::error_code ec;
    for (const std::string& part : parts) {
      fs::copy(tmp / part, made / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      if (ec) return false;
    }
    std::ofstream(made / "made-in") << tmp.string();
    namespace sc = olvet::model::project_store::store_changes;
    const std::string base = olvet::model::git_remote::store::read_store_base(tmp / "repo").value_or("");
    const sc::Changes changes = sc::read_changes(tmp / "repo" / ".olvet", base);
    if (!base.empty() && changes.sealed && changes.paths.empty()) std::ofstream(made / "sealed-for") << base;
    return true;
  });
  if (made_here) return true;
  if (folder.empty()) {
    ADD_FAILURE() << "the prepared store " << name << " could not be made";
    return false;
  }
  std::ifstream in(folder / "made-in");
  const std::string made_in((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  for (const std::string& part : parts) {
    fs::remove_all(tmp / part, ec);
    fs::copy(folder / part, tmp / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      ADD_FAILURE() << "could not copy " << (folder / part) << ": " << ec.message();
      return false;
    }
  }
  const fs::path store = tmp / "repo" / ".olvet";
  for (const char* keyed : {"store-stat.cache", "store-changes"}) fs::remove(store / "cache" / keyed, ec);
  // Objects and records are content; what else names the folder it was made in is rewritten.
  for (const fs::path& dir : {tmp / "repo" / ".git", store, tmp / "origin.git"}) {
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const std::string leaf = it->path().filename().string();
      if (it->is_directory() && (leaf == "objects" || leaf == "records")) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::ifstream file(it->path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (text.find(made_in) == std::string::npos) continue;
      EXPECT_TRUE(test_support::replace_in_file(it->path(), made_in, tmp.string())) << it->path();
    }
  }
  std::ifstream sealed(folder / "sealed-for");
  std::string base;
  if (std::getline(sealed, base) && !base.empty()) {
    EXPECT_EQ(olvet::model::git_remote::store::read_store_base(tmp / "repo").value_or(""), base);
    olvet::model::project_store::store_changes::forget_changes(store, base);
  }
  return false;
}

}  // namespace ui_host_test
