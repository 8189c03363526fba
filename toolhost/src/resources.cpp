/*
 * Turns the entries a provider returns into the JSON results of listing and reading. Both
 * operations call the provider themselves and keep nothing between calls, so a URI that was listed
 * can be unknown by the time it is read. A file body is opened only by `read`, so listing does not
 * show whether the file can be read.
 */
#include "toolhost/src/resources.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"

namespace toolhost::resources {

std::string file_uri(const std::filesystem::path& path) { return "file://" + base::unicode::to_valid_utf8(path.native()); }

ResourceEntry ResourceEntry::file(std::filesystem::path path, std::string name, std::string description,
                                  std::string mime_type) {
  ResourceEntry e;
  // The URI must be made before the next line moves `path` away.
  e.uri = file_uri(path);
  e.body = std::move(path);
  e.name = std::move(name);
  e.description = std::move(description);
  e.mime_type = std::move(mime_type);
  return e;
}

ResourceEntry ResourceEntry::text(std::string uri, std::string text, std::string name, std::string description,
                                  std::string mime_type) {
  ResourceEntry e;
  e.body = std::move(text);
  e.uri = std::move(uri);
  e.name = std::move(name);
  e.description = std::move(description);
  e.mime_type = std::move(mime_type);
  return e;
}

Json list(const Provider& provider, const types::ToolContext& context) {
  Json items = Json::array();
  for (const ResourceEntry& e : provider(context)) {
    items.push_back(Json{{"uri", e.uri}, {"name", e.name}, {"description", e.description}, {"mimeType", e.mime_type}});
  }
  return Json{{"resources", std::move(items)}};
}

namespace {

// The system's text of a failed read, without the path the reader already names.
std::string cause_of(const std::string& message, const std::filesystem::path& path) {
  // With path "/a/b", "Failed to read /a/b: No such file" becomes "No such file"; a message with
  // another beginning is kept whole. Without this the path would stand twice in the error that
  // `read` builds.
  const std::string prefix = fmt::format("Failed to read {}: ", path.string());
  return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

}  // namespace

base::Result<Json> read(const Provider& provider, const types::ToolContext& context, std::string_view uri) {
  const std::vector<ResourceEntry> entries = provider(context);
  for (const ResourceEntry& e : entries) {
    // The comparison is exact and the loop returns at the first match, so a later entry with the
    // same URI can't be reached.
    if (e.uri != uri) continue;
    std::string text;
    if (const auto* path = std::get_if<std::filesystem::path>(&e.body)) {
      auto bytes = base::atomic_file::read_regular_file(*path);
      if (!bytes.ok()) return base::error(fmt::format("failed to read {}: {}", path->string(), cause_of(bytes.message(), *path)));
      // The bytes are about to become a JSON string, which has to be Unicode text, so a binary
      // file is refused here.
      if (!base::unicode::is_valid_utf8(*bytes)) {
        return base::error(fmt::format("failed to read {}: stream did not contain valid UTF-8", path->string()));
      }
      text = std::move(*bytes);
    } else {
      text = std::get<std::string>(e.body);
    }
    Json item{{"uri", e.uri}, {"mimeType", e.mime_type}, {"text", std::move(text)}};
    return Json{{"contents", Json::array({std::move(item)})}};
  }
  return base::error(fmt::format("unknown resource uri: {}", uri));
}

}  // namespace toolhost::resources
