// Arbitrary arguments through the family tools and the single tools on one fixture
// repository (a store, no remote) built once per process. The first byte picks the tool;
// the rest is the JSON arguments. Every answer is an object or a -32602 error. The
// operations that start git on other repositories or write outside this one (restore,
// the admin doctor, takeover, gc and resolve-store, and project link, relink and unlink)
// are left out.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/mcp/registry_family.hpp"
#include "src/model/model_paths.hpp"

namespace {

namespace reg = olvet::mcp::registry;
namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Tool {
  reg::Handler handler;
  std::array<std::string_view, 4> refused_ops;  // empty names never match
};

constexpr std::array<Tool, 11> kTools = {{
    {reg::handle_plan, {}},
    {reg::handle_decision, {}},
    {reg::handle_comment, {}},
    {reg::handle_project, {"link", "relink", "unlink"}},
    {reg::handle_admin, {"doctor", "takeover", "gc", "resolve-store"}},
    {reg::handle_verification, {}},
    {reg::handle_people_whoami, {}},
    {reg::handle_people_use, {}},
    {reg::handle_version_assess, {}},
    {reg::handle_home_hero_signal_record, {}},
    {reg::handle_decision_list, {}},
}};

const fs::path& fixture() {
  static const fs::path root = [] {
    const fs::path dir = fs::temp_directory_path() / ("olvet-family-fuzz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "repo");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("OLVET_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    const std::string init = "git -C '" + (dir / "repo").string() +
                             "' init -q -b main && git -C '" + (dir / "repo").string() +
                             "' -c user.name=fuzz -c user.email=fuzz@example.invalid commit -q --allow-empty -m init";
    if (std::system(init.c_str()) != 0) std::abort();
    if (!olvet::model::model_paths::init_project_store(dir / "repo").ok()) std::abort();
    return dir / "repo";
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Tool& tool = kTools[data[0] % kTools.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Json args = Json::parse(text.begin(), text.end(), nullptr, false);
  if (args.is_discarded()) return 0;
  if (args.is_object()) {
    auto op = args.find("op");
    if (op != args.end() && op->is_string()) {
      for (const auto refused : tool.refused_ops) {
        if (!refused.empty() && *op == refused) return 0;
      }
    }
  }
  const auto answer = tool.handler(fixture(), args);
  if (answer.ok()) {
    if (!answer->is_object()) std::abort();
  } else if (answer.error().code != reg::kInvalidParams) {
    std::abort();
  }
  return 0;
}
