#pragma once
// Read-only documents a server offers through resources/list and resources/read:
// a file's current text or a fixed text, each under its URI. The provider is asked
// afresh for every request.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/result.hpp"
#include "toolhost/src/types.hpp"

namespace toolhost::resources {

using types::Json;

struct ResourceEntry {
  std::variant<std::filesystem::path, std::string> body;  // a file, or the text itself
  std::string uri;
  std::string name;
  std::string description;
  std::string mime_type;

  // URI `file_uri` of the path.
  static ResourceEntry file(std::filesystem::path path, std::string name, std::string description,
                            std::string mime_type);
  static ResourceEntry text(std::string uri, std::string text, std::string name, std::string description,
                            std::string mime_type);
};

// "file://" and the path's text, invalid UTF-8 as U+FFFD: nothing escaped, nothing
// normalised, so an absolute path shows three slashes in a row.
std::string file_uri(const std::filesystem::path& path);

using Provider = std::function<std::vector<ResourceEntry>(const types::ToolContext&)>;

// {"resources": [{"description", "mimeType", "name", "uri"}, ...]} in the provider's order.
Json list(const Provider& provider, const types::ToolContext& context);
// {"contents": [{"mimeType", "text", "uri"}]} of the first entry with exactly this URI;
// else "unknown resource uri: {}" or "failed to read {}: {}".
base::Result<Json> read(const Provider& provider, const types::ToolContext& context, std::string_view uri);

}  // namespace toolhost::resources
