#include "src/model/git_remote/claims_worktree.hpp"

#include <vector>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/git_library.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::git_remote::claims_worktree {

std::string compact_git_error(std::string_view stderr_bytes) {
  const std::string text = base::unicode::to_valid_utf8(stderr_bytes);
  std::string joined;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = base::unicode::trim_view(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined.empty() ? std::string("push failed") : joined;
}

bool has_coordination_remote(const std::filesystem::path& repo) {
  const auto found = git_library::has_remote(repo, "origin");
  return found.ok() && *found;
}

std::optional<std::string> remote_get_url(const std::filesystem::path& repo, bool push) {
  std::vector<std::string> args = {"remote", "get-url"};
  if (push) args.emplace_back("--push");
  args.emplace_back("origin");
  const auto outcome = base::process::run(runtime::plain_git(repo, std::move(args)));
  const auto* f = std::get_if<base::process::Finished>(&outcome);
  if (f == nullptr || !f->success()) return std::nullopt;
  std::string url = base::unicode::trim(base::unicode::to_valid_utf8(f->out));
  if (url.empty()) return std::nullopt;
  return url;
}

}  // namespace olvet::model::git_remote::claims_worktree
