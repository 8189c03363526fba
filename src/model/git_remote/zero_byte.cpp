/*
 * Looks for record files that are empty on disk but hold content in the commit at the store ref's
 * tip, and holds back the doctor's commit while there are some. A directory walk gives the
 * candidates, git gives the blob at the same path in the tip, and the blob's size decides. An
 * error in the walk or in a git lookup stops the commit too, since the check is then incomplete.
 */
#include "src/model/git_remote/zero_byte.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/git_remote/store.hpp"
#include "src/model/git_remote/store_children.hpp"

namespace olvet::model::git_remote::zero_byte {

namespace fs = std::filesystem;
using store_children::run_direct;
using store_children::text_of;

namespace {

base::Error inspect_failure(const fs::path& path, const std::error_code& ec) {
  return base::error(fmt::format("Failed to inspect {}: {}", path.string(), ec.message()));
}

}  // namespace

// Recurses into subdirectories and appends to the caller's list in directory order, which is
// unspecified; the caller sorts. After an error the list may hold part of the files.
base::Status collect_zero_byte_record_paths(const fs::path& dir, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    // Also covers a subdirectory removed between being listed and being opened.
    if (ec == std::errc::no_such_file_or_directory) return base::ok();
    return inspect_failure(dir, ec);
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return inspect_failure(dir, ec);
    const fs::path path = it->path();
    // Looks at the entry itself: a link is neither a directory nor a regular file here, so a link
    // back to a parent cannot make the recursion endless.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return inspect_failure(path, ec);
    if (fs::is_directory(status)) {
      if (auto nested = collect_zero_byte_record_paths(path, out); !nested.ok()) return nested;
    } else if (fs::is_regular_file(status) && path.extension() == ".rec") {
      const auto size = fs::file_size(path, ec);
      if (ec) return inspect_failure(path, ec);
      if (size == 0) out.push_back(path);
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops before its own
  // check and the error shows up only here.
  if (ec) return inspect_failure(dir, ec);
  return base::ok();
}

base::Result<std::vector<ZeroByteStoreRegression>> zero_byte_store_regressions(const fs::path& path) {
  std::vector<ZeroByteStoreRegression> found;
  auto repo = runtime::find_repo_root(path);
  // Outside a repository, or with no store ref below, there is no predecessor to lose, so the
  // answer is an empty list; a ref that cannot be read is an error.
  if (!repo.ok()) return found;
  const fs::path root = runtime::canonical_workspace_root(*repo);
  auto tip = store::read_optional_rev(root, store::store_ref, "read store ref");
  if (!tip.ok()) return tip.error();
  if (!tip->has_value()) return found;

  std::vector<fs::path> empty;
  if (auto collected = collect_zero_byte_record_paths(root / ".olvet" / "records", empty); !collected.ok()) {
    return collected.error();
  }
  std::sort(empty.begin(), empty.end());
  for (const fs::path& file : empty) {
    const fs::path relative = file.lexically_relative(root);
    if (!base::repo_paths::stays_inside(relative.generic_string())) {
      return base::error(fmt::format("Failed to relativize {}: it is not below {}", file.string(), root.string()));
    }
    // Git separates the names in a tree with "/", so the lookup needs that form whatever the
    // platform's separator.
    std::string text = base::unicode::to_valid_utf8(relative.generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    auto blob = store::blob_at(root, **tip, text);
    if (!blob.ok()) return blob.error();
    if (!blob->has_value()) continue;  // a new empty file
    // `-s` prints the blob's size without its content.
    auto size = run_direct(runtime::plain_git(root, {"cat-file", "-s", **blob}));
    if (!size.ok()) return base::reworded(size.error(), fmt::format("Failed to inspect predecessor blob {}: {}", **blob, size.message()));
    if (!size->success()) {
      return base::error(fmt::format("Failed to inspect predecessor blob {}: {}", **blob, text_of(size->err)));
    }
    const std::string digits = text_of(size->out);
    std::uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bytes);
    // The whole text has to be a number: "12x" stops at the "x" and is refused as an invalid
    // digit, and twenty nines do not fit 64 bits and are too large.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
      const std::string why = ec == std::errc::result_out_of_range ? "number too large" : "invalid digit";
      return base::error(fmt::format("Invalid size for predecessor blob {}: {}", **blob, why));
    }
    // An empty predecessor loses nothing when the working file is empty too.
    if (bytes > 0) found.push_back(ZeroByteStoreRegression{std::move(text), **tip, **blob, bytes});
  }
  return found;
}

std::string zero_byte_regression_error(const std::vector<ZeroByteStoreRegression>& regressions) {
  std::vector<std::string> each;
  for (const auto& r : regressions) {
    each.push_back(fmt::format("{} (predecessor {} bytes, blob {}, commit {})", r.path, r.predecessor_bytes,
                               r.predecessor_blob, r.predecessor_commit));
  }
  return fmt::format("DOCTOR_ZERO_BYTE_REGRESSION: refusing to snapshot zero-byte record(s) over non-empty {} "
                     "predecessors: {}",
                     store::store_ref, fmt::join(each, ", "));
}

// The check has to come before the commit: once an empty file is in the tip, its predecessor there
// has size 0 and the same check would no longer report it. The outcome of a commit that succeeds
// is dropped, so the caller learns only that there was no error.
base::Status commit_doctor_store_mutation(const fs::path& path, std::string_view message) {
  auto regressions = zero_byte_store_regressions(path);
  if (!regressions.ok()) return regressions.error();
  if (!regressions->empty()) return base::error(zero_byte_regression_error(*regressions));
  auto committed = store::commit_store_mutation_inner_with_timeout(path, message, false, store::store_push_timeout());
  if (!committed.ok()) return committed.error();
  return base::ok();
}

}  // namespace olvet::model::git_remote::zero_byte
