// Arbitrary JSON as the arguments of every tool's argument stage, of the hub's root rules
// and of the argument readers. The first byte picks the part, the second a tool or a key;
// the rest is JSON (any value) or, when it does not parse, a string of its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "morvex/src/mcp/mod.hpp"
#include "morvex/src/mcp/registry.hpp"
#include "toolhost/src/capture.hpp"

namespace {

namespace fs = std::filesystem;
namespace reg = morvex::mcp::registry;
using Json = nlohmann::json;

const fs::path kServerRoot = "/srv/morvex-fuzz";

constexpr std::string_view kKeys[] = {"root", "file", "query", "symbol", "paths", "depth", "source", "format", "out"};

// The messages a stage may refuse with, as their fixed starts.
constexpr std::string_view kRefusals[] = {"missing required field '", "field '", "missing required array field '",
                                          "'paths' must not be empty", "every entry in 'paths' must be",
                                          "provide either 'file' or 'region'"};

Json parse(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  return value.is_discarded() ? Json(base::unicode::to_valid_utf8(text)) : value;
}

const std::vector<reg::ToolSpec>& table() {
  static const std::vector<reg::ToolSpec> tools = reg::registry();
  return tools;
}

void stages(std::uint8_t pick, const Json& args) {
  const reg::ToolSpec& tool = table()[pick % table().size()];
  const reg::ArgumentOutcome outcome = tool.arguments(kServerRoot, args);
  if (const auto* failed = std::get_if<reg::ToolError>(&outcome)) {
    if (failed->code != -32602 || failed->error_data()) std::abort();
    bool known = false;
    for (std::string_view start : kRefusals) known = known || failed->message.starts_with(start);
    // A path argument that leads out of the root, or a written one through a link, is refused naming it.
    // The escape hatch refuses a file in the folders of ours.
    for (std::string_view cause : {"lies outside the root", "a tool does not write through links", "cannot resolve",
                                   "where olvet and morvex keep"}) {
      known = known || failed->message.find(cause) != std::string::npos;
    }
    if (!known) {
      std::fprintf(stderr, "fuzz finding: %.*s refused with an unknown message: %s\n",
                   static_cast<int>(tool.name.size()), tool.name.data(), failed->message.c_str());
      std::abort();
    }
    return;
  }
  const auto& request = std::get<reg::Request>(outcome);
  if (const auto* command = std::get_if<reg::CommandRequest>(&request)) {
    // The target root is always absolute: relative roots are joined to the server's.
    if (!command->root.is_absolute()) std::abort();
  } else if (tool.name != "morvex_brief") {
    std::abort();
  }
}

bool names_existing_directory(const Json& args) {
  if (!args.is_object() || !args.contains("root") || !args["root"].is_string()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(args["root"].get<std::string>()), ec);
}

// The hub's rules only: a call they let through to a refresh is not made.
void hub_rules(std::uint8_t pick, const Json& args) {
  static const fs::path empty = [] {
    fs::path dir = fs::temp_directory_path() / "morvex-tools-fuzz-root";
    fs::create_directories(dir);
    return dir;
  }();
  const reg::ToolSpec& tool = table()[pick % table().size()];
  const bool exempt = tool.name == "morvex_brief" || tool.name == "morvex_install_protocol" ||
                      tool.name == "morvex_generate" || tool.name == "morvex_validate";
  if (!exempt && names_existing_directory(args)) return;
  const auto refused = morvex::mcp::before_tool_hook({.hub = true}, {"morvex", empty}, tool.name, args);
  if (tool.name == "morvex_brief" && refused) std::abort();
  // An existing folder that is no project, or holds our own folders, is refused naming it ("root '/tmp' is ...").
  if (refused && (refused->code != -32602 || (!refused->message.starts_with("Universal MORVEX hub calls require") &&
                                              !refused->message.starts_with("field 'root' must be a string, not ") &&
                                              !refused->message.starts_with("root '") &&
                                              refused->message != "root must be an existing absolute directory path"))) {
    std::abort();
  }
}

void readers(std::uint8_t pick, const Json& args) {
  const std::string_view key = kKeys[pick % std::size(kKeys)];
  if (!reg::root_arg(kServerRoot, args).is_absolute()) std::abort();
  const auto required = reg::required_str(args, "query");
  if (const auto* text = std::get_if<std::string>(&required)) {
    if (base::unicode::is_blank(*text) || *text != args["query"].get<std::string>()) std::abort();
  }
  const auto listed = reg::path_array(args);
  if (const auto* paths = std::get_if<std::vector<fs::path>>(&listed)) {
    if (paths->empty()) std::abort();
    for (const fs::path& p : *paths) {
      if (base::unicode::is_blank(p.native())) std::abort();
    }
  }
  if (const auto text = reg::optional_text(args, key)) {
    if (text->empty() || base::unicode::trim(*text) != *text) std::abort();
  }
  (void)reg::flag(args, key);
  (void)reg::depth_level(args, key);
}

// A captured run's answer: the capture's message wrapped, a failure's message first.
void shaping(std::string_view text) {
  const std::string printed = base::unicode::to_valid_utf8(text);
  const auto failed = reg::shape_captured(toolhost::capture::Captured{printed, base::error("boom")}, std::nullopt);
  const std::string& message = std::get<reg::ToolError>(failed).message;
  if (!message.starts_with("boom") || (message != "boom" && message != "boom\n\n" + printed)) std::abort();
  const auto ok = reg::shape_captured(toolhost::capture::Captured{printed, base::ok()}, fs::path("/main"));
  if (!std::get<std::string>(ok).ends_with(printed)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const Json args = parse(rest);
  switch (data[0] % 4) {
    case 0:
      stages(data[1], args);
      break;
    case 1:
      hub_rules(data[1], args);
      break;
    case 2:
      readers(data[1], args);
      break;
    default:
      shaping(rest);
      break;
  }
  return 0;
}
