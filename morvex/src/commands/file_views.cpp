/*
 * Small helpers for commands that show files: fixed messages, path and column formatting, reading
 * text and printing. Failures come back as error values for the caller to word or pass on.
 */
#include "morvex/src/commands/file_views.hpp"

#include <cstdio>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/path_utils.hpp"

namespace morvex::commands::file_views {

std::string_view authorship_tag(bool declared) { return declared ? kAuthored : kProposed; }

std::string not_in_index(std::string_view file) {
  return "'" + std::string(file) + "' not found in index \u2014 run morvex generate first";
}

base::Error index_file_error(std::string_view file, const index::files::ReadFailure& failure) {
  // Undecodable is the one kind worded as a parse failure; every other kind reads as a failed
  // read.
  const bool parse = failure.kind == index::files::FailureKind::Undecodable;
  return base::error((parse ? "failed to parse " : "failed to read ") + std::string(file) + ": " + failure.cause);
}

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string shown_path(const std::filesystem::path& path) {
  // Converting to valid UTF-8 first makes the bytewise replacement below sound, since a backslash
  // byte is then always a whole character.
  std::string text = base::unicode::to_valid_utf8(path.native());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // Counts code points, not bytes: "é" padded to 3 gets two spaces although it takes two bytes.
  const std::size_t chars = base::unicode::code_point_count(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

base::Result<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = base::atomic_file::read_regular_file(path);
  if (!bytes) {
    // The reader names the file; the callers word their own message around the cause.
    const std::string prefix = "Failed to read " + path.string() + ": ";
    const std::string& message = bytes.message();
    // The prefix must match the reader's wording exactly to be removed; any other message is
    // passed on whole.
    return base::error(message.starts_with(prefix) ? message.substr(prefix.size()) : message);
  }
  if (!base::unicode::is_valid_utf8(*bytes)) return base::error("stream did not contain valid UTF-8");
  return bytes;
}

base::Result<std::string> read_text_inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto inside = path_utils::resolve_inside(root, path);
  if (!inside) return inside.error();
  // Reads the resolved path, not the one passed in, so the file opened is the one the containment
  // check approved.
  return read_text(*inside);
}

void print(std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace morvex::commands::file_views
