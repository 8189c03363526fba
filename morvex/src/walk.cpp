#include "morvex/src/walk.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include "base/src/unicode.hpp"

namespace morvex::walk {

namespace fs = std::filesystem;

void walk_tree(const fs::path& root, const std::function<bool(const WalkEntry&)>& skip,
               const std::function<void(const WalkEntry&)>& visit) {
  // An explicit stack: the depth of a hostile tree cannot exhaust the call stack.
  std::vector<std::pair<fs::path, std::size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto [dir, depth] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      // The type the directory listing gave (an lstat only where it gave none).
      std::error_code status_ec;
      const bool link = it->is_symlink(status_ec);
      if (status_ec) continue;
      const bool directory = !link && it->is_directory(status_ec);
      const bool regular = !link && !directory && !status_ec && it->is_regular_file(status_ec);
      if (status_ec) continue;
      WalkEntry entry{it->path(), depth + 1, directory, regular};
      if (skip(entry)) continue;
      visit(entry);
      if (entry.is_directory) pending.emplace_back(it->path(), depth + 1);
    }
  }
}

std::string lossy_utf8(std::string_view raw) {
  if (base::unicode::is_valid_utf8(raw)) return std::string(raw);
  std::string out;
  std::size_t pos = 0;
  while (pos < raw.size()) base::unicode::append_utf8(out, base::unicode::decode_utf8(raw, pos));
  return out;
}

}  // namespace morvex::walk
