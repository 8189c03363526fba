#include "morvex/src/commands/preview_cmd.hpp"

#include <cstdio>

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
    auto content = file_views::read_text(paths[i]);
    if (!content) return base::error(fmt::format("Failed to read {}: {}", paths[i].string(), content.message()));
    if (i > 0) text += '\n';
    text += fmt::format("## {}\n\n", file_views::shown_path(paths[i]));
    text += preview::generate_preview(paths[i].native(), *content, expand, root);
  }
  clipboard::DeliveryOptions options;
  options.output = output;
  options.stdout = to_stdout;
  options.copy_to_clipboard = !to_stdout && !output;
  options.fallback_to_stdout = true;
  auto outcome = clipboard::emit(text, options);
  if (!outcome) return outcome.error();
  std::string report;
  if (outcome->clipboard_error) report += fmt::format("! Clipboard unavailable: {}\n", *outcome->clipboard_error);
  if (outcome->copied) {
    report += fmt::format("* Copied preview of {} files to clipboard\n", paths.size());
  } else if (outcome->written_to) {
    report += fmt::format("* Wrote preview of {} files to {}\n", paths.size(), outcome->written_to->string());
  } else if (outcome->printed) {
    report += fmt::format("* Wrote preview of {} files to stdout\n", paths.size());
  }
  (void)std::fwrite(report.data(), 1, report.size(), stderr);
  return base::ok();
}

}  // namespace morvex::commands::preview_cmd
