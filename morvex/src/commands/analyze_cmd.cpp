/*
 * Analyzes one file and delivers the rendered result through `clipboard::emit`, then reports on
 * standard error what else was done with it. The text is read and rendered in full before anything
 * is put out, so a file that cannot be read leaves no partial output.
 */
#include "morvex/src/commands/analyze_cmd.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "morvex/src/analyze.hpp"
#include "morvex/src/clipboard.hpp"
#include "morvex/src/commands/file_views.hpp"

namespace morvex::commands::analyze_cmd {

namespace fs = std::filesystem;

// The root of the files named: the command line's working folder, or the root a tool's run enters.
const fs::path kWorkingFolder = ".";

base::Status analyze_file(const fs::path& file, const std::optional<fs::path>& output, bool no_clipboard) {
  auto text = file_views::read_text_inside(kWorkingFolder, file);
  if (!text) return base::error(fmt::format("Failed to read {}: {}", file.string(), text.message()));
  const std::string rendered =
      analyze::render_analysis(analyze::analyze_file(file.native(), *text), file_views::shown_path(file));
  clipboard::DeliveryOptions options;
  options.output = output;
  // The analysis is printed in every case, so `fallback_to_stdout` can stay false: a failed copy
  // loses nothing.
  options.stdout = true;
  options.copy_to_clipboard = !no_clipboard;
  auto outcome = clipboard::emit(rendered, options);
  // Only a failed write of the output file ends here; a clipboard failure is just a line in the
  // report.
  if (!outcome) return outcome.error();
  std::string report;
  if (outcome->clipboard_error) report += fmt::format("! Clipboard unavailable: {}\n", *outcome->clipboard_error);
  if (outcome->written_to) report += fmt::format("* Wrote analysis to {}\n", outcome->written_to->string());
  // The report goes to standard error, which keeps standard output to the analysis alone when it
  // is piped.
  if (outcome->copied) report += "* Also copied to clipboard\n";
  (void)std::fwrite(report.data(), 1, report.size(), stderr);
  return base::ok();
}

}  // namespace morvex::commands::analyze_cmd
