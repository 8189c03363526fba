/*
 * Works out the window title of a project from a linked project's label or from folder names on
 * disk. window_project_title tries the repository folder, then the root's own name, then a fixed
 * word, and passes each piece of the name through push_formatted_segment.
 */
#include "src/ui/app/state.hpp"

#include <system_error>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"

namespace olvet::ui::app::state {

namespace fs = std::filesystem;

namespace {

// The last name of the path (trailing separators ignored), when it is valid UTF-8.
std::optional<std::string> final_name(const fs::path& path) {
  // Trailing slashes go first, because the filename of "/srv/app/" would be empty; a lone "/" is
  // kept and ends as no name.
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path name = fs::path(text).filename();
  if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
  if (!base::unicode::is_valid_utf8(name.native())) return std::nullopt;
  return name.native();
}

std::optional<std::string> repository_folder_name(const fs::path& root) {
  std::error_code ec;
  fs::path at = fs::canonical(root, ec);
  // When the path cannot be resolved, for example because it does not exist, the search starts
  // from the path as given.
  if (ec) at = root;
  if (auto repo = base::repo_paths::find_git_root(at)) return final_name(*repo);
  return std::nullopt;
}

}  // namespace

void push_formatted_segment(std::string& out, std::string_view word) {
  if (word.empty()) return;
  if (word.size() <= 3) {
    out += base::unicode::ascii_upper(word);
    return;
  }
  out += base::unicode::ascii_upper(word.substr(0, 1));
  // A multi-byte character may be cut after its first byte, but both parts are appended in order
  // and non-ASCII bytes stay as they are, so the text remains whole.
  out += base::unicode::ascii_lower(word.substr(1));
}

std::string window_project_title(const fs::path& root, const std::optional<LinkedProjectEntry>& linked) {
  if (linked) return linked->label + " Issues";
  std::optional<std::string> name = repository_folder_name(root);
  if (!name) name = final_name(root);
  const std::string raw = name ? *name : std::string("Project");
  std::string title;
  std::string_view rest = raw;
  // "my-web_server" gives "MY", "-", "WEB", a space and "Server", so the title is "MY-WEB Server
  // Issues". Hyphens and spaces are kept; empty pieces between doubled separators add nothing.
  while (true) {
    const std::size_t cut = rest.find_first_of("-_ ");
    push_formatted_segment(title, rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    title += rest[cut] == '_' ? ' ' : rest[cut];
    rest.remove_prefix(cut + 1);
  }
  return title + " Issues";
}

}  // namespace olvet::ui::app::state
