#include "morvex/src/commands/io_cmd.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "morvex/src/clipboard.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/skeleton.hpp"

namespace morvex::commands::io_cmd {

namespace fs = std::filesystem;

// The root of the files named: the command line's working folder, or the root a tool's run enters.
const fs::path kWorkingFolder = ".";

namespace {

// The extension without its dot; empty when there is none or it is not UTF-8.
std::string extension_of(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext.size() < 2 || !base::unicode::is_valid_utf8(ext)) return {};
  return ext.substr(1);
}

}  // namespace

base::Status cat(const std::vector<fs::path>& paths, bool skeleton, bool to_stdout,
                 const std::optional<fs::path>& output) {
  if (paths.empty()) return base::error("No file paths provided");
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += '\n';
    auto content = file_views::read_text_inside(kWorkingFolder, paths[i]);
    if (!content) return base::error(fmt::format("Failed to read {}: {}", paths[i].string(), content.message()));
    text += fmt::format("==> {} <==\n", file_views::shown_path(paths[i]));
    std::string body = skeleton ? skeleton::generate_skeleton(*content, extension_of(paths[i])) : std::move(*content);
    text += body;
    if (body.empty() || body.back() != '\n') text += '\n';
  }
  const std::size_t n = paths.size();
  return clipboard::deliver_chat_text(
      text, to_stdout, output,
      {fmt::format("* Copied {} files to clipboard", n), fmt::format("* Wrote {} files to {{}}", n),
       fmt::format("* Wrote {} files to stdout", n)});
}

}  // namespace morvex::commands::io_cmd
