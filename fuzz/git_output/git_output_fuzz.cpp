// Arbitrary bytes as what git prints, through the pure readers of the worktree,
// integration and governance code, and as a manifest through the sibling-link walk. The first byte
// picks the reader; the rest is its input. Whatever they return must hold their own
// promises: sorted, deduplicated, valid UTF-8 path lists, one-line error text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"

namespace {

namespace cw = olvet::model::git_remote::claims_worktree;
namespace ig = olvet::model::git_remote::integration;
namespace ae = olvet::model::architecture_export;

void check_valid(const std::string& text) {
  if (!base::unicode::is_valid_utf8(text)) std::abort();
}

void z_list(std::string_view bytes) {
  const auto paths = cw::parse_z_path_list(bytes);
  if (!std::is_sorted(paths.begin(), paths.end())) std::abort();
  if (std::adjacent_find(paths.begin(), paths.end()) != paths.end()) std::abort();
  for (const auto& p : paths) {
    check_valid(p);
    if (p.empty() || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos) std::abort();
  }
}

void porcelain(std::string_view bytes) {
  for (const auto& p : cw::parse_porcelain_z_paths(bytes)) {
    check_valid(p);
    if (p.empty()) std::abort();
  }
}

void branches(std::string_view bytes) {
  const auto entries = ig::parse_execution_branches(bytes);
  if (!std::is_sorted(entries.begin(), entries.end())) std::abort();
  for (const auto& e : entries) {
    if (!e.branch.starts_with("olvet/") || e.branch.substr(6) != e.issue_id) std::abort();
  }
}

void error_text(std::string_view bytes) {
  const std::string line = cw::compact_git_error(bytes);
  check_valid(line);
  if (line.empty() || line.find('\n') != std::string::npos) std::abort();
}

void trailers(std::string_view bytes) {
  const auto ids = ig::parse_issue_trailers(bytes);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i].empty() || std::find(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end(), ids[i]) != ids.end()) {
      std::abort();
    }
  }
}

void manifest(std::string_view bytes) {
  auto pairs = cw::sibling_path_deps_of_manifest("/p/repo", "/p/repo/.olvet/worktrees", bytes);
  if (!pairs.ok()) return;
  for (const auto& pair : *pairs) {
    if (pair.link.parent_path() != "/p/repo/.olvet/worktrees" || pair.target.parent_path() != "/p") std::abort();
  }
}

// The commit walk of the governance overlay: valid UTF-8 out, a hash on every commit, no
// empty issue id, at most five commits per subsystem, and only subsystems of the map.
void commit_walk(std::string_view bytes) {
  const ae::FileSubsystemMap files = {{"a.rs", "S"}, {"b.rs", "T"}, {"src/\xc3\xa9.rs", "S"}, {"q \"x\".rs", "U"}};
  for (const auto& [subsystem, commits] : ae::parse_commit_walk(bytes, files)) {
    if (subsystem != "S" && subsystem != "T" && subsystem != "U") std::abort();
    if (commits.empty() || commits.size() > ae::kRecentCommitsPerSubsystem) std::abort();
    for (const auto& c : commits) {
      check_valid(c.short_hash);
      check_valid(c.subject);
      if (c.short_hash.empty()) std::abort();
      for (const auto& id : c.issue_ids) {
        check_valid(id);
        if (id.empty()) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: z_list(bytes); break;
    case 1: porcelain(bytes); break;
    case 2: branches(bytes); break;
    case 3: (void)ig::parse_ahead_behind(bytes); break;
    case 4: error_text(bytes); break;
    case 5: trailers(bytes); break;
    case 6: manifest(bytes); break;
    default: commit_walk(bytes); break;
  }
  return 0;
}
