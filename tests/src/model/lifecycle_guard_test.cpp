#include "src/model/lifecycle_guard.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace guard = olvet::model::lifecycle_guard;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
using olvet::model::project_store::issue_types::IssueStatus;

TEST(LifecycleGuardProjection, TheFocusIssueAndItsStatus) {
  types::ProjectStore s = types::ProjectStore::create("d", "D");
  s.issues.entries = {samples::minimal_issue(), samples::minimal_issue()};
  s.issues.entries[1].issue_id = "ISS-2";
  s.issues.entries[1].status = IssueStatus::Active;
  struct Case {
    std::optional<std::string> focus;
    std::string id, status;
  } cases[] = {{std::nullopt, "", "NONE"}, {"", "", "NONE"}, {"ISS-2", "ISS-2", "ACTIVE"},
               {"ISS-1", "ISS-1", "BACKLOG"}, {"iss-2", "iss-2", "UNKNOWN"}};
  for (const Case& c : cases) {
    s.metadata.current_focus_issue_id = c.focus;
    EXPECT_EQ(guard::projection_text(s),
              "version = 1\nfocus_id = \"" + c.id + "\"\nfocus_status = \"" + c.status + "\"\n");
  }
  base_test::TempDir tmp;
  guard::write_projection(tmp.path / ".olvet", s);
  EXPECT_EQ(base::atomic_file::read_file(tmp.path / ".olvet" / "cache" / "agent-guard.state").value_or(""),
            guard::projection_text(s));
  // A file where the cache directory goes: nothing written, nothing reported.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(tmp.path / "x" / "cache", "").ok() ||
              (std::filesystem::create_directories(tmp.path / "x"),
               base::atomic_file::write_file_atomic(tmp.path / "x" / "cache", "").ok()));
  guard::write_projection(tmp.path / "x", s);
}
