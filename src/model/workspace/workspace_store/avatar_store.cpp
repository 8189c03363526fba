/*
 * Moves avatar images between data URLs held in person records and image files below the workspace
 * root. Dehydrating decodes each inline image, writes its file and leaves a marker that names only
 * the extension; hydrating finds the file again from that marker and the user id. Both directions
 * build the file name through avatar_path, so they agree on where an image lies. A person whose
 * image cannot be handled is passed over and the loop goes on to the next.
 */
#include "src/model/workspace/workspace_store/avatar_store.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/base64.hpp"

namespace olvet::model::workspace::workspace_store::avatar_store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDataPrefix = "data:";
constexpr std::string_view kBase64Marker = ";base64,";
constexpr std::string_view kStoredPrefix = "stored:";

bool safe_part(std::string_view part) {
  // The explicit length 3 keeps the NUL in the searched set; a view made from the bare literal
  // would end before it.
  return part.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos && part != "." && part != "..";
}

std::string_view extension_for_mime(std::string_view mime) {
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/webp") return "webp";
  if (mime == "image/gif") return "gif";
  return "png";
}

std::string_view mime_for_extension(std::string_view extension) {
  if (extension == "jpeg" || extension == "jpg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  if (extension == "gif") return "image/gif";
  return "image/png";
}

}  // namespace

std::optional<fs::path> avatar_path(const fs::path& root, std::string_view user_id, std::string_view extension) {
  if (user_id.empty() || !safe_part(user_id) || !safe_part(extension)) return std::nullopt;
  return root / ".olvet" / "avatars" / fmt::format("{}.{}", user_id, extension);
}

bool has_inline_avatars(const std::vector<model_types::Person>& people) {
  return std::any_of(people.begin(), people.end(), [](const model_types::Person& person) {
    return person.avatar && person.avatar->starts_with(kDataPrefix);
  });
}

void dehydrate_people(const fs::path& root, std::vector<model_types::Person>& people) {
  for (auto& person : people) {
    if (!person.avatar || !person.avatar->starts_with(kDataPrefix)) continue;
    const std::string_view rest = std::string_view(*person.avatar).substr(kDataPrefix.size());
    const std::size_t marker = rest.find(kBase64Marker);
    if (marker == std::string_view::npos) continue;
    // For "data:image/webp;base64,AAAA" the rest starts at "image/webp", the marker is found at
    // 10, and the ten characters before it give the extension "webp".
    const std::string_view extension = extension_for_mime(rest.substr(0, marker));
    const auto path = avatar_path(root, person.user_id, extension);
    if (!path) continue;
    const auto bytes = base::base64::decode(rest.substr(marker + kBase64Marker.size()));
    if (!bytes) continue;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) continue;
    if (!base::atomic_file::write_file_atomic(*path, *bytes).ok()) continue;
    // Set only once the file is written, so any earlier failure leaves the image in the record
    // instead of a marker without a file.
    person.avatar = fmt::format("{}{}", kStoredPrefix, extension);
  }
}

void hydrate_people(const fs::path& root, std::vector<model_types::Person>& people) {
  for (auto& person : people) {
    if (!person.avatar || !person.avatar->starts_with(kStoredPrefix)) continue;
    const std::string extension = person.avatar->substr(kStoredPrefix.size());
    const auto path = avatar_path(root, person.user_id, extension);
    if (!path) continue;
    // A regular file only: a checkout may hold a link to a device or a FIFO.
    const auto bytes = base::atomic_file::read_regular_file(*path);
    // Drops the marker from the in-memory person only; a marker for which no path can be built is
    // left as it stands.
    if (!bytes.ok()) {
      person.avatar.reset();
      continue;
    }
    person.avatar = fmt::format("data:{};base64,{}", mime_for_extension(extension), base::base64::encode(*bytes));
  }
}

}  // namespace olvet::model::workspace::workspace_store::avatar_store
