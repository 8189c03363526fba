// An arbitrary pattern and line (split at the first line feed) through the grep
// pattern's compilation and the hit label of the line: it must end within a bounded
// time (a runaway pattern fails instead), and a label always has its tags and text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "morvex/src/commands/grep_cmd.hpp"

namespace {

namespace g = morvex::commands::grep_cmd;

const g::SearchMetadata& metadata() {
  static const g::SearchMetadata built = [] {
    morvex::index::FileEntry entry;
    entry.path = "src/a.rs";
    entry.subsystem = "core";
    entry.hotspot = true;
    morvex::index::SymbolEntry symbol;
    symbol.file = "src/a.rs";
    symbol.start_line = 1;
    return g::search_metadata({entry}, {symbol});
  }();
  return built;
}

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, cut);
  const std::string_view line = input.substr(cut + 1);
  const auto start = std::chrono::steady_clock::now();
  auto compiled = g::compile_pattern(pattern);
  if (!compiled.ok()) {
    if (compiled.message().rfind("invalid regex pattern: ", 0) != 0) finding("a compile error without its prefix");
    return 0;
  }
  for (const char* file : {"src/a.rs", "tests/a.rs", "other.rs"}) {
    const auto hit = g::hit_line(line, 1, file, *compiled, metadata());
    if (!hit.ok()) {
      if (hit.message().rfind("pattern too complex: match limit exceeded in ", 0) != 0) finding("an unknown failure");
      continue;
    }
    const std::string_view text = hit->text;
    const std::string place = std::string(file) + ":1 [";
    if (text.rfind(place, 0) != 0) finding("a hit without its place and label");
    if (hit->is_def != (text.rfind(place + "def]", 0) == 0)) finding("a definition flag against its label");
  }
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) finding("a line took over 20 s");
  return 0;
}
