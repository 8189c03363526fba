#include "base/src/toml/toml_file.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/unicode.hpp"

namespace base::toml::toml_file {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFixHint = "; fix the file or remove it, then run the command again";

}  // namespace

base::Result<toml_value::Value> parse(std::string_view text) {
  auto doc = toml_value::parse_document(text, toml_value::ParsedOrder::Document);
  if (!doc) return doc.error();
  return toml_value::Value(std::move(*doc));
}

base::Error unreadable(const fs::path& file, std::string_view why) {
  return base::error(fmt::format("Failed to read {}: {}{}", file.string(), why, kFixHint));
}

base::Result<std::optional<std::string>> read(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) return std::optional<std::string>();
  if (ec) return unreadable(file, ec.message());
  // Regular files only: a FIFO or a device planted at the path (a link to /dev/zero
  // in a linked checkout) would block or never end.
  auto text = base::atomic_file::read_regular_file(file);
  if (!text) return base::error(text.message() + std::string(kFixHint));
  if (!base::unicode::is_valid_utf8(*text)) return unreadable(file, "it is not valid UTF-8 text");
  return std::optional<std::string>(std::move(*text));
}

base::Status write(const fs::path& file, const base::Result<toml_value::Table>& doc, std::string_view what) {
  const fs::path parent = file.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return base::error(fmt::format("Failed to create {}: {}", parent.string(), ec.message()));
  }
  if (!doc) return base::error(fmt::format("Failed to serialize {}: {}", what, doc.message()));
  auto text = toml_render::render_document(*doc, toml_render::KeyOrder::Declared, toml_render::Form::Pretty);
  if (!text) return base::error(fmt::format("Failed to serialize {}: {}", what, text.message()));
  // Replaced, not rewritten in place: a torn write cannot leave half a file, and a
  // symbolic link planted at the path is replaced rather than written through.
  return base::atomic_file::write_file_atomic(file, *text);
}

}  // namespace base::toml::toml_file
