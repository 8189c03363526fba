/*
 * Reads partial generator settings from TOML files, Cargo.toml, package.json and pyproject.toml.
 * The read and parse functions return a Result whose message names the file and mostly the key at
 * fault; the load functions on top of them turn such a failure into "nothing set", so that the
 * next candidate can be tried. Every file goes through read_text_file, which checks type, size and
 * encoding before a parser sees the text. TOML values are decoded through the record description
 * below, and the JSON path takes its key names from that same description.
 */
#include "morvex/src/config/load.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/json.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/unicode.hpp"

namespace base::toml::record_codec {

// The four settings keys, in the order of the JSON array form too.
template <>
struct RecordSpec<morvex::config::PartialConfig> {
  // The position of a field matters as well as its key: field_key looks keys up by index, and
  // json_field treats 0 and 1 as lists and 2 and 3 as strings. Reordering the fields here without
  // changing json_field would store values under the wrong setting.
  static const StructDesc& desc() {
    using R = morvex::config::PartialConfig;
    // Allocated once and never deleted, so the description stays usable even while other static
    // objects are being destroyed at exit.
    static const StructDesc& d = *new StructDesc(
        "PartialConfig",
        {
            field<&R::include_exts>("include_exts", Need::Defaulted, Omit::WhenDefault, "an array of strings"),
            field<&R::exclude_dirs>("exclude_dirs", Need::Defaulted, Omit::WhenDefault, "an array of strings"),
            field<&R::project_name>("project_name", Need::Defaulted, Omit::WhenDefault),
            field<&R::purpose>("purpose", Need::Defaulted, Omit::WhenDefault),
        });
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace morvex::config::load {

using base::Result;
using base::Status;

namespace {

namespace fs = std::filesystem;
using base::json::Json;

// Settings files are a few lines; anything this large is not one, and reading it
// whole would only cost memory.
constexpr std::uintmax_t kMaxSettingsBytes = 16u * 1024u * 1024u;

namespace record_codec = base::toml::record_codec;
using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

const char* json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "a binary value";
  }
}

std::string join_key(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  return fmt::format("{}.{}", prefix, key);
}

// The settings keys in the order of the JSON array form.
std::string_view field_key(int index) {
  // `index` must be from 0 to 3; it is not checked.
  return record_codec::RecordSpec<PartialConfig>::desc().fields[static_cast<std::size_t>(index)].key;
}

// One settings table at the key path `keys` of `file` (empty for the whole document).
Result<PartialConfig> partial_from_toml(const Value& value, std::string_view file,
                                        std::initializer_list<std::string_view> keys) {
  // `value` has already been looked up; `keys` only tells the decoder where it came from.
  return record_codec::read_value<PartialConfig>(value,
                                                 record_codec::context_at(record_codec::Reader::Settings, file, keys));
}

// One field of the JSON form; null counts as absent.
Status json_field(PartialConfig& out, int index, const Json& value, std::string_view file, const std::string& key) {
  // A null leaves the field unset, so a lower layer's value survives, whereas an empty array or
  // string would replace it. In the array form null also serves to skip a position.
  if (value.is_null()) return base::ok();
  if (index < 2) {
    if (!value.is_array()) {
      return base::error(
          fmt::format("{}: `{}` must be an array of strings, not {}", file, key, json_type_name(value)));
    }
    // Filled separately and moved into `out` only once every element has proved to be a string.
    std::vector<std::string> list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      const Json& element = value[i];
      if (!element.is_string()) {
        return base::error(
            fmt::format("{}: `{}[{}]` must be a string, not {}", file, key, i, json_type_name(element)));
      }
      list.push_back(element.get<std::string>());
    }
    (index == 0 ? out.include_exts : out.exclude_dirs) = std::move(list);
  } else {
    if (!value.is_string()) {
      return base::error(fmt::format("{}: `{}` must be a string, not {}", file, key, json_type_name(value)));
    }
    (index == 2 ? out.project_name : out.purpose) = value.get<std::string>();
  }
  return base::ok();
}

// Accepts an object with named keys or an array by position: `[["rs"], null, "demo"]` sets
// include_exts and project_name and leaves the other two unset. Unknown keys of an object are
// passed over, while a fifth array element is an error. The first bad field fails the whole
// section, so no half-read settings are returned.
Result<PartialConfig> partial_from_json(const Json& value, std::string_view file, std::string_view key) {
  PartialConfig out;
  if (value.is_object()) {
    for (int i = 0; i < 4; ++i) {
      auto it = value.find(field_key(i));
      if (it == value.end()) continue;
      if (auto st = json_field(out, i, *it, file, join_key(key, field_key(i))); !st) return st.error();
    }
    return out;
  }
  if (value.is_array()) {
    if (value.size() > 4) {
      return base::error(fmt::format(
          "{}: `{}` holds {} values; its array form takes at most 4 (include_exts, exclude_dirs, project_name, "
          "purpose)",
          file, key, value.size()));
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Positions are named in messages by index, such as `morvex[2]`, since the array form has no
      // keys to quote.
      const std::string element_key = fmt::format("{}[{}]", key, i);
      if (auto st = json_field(out, static_cast<int>(i), value[i], file, element_key); !st) return st.error();
    }
    return out;
  }
  return base::error(
      fmt::format("{}: `{}` must be an object or an array, not {}", file, key, json_type_name(value)));
}

// Follows `keys` from the top of a document; null when a step is missing or not a table.
const Value* toml_lookup(const Table& doc, std::initializer_list<std::string_view> keys) {
  const Table* table = &doc;
  const Value* node = nullptr;
  for (std::string_view key : keys) {
    if (table == nullptr) return nullptr;
    node = table->find(key);
    if (node == nullptr) return nullptr;
    // Null if this node is not a table. That matters only when another key follows; the last node
    // may be of any type and is returned for the decoder to judge.
    table = node->table();
  }
  return node;
}

// The morvex section at `keys`, when the document has one.
std::optional<Result<PartialConfig>> section(const Table& doc, std::string_view file,
                                             std::initializer_list<std::string_view> keys) {
  // The outer optional says whether the section exists, the inner Result whether it could be
  // decoded. Callers need both, because a section that is present but malformed must be reported
  // and not taken for a missing one.
  const Value* node = toml_lookup(doc, keys);
  if (node == nullptr) return std::nullopt;
  return partial_from_toml(*node, file, keys);
}

}  // namespace

// An unset, empty or relative XDG_CONFIG_HOME falls through to HOME; with neither absolute there
// is no global settings file.
std::optional<fs::path> user_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg);
  // A relative HOME would make the location depend on the working directory.
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".config";
  return std::nullopt;
}

