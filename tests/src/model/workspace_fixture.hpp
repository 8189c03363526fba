#pragma once
// A small project store for the Workspace tests: issues ISS-01 upwards in the active
// document, each with its recorded and start times; and where its record files are.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/types.hpp"

namespace workspace_test {

// Changes when a file is written anew (atomic writes replace it); 0 when absent.
inline ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline std::filesystem::path issue_file(const std::filesystem::path& root, std::string_view id) {
  namespace shard = olvet::model::project_store::shard;
  return shard::record_path(root / ".olvet", shard::RecordKind::Issue, id);
}

inline olvet::model::project_store::types::ProjectStore demo_store(int issues = 2) {
  namespace types = olvet::model::project_store::types;
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  s.documents = types::DocumentRegistry::default_value();
  for (int i = 1; i <= issues; ++i) {
    olvet::model::project_store::issue_types::IssueRecord r;
    r.issue_id = fmt::format("ISS-{:02}", i);
    r.title = "Title " + r.issue_id;
    r.document_id = s.documents.entries.at(0).document_id;
    r.sort_order = static_cast<std::uint32_t>(i - 1);
    r.recorded_at = "2026-01-01T00:00:00Z";
    r.started_at = "2026-01-01T00:00:00Z";
    s.issues.entries.push_back(r);
  }
  return s;
}

// `demo_store(issues)` saved at `root` with ISS-02 lacking its recorded time (a load
// fills it in memory); the inode of ISS-02's record file as saved.
inline ino_t save_with_iss02_unstamped(const std::filesystem::path& root, int issues) {
  auto s = demo_store(issues);
  s.issues.entries[1].recorded_at.reset();
  if (!olvet::model::project_store::container::save_raw(s, root).ok()) return 0;
  return inode_of(issue_file(root, "ISS-02"));
}

}  // namespace workspace_test
