/*
 * Builds one text from previews of several files, each under its own heading, and hands it to the
 * shared delivery code. The text is delivered only after the loop has finished, so one unreadable
 * file ends the command with nothing delivered.
 */
#include "morvex/src/commands/preview_cmd.hpp"

#include <fmt/format.h>

#include "morvex/src/clipboard.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/preview.hpp"

namespace morvex::commands::preview_cmd {

namespace fs = std::filesystem;

base::Status preview(const std::vector<fs::path>& paths, bool expand, const fs::path& root, bool to_stdout,
                     const std::optional<fs::path>& output) {
  if (paths.empty()) return base::error("No file paths provided");
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto content = file_views::read_text_inside(root, paths[i]);
    if (!content) return base::error(fmt::format("Failed to read {}: {}", paths[i].string(), content.message()));
    // Separates files only; the first heading has no line feed before it.
    if (i > 0) text += '\n';
    text += fmt::format("## {}\n\n", file_views::shown_path(paths[i]));
    text += preview::generate_preview(paths[i].native(), *content, expand, root);
  }
  const std::size_t n = paths.size();
  // One message per destination. The doubled braces leave a literal "{}" after formatting, so
  // three files give "* Wrote preview of 3 files to {}".
  return clipboard::deliver_chat_text(
      text, to_stdout, output,
      {fmt::format("* Copied preview of {} files to clipboard", n),
       fmt::format("* Wrote preview of {} files to {{}}", n), fmt::format("* Wrote preview of {} files to stdout", n)});
}

}  // namespace morvex::commands::preview_cmd