std::optional<fs::path> global_config_path() {
  auto dir = user_config_dir();
  if (!dir) return std::nullopt;
  return *dir / "morvex" / "config.toml";
}

Result<std::string> read_text_file(const fs::path& path) {
  // Checked first so that a FIFO or a device planted under the name cannot block or flood the read.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return base::atomic_file::read_file(path);  // gives the usual "Failed to read" message with the cause
  }
  if (!S_ISREG(st.st_mode)) return base::error(fmt::format("{} is not a regular file", path.string()));
  // Tested before reading so that an oversized file is never loaded. Exactly 16 MiB is still
  // accepted.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsBytes) {
    return base::error(fmt::format("{} is larger than 16 MiB and is not read", path.string()));
  }
  auto text = base::atomic_file::read_file(path);
  if (!text) return text;
  // The size is tested again on the text itself, because the file can grow between the stat and
  // the read, and some special file systems report a size of 0 for files that do have content.
  if (text->size() > kMaxSettingsBytes) {
    return base::error(fmt::format("{} is larger than 16 MiB and is not read", path.string()));
  }
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("{} is not valid UTF-8 text", path.string()));
  }
  return text;
}

Result<Table> parse_toml_file(std::string_view text, std::string_view file) {
  base::toml::toml_value::ParseOptions options;
  // Bounds the nesting, so that a deeply nested document is refused by the parser.
  options.max_depth = kMaxKeyDepth;
  options.file = file;
  return base::toml::toml_value::parse_document(text, options);
}

