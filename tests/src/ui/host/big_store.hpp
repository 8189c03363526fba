#pragma once
// A store of many issues for the window tests at scale, written in seconds: the issue
// records encoded and written straight into `.olvet/records/issues` (as a store of that
// size is laid out), a plan holding a share of them, and one store commit published to
// origin, so the dashboard opens on a project as a team's clone holds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "src/model/git_remote/store.hpp"
#include "src/model/plan.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/shard.hpp"
#include "tests/base/src/env_guard.hpp"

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

}  // namespace ui_host_test
