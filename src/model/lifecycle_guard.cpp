#include "src/model/lifecycle_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::lifecycle_guard {

namespace fs = std::filesystem;

std::string projection_text(const project_store::types::ProjectStore& store) {
  const auto& focus = store.metadata.current_focus_issue_id;
  std::string id, status = "NONE";
  if (focus && !focus->empty()) {
    id = *focus;
    status = "UNKNOWN";
    for (const auto& issue : store.issues.entries) {
      if (issue.issue_id == id) {
        status = base::unicode::ascii_upper(base::enum_words::word(issue.status));
        break;
      }
    }
  }
  return fmt::format("version = 1\nfocus_id = \"{}\"\nfocus_status = \"{}\"\n", id, status);
}

void write_projection(const fs::path& store_dir, const project_store::types::ProjectStore& store) {
  const fs::path dir = store_dir / "cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return;
  const fs::path tmp = dir / fmt::format("agent-guard.state.tmp-{}", ::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const bool written = base::atomic_file::write_all(fd, projection_text(store)).ok();
  ::close(fd);
  if (written) (void)std::rename(tmp.c_str(), (dir / "agent-guard.state").c_str());
}

}  // namespace olvet::model::lifecycle_guard
