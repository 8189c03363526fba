#pragma once
// Workspace packages of a script monorepo: the packages/NAME directories among the
// known files, and a bare specifier resolved inside them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_js::monorepo {

// "packages/NAME" for each known file whose first component is "packages" and that
// has a second one, ascending, once each.
std::vector<std::string> collect_package_roots(const deps::adapter::KnownFiles& known);

// The known file a bare specifier names in the package whose name is its first
// segment (after an "@scope/"): under src, lib, dist or the package root, with a
// script extension or as an index file.
std::optional<std::string> resolve_bare(std::string_view specifier, const deps::adapter::KnownFiles& known,
                                        const std::vector<std::string>& package_roots);

}  // namespace morvex::lang_js::monorepo
