/*
 * Derives the workspace package roots from the known paths and searches the matching one for the
 * file a bare specifier names, trying candidates in a fixed order and returning the first that is
 * known.
 */
#include "morvex/src/lang_js/monorepo.hpp"

#include <algorithm>

namespace morvex::lang_js::monorepo {

std::vector<std::string> collect_package_roots(const deps::adapter::KnownFiles& known) {
  std::vector<std::string> roots;
  for (const std::string& path : known.sorted()) {
    if (!path.starts_with("packages/")) continue;
    // 9 is the length of "packages/"; "packages/ui/src/a.ts" gives "packages/ui".
    const std::string_view rest = std::string_view(path).substr(9);
    roots.push_back("packages/" + std::string(rest.substr(0, rest.find('/'))));
  }
  // Cutting paths short can upset their order: "packages/a-b/x" sorts before "packages/a/x", but
  // "packages/a" before "packages/a-b". unique needs equal roots side by side.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::optional<std::string> resolve_bare(std::string_view specifier, const deps::adapter::KnownFiles& known,
                                        const std::vector<std::string>& package_roots) {
  static constexpr std::string_view kExtensions[] = {"ts", "tsx", "js", "jsx", "mjs"};
  static constexpr std::string_view kSourceDirs[] = {"src", "lib", "dist", ""};
  if (specifier.starts_with('@')) {
    if (const std::size_t slash = specifier.find('/'); slash != std::string_view::npos) specifier.remove_prefix(slash + 1);
  }
  // A root applies only to a specifier whose whole first segment is its name.
  const std::string_view first = specifier.substr(0, specifier.find('/'));
  for (const std::string& root : package_roots) {
    const std::string_view name = std::string_view(root).substr(root.rfind('/') + 1);
    if (name != first) continue;
    std::string_view subpath = specifier.substr(name.size());
    while (subpath.starts_with('/')) subpath.remove_prefix(1);
    for (const std::string_view dir : kSourceDirs) {
      // "@s/ui/button" tries packages/ui/src/button.ts first, then the other extensions, then
      // packages/ui/src/button/index.ts, and only later lib; a bare "ui" reaches
      // packages/ui/src/index.ts.
      std::string base = dir.empty() ? root : root + "/" + std::string(dir);
      if (!subpath.empty()) base += "/" + std::string(subpath);
      for (const char* form : {".", "/index."}) {
        for (const std::string_view ext : kExtensions) {
          std::string candidate = base + form + std::string(ext);
          if (known.contains(candidate)) return candidate;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace morvex::lang_js::monorepo
