#include "src/model/project_store/shard.hpp"

#include "base/src/unicode.hpp"
#include "base/src/toml/toml_render.hpp"

namespace olvet::model::project_store::shard {

namespace {

bool is_plain_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string_view record_kind_dir(RecordKind kind) {
  static constexpr std::array<std::string_view, 5> dirs = {"issues", "decisions", "milestones", "epics", "people"};
  return dirs[static_cast<std::size_t>(kind)];
}

std::string safe_filename(std::string_view id) {
  bool plain = !id.empty();
  for (char c : id) plain = plain && is_plain_byte(c);
  if (plain) return std::string(id);
  std::string stem;
  stem.reserve(id.size() + 17);
  for (std::size_t pos = 0; pos < id.size();) {
    const std::size_t start = pos;
    base::unicode::decode_utf8(id, pos);
    // One underscore per character, however many bytes encode it.
    stem += pos - start == 1 && is_plain_byte(id[start]) ? id[start] : '_';
  }
  stem += '-';
  stem += base::toml::toml_render::checksum_of_text(id);
  return stem;
}

std::filesystem::path record_path(const std::filesystem::path& store_dir, RecordKind kind, std::string_view id) {
  return store_dir / "records" / record_kind_dir(kind) / (safe_filename(id) + ".rec");
}

}  // namespace olvet::model::project_store::shard
