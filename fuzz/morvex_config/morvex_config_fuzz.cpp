// Feeds arbitrary bytes to the readers of the settings and declaration files,
// the path-pattern matcher and the path classifier: none may crash or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/config/load.hpp"
#include "morvex/src/config/morvex_toml.hpp"
#include "morvex/src/file_classify.hpp"

namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    out.emplace_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace mt = morvex::config::morvex_toml;
  (void)morvex::config::load::parse_toml_config(text, "fuzz.toml");
  (void)mt::read_subsystem_tables(text, "fuzz.toml");
  (void)mt::read_architecture_table(text, "fuzz.toml");
  // First line: a pattern; the rest: a path.
  const std::size_t nl = text.find('\n');
  if (nl != std::string_view::npos) {
    const std::string_view pattern = text.substr(0, nl);
    const std::string_view path = text.substr(nl + 1);
    (void)mt::seg_match(split(pattern), split(path));
    (void)mt::seg_wildcard_match(pattern, path);
  }
  (void)morvex::file_classify::classify(text);
  return 0;
}
