// The path, text and manifest rules of the architecture facts.

#include "base/src/atomic_file.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"

namespace morvex::commands::chapters_cmd {

bool is_test_path(std::string_view path) {
  return path.starts_with("tests/") || path.find("/tests/") != std::string_view::npos ||
         path.starts_with("test/") || path.find("/test/") != std::string_view::npos ||
         path.find(".test.") != std::string_view::npos || path.find(".spec.") != std::string_view::npos;
}

std::string first_paragraph(std::string_view text) {
  std::string out;
  bool started = false;
  while (true) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::unicode::trim_view(line);
    if (line.empty()) {
      if (started) break;
    } else {
      if (started) out += ' ';
      out += line;
      started = true;
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

std::optional<ManifestContent> manifest_content(const std::filesystem::path& root, std::string_view relative) {
  // Only a regular file is read: a link to a device or a FIFO would never end or block.
  auto text = base::atomic_file::read_regular_file(root / std::string(relative));
  if (!text.ok() || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  ManifestContent out;
  out.digest = base::sha256::hex_digest(*text);
  out.text = std::move(*text);
  return out;
}

}  // namespace morvex::commands::chapters_cmd