Result<PartialConfig> parse_toml_config(std::string_view text, std::string_view file) {
  auto doc = parse_toml_file(text, file);
  if (!doc) return doc.error();
  // The whole document is the settings table here, hence the empty key path.
  return partial_from_toml(Value(std::move(*doc)), file, {});
}

Result<PartialConfig> read_toml_config(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  return parse_toml_config(*text, path.string());
}

Result<PartialConfig> read_cargo_section(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  const std::string file = path.string();
  auto doc = parse_toml_file(*text, file);
  if (!doc) return doc.error();
  // The workspace section, once it exists, is the only one consulted.
  if (auto ws = section(*doc, file, {"workspace", "metadata", "morvex"})) return std::move(*ws);
  // Reached only when the workspace section is absent. One that exists but is malformed has
  // already returned its error and does not fall back to the package section.
  if (auto pkg = section(*doc, file, {"package", "metadata", "morvex"})) return std::move(*pkg);
  return base::error(fmt::format("{} has no [workspace.metadata.morvex] or [package.metadata.morvex] section", file));
}

Result<PartialConfig> read_package_json_section(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  const std::string file = path.string();
  auto doc = base::json::parse(*text);
  if (!doc) return base::error(fmt::format("{}: {}", file, doc.message()));
  // Checked before the lookup because a valid JSON document may also be an array or a plain value;
  // both cases give the same message as a missing key.
  if (!doc->is_object()) return base::error(fmt::format("{} has no top-level key \"morvex\"", file));
  auto it = doc->find("morvex");
  if (it == doc->end()) return base::error(fmt::format("{} has no top-level key \"morvex\"", file));
  return partial_from_json(*it, file, "morvex");
}

Result<PartialConfig> read_pyproject_section(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  const std::string file = path.string();
  auto doc = parse_toml_file(*text, file);
  if (!doc) return doc.error();
  if (auto tool = section(*doc, file, {"tool", "morvex"})) return std::move(*tool);
  return base::error(fmt::format("{} has no [tool.morvex] section", file));
}

// Drops the message: a missing file, a syntax error and a wrong type all look the same to the
// caller. Use read_toml_config where the reason matters.
std::optional<PartialConfig> load_toml_config(const fs::path& path) {
  auto partial = read_toml_config(path);
  if (!partial) return std::nullopt;
  return std::move(*partial);
}

std::optional<PartialConfig> load_global_config() {
  auto path = global_config_path();
  if (!path) return std::nullopt;
  return load_toml_config(*path);
}

std::optional<PartialConfig> load_project_dotfile(const fs::path& root) {
  // The first file that loads wins outright and the two are never merged. The second is also tried
  // when the first exists but cannot be used.
  if (auto dotfile = load_toml_config(root / ".morvex.toml")) return dotfile;
  return load_toml_config(root / ".config" / "morvex.toml");
}

// Takes the first manifest with a usable morvex section, in this fixed order. A Cargo.toml without
// one does not end the search, so package.json may still supply the settings; sections from two
// manifests are not combined.
std::optional<PartialConfig> load_native_manifest(const fs::path& root) {
  if (auto cargo = read_cargo_section(root / "Cargo.toml")) return std::move(*cargo);
  if (auto npm = read_package_json_section(root / "package.json")) return std::move(*npm);
  if (auto py = read_pyproject_section(root / "pyproject.toml")) return std::move(*py);
  return std::nullopt;
}

}  // namespace morvex::config::load
