/*
 * Builds the settings of a repository by layering partial sources over built-in defaults. Sources
 * are applied from the most general to the most specific, so the last one to set a field wins.
 * Extension detection comes last because it depends on the result: it needs the final excluded
 * directories and runs only if the extension list still equals the default.
 */
#include "morvex/src/config.hpp"

#include "morvex/src/config/detect.hpp"
#include "morvex/src/config/load.hpp"

namespace morvex::config {

// The order is significant: detects_extensions compares whole vectors, so the same extensions in
// another order count as a changed list.
std::vector<std::string> default_include_exts() {
  return {"rs", "ts", "tsx", "js",  "jsx", "py",  "go",   "swift", "java", "c",   "cc",  "cpp", "cxx",
          "h",  "hh", "hpp", "hxx", "toml", "yaml", "json", "mod",   "sum",  "cfg", "html", "css"};
}

std::vector<std::string> default_exclude_dirs() {
  return {".git",     "target",      "node_modules", "dist",        "build",      "__pycache__", "examples",
          "docs",     "docs_src",    "site",         "_site",       "vendor",     "testdata",    "fixtures",
          "third_party", "thirdparty", "gmock",      "gtest",       "googletest"};
}

// Presence decides, not content: an empty list or an empty string that is present still replaces
// the current value, and lists are replaced whole, not merged.
void GeneratorConfig::apply(const PartialConfig& partial) {
  if (partial.include_exts) include_exts = *partial.include_exts;
  if (partial.exclude_dirs) exclude_dirs = *partial.exclude_dirs;
  if (partial.project_name) project_name = *partial.project_name;
  if (partial.purpose) purpose = *partial.purpose;
}

GeneratorConfig GeneratorConfig::from_sources(const std::filesystem::path& root) {
  GeneratorConfig config;
  if (auto global = load::load_global_config()) config.apply(*global);
  if (auto dotfile = load::load_project_dotfile(root)) config.apply(*dotfile);
  if (auto manifest = load::load_native_manifest(root)) config.apply(*manifest);
  return config;
}

// A list that a source changed is kept as written; only the untouched default gives
// way to what the repository's markers say, so the walk is pointless otherwise.
bool GeneratorConfig::detects_extensions() const { return include_exts == default_include_exts(); }

GeneratorConfig GeneratorConfig::from_root(const std::filesystem::path& root) {
  GeneratorConfig config = from_sources(root);
  if (config.detects_extensions()) {
    // Without any marker the default list stays in force.
    if (auto detected = detect::auto_detect_extensions(root, config.exclude_dirs)) {
      config.include_exts = std::move(*detected);
    }
  }
  return config;
}

}  // namespace morvex::config
