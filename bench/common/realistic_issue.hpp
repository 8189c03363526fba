#pragma once
// Issue records of realistic size and shape for the benchmarks: a title, a Markdown
// description of a few hundred bytes, labels, links, comments and ownership.

#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "src/model/project_store/container.hpp"
#include "src/model/project_store/issue_types.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/types.hpp"

namespace bench_common {

inline olvet::model::project_store::issue_types::IssueRecord make_issue(int i) {
  using namespace olvet::model::project_store;
  using issue_types::IssueRecord;
  using issue_types::IssueRef;

  IssueRecord r;
  r.issue_id = fmt::format("ISS-{:02}", i);
  r.title = fmt::format("Dashboard drops the label filter after reload #{}", i);
  r.status = i % 3 == 0 ? issue_types::IssueStatus::Done : issue_types::IssueStatus::Active;
  r.description_md = fmt::format(
      "## Problem\n\nAfter a reload the label filter of the dashboard is reset, so the list shows every issue "
      "again. Seen on build {}.\n\n## Steps\n\n1. Open the dashboard and pick the label `ui`.\n2. Edit any "
      "issue in another terminal with `olvet edit ISS-{:02}`.\n3. The view reloads and the filter is gone.\n\n"
      "## Expected\n\nThe filter stays as it was, and the \"selected\" state survives the reload.\n",
      i, i);
  r.label_keys = {"ui", "bug"};
  r.file_paths = {"src/ui/views/filters.cpp"};
  r.links = {IssueRef{IssueRef::Local{fmt::format("ISS-{:02}", i + 1)}},
             IssueRef{IssueRef::Project{"p-4f2a", "web", "ISS-12"}}};
  r.depends_on = {IssueRef{IssueRef::Local{"ISS-03"}}};
  r.document_id = "doc-issues-active";
  r.sort_order = static_cast<std::uint32_t>(i);
  r.recorded_at = "2026-01-02T03:04:05.123456Z";
  r.owner_id = "ann";
  r.ownership_epoch = 2;
  r.comments = {{"ann", "2026-01-03T09:00:00Z", "Reproduced on the current main; the store watcher fires twice."},
                {"agent-7", "2026-01-04T10:30:00Z", "The filter state lives in the view and is rebuilt on reload."}};
  return r;
}

// A new project that knows what the realistic issues point to: the linked project of their
// cross-project links, and the Active document as their document. `make_store_issue` gives
// issues that a load and save map back to the same record.
inline olvet::model::project_store::types::ProjectStore make_realistic_project() {
  using namespace olvet::model::project_store;
  types::ProjectStore s = types::ProjectStore::create("bench", "Bench");
  s.linked_projects.entries.push_back(people_types::SharedLinkedProject{"p-4f2a", "web", "Web", {}, {}, {}});
  return s;
}

inline olvet::model::project_store::issue_types::IssueRecord make_store_issue(
    const olvet::model::project_store::types::ProjectStore& project, int i) {
  auto r = make_issue(i);
  r.document_id = project.documents.entries.at(0).document_id;
  return r;
}

// Writes a new store of `count` realistic issues into `dir`: store.meta through the
// store writer, the record files encoded by it and written without a flush each.
// With `timestamped`, every issue also has the start or close time its status asks
// for, so that a load with recorded timestamps finds nothing to fill in and save.
// `adjust`, when given, changes each record (with its index) before it is written.
// False when a step fails.
inline bool write_realistic_store(
    const std::filesystem::path& dir, int count, bool timestamped = false,
    const std::function<void(olvet::model::project_store::issue_types::IssueRecord&, int)>& adjust = {}) {
  using namespace olvet::model::project_store;
  types::ProjectStore s = make_realistic_project();
  if (!container::save_raw(s, dir)) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir / ".olvet" / "records" / "issues", ec);
  for (int i = 0; i < count; ++i) {
    auto r = make_store_issue(s, i);
    if (timestamped) {
      (r.status == issue_types::IssueStatus::Done ? r.closed_at : r.started_at) = "2026-01-02T04:00:00Z";
    }
    if (adjust) adjust(r, i);
    const auto path = shard::record_path(dir / ".olvet", shard::RecordKind::Issue, r.issue_id);
    auto bytes = shard::encode_shard(path, r, s.schema.wire_format_version);
    if (!bytes) return false;
    std::ofstream(path, std::ios::binary) << *bytes;
  }
  return true;
}

}  // namespace bench_common
