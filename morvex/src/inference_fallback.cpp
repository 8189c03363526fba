/*
 * Reads two signals from raw text without parsing it. One function gathers the first segments of
 * use paths by pattern and reduces them to a sorted list; the other counts lines by their prefixes
 * and compares the share of re-exports. They are independent, and text without any usable name or
 * line gives none or false.
 */
#include "morvex/src/inference_fallback.hpp"

#include <algorithm>
#include <array>

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::inference_fallback {

namespace {

constexpr std::array<std::string_view, 5> kStandardModules = {"std", "core", "alloc", "proc_macro", "test"};

// Compiled once, on the first call, and shared afterwards. The pattern needs "::", so "use foo;"
// yields no name.
const base::regex::Regex& use_pattern() {
  static const base::regex::Regex re =
      base::regex::must_compile(R"(use\s+([\w]+)\s*::)", base::regex::Options{.unicode_classes = true});
  return re;
}

bool is_reexport_line(std::string_view line) {
  // Eight bytes is the length of "pub use " and of "export {", the shortest accepted forms; it
  // also keeps the substr(7) below in range.
  if (line.size() < 8) return false;
  if (line.starts_with("pub use ") || line.starts_with("pub mod ")) return true;
  if (!line.starts_with("export ")) return false;
  const std::string_view rest = line.substr(7);
  return rest.starts_with('{') || rest.starts_with("* ") || (line.size() >= 19 && rest.starts_with("default from"));
}

}  // namespace

std::optional<std::vector<std::string>> extract_import_modules(std::string_view text) {
  std::vector<std::string> names;
  for (const base::regex::Match& m : base::regex::find_all(use_pattern(), text)) {
    if (m.has(1)) names.emplace_back(m.text(text, 1));
  }
  std::sort(names.begin(), names.end());
  // unique drops only adjacent duplicates, so the sort must come first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::erase_if(names, [](const std::string& n) {
    return std::find(kStandardModules.begin(), kStandardModules.end(), n) != kStandardModules.end();
  });
  if (names.empty()) return std::nullopt;
  return names;
}

bool is_predominantly_reexports(std::string_view text) {
  std::size_t meaningful = 0;
  std::size_t reexports = 0;
  for (std::string_view raw : tarnwick::lines::split_lines(text)) {
    const std::string_view line = base::unicode::trim_view(raw);
    // The '#' test also leaves out Rust attributes such as "#[derive(Debug)]", which then do not
    // lower the share.
    if (line.empty() || line.starts_with("//") || line.starts_with('#')) continue;
    ++meaningful;
    if (is_reexport_line(line)) ++reexports;
  }
  // Without this, comment-only text would divide zero by zero.
  if (meaningful == 0) return false;
  // Exactly half is not enough: 2 of 4 lines gives false, 3 of 5 gives true.
  return static_cast<double>(reexports) / static_cast<double>(meaningful) > 0.5;
}

}  // namespace morvex::inference_fallback
