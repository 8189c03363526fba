/*
 * Reads a rendered map, analyzes the dependencies of the files it lists and prints the resulting
 * graph in one of three forms. Reading, parsing and analysis run in that order, and a failure in
 * either of the first two ends the call before anything is printed. The optional layer check works
 * on the same graph and can stop the call before rendering.
 */
#include "morvex/src/commands/deps_cmd.hpp"

#include <variant>

#include <fmt/format.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/deps.hpp"
#include "morvex/src/deps/render.hpp"
#include "morvex/src/deps/render/structured.hpp"
#include "morvex/src/error.hpp"
#include "morvex/src/parser.hpp"

namespace morvex::commands::deps_cmd {

namespace {

// The same setting as the map's own dependency block.
constexpr std::size_t kHotspotThreshold = 4;

}  // namespace

base::Status deps(const std::filesystem::path& file, const std::filesystem::path& root, std::string_view format,
                  bool mermaid, bool check) {
  auto text = parser::read_map_file(file);
  if (!text) return text.error();
  auto parsed = parser::parse(*text);
  if (const auto* failure = std::get_if<error::MorvexError>(&parsed)) {
    return base::error("Parse error: " + error::display(*failure));
  }
  const types::MorvexFile& map = std::get<types::MorvexFile>(parsed);
  const types::DependencyMap graph = deps::analyze(root, map);
  if (check) {
    const std::vector<std::string> violations = deps::check_layer_violations(graph, map);
    if (!violations.empty()) {
      std::string out = "! Rule: violation when from_layer < to_layer (tests exempt)\n";
      for (const std::string& v : violations) out += fmt::format("X {}\n", v);
      // The violations are printed in full, while the returned error carries only their number.
      // Returning here means that no graph follows.
      file_views::print(out);
      return base::error(fmt::format("{} layer violations", violations.size()));
    }
    file_views::print("* No layer violations\n");
  }
  std::string rendered;
  // JSON is tested first, so it wins even when `mermaid` is set.
  if (format == "json") {
    rendered = base::json::codec::to_json(graph);
  } else if (mermaid || format == "mermaid") {
    rendered = deps::render::render_mermaid(graph);
  } else {
    rendered = deps::render::structured::render_structured(graph, map, kHotspotThreshold);
  }
  file_views::print(rendered + "\n");
  return base::ok();
}

}  // namespace morvex::commands::deps_cmd
