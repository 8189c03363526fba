#pragma once
// What the code map reads from Python text without parsing it: the mapped files a
// module imports (relative imports anywhere, absolute ones at the start of a line,
// never the standard library) and the first sentence of its module docstring.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_python {

// Relative imports first, then absolute ones, each in text order. Imports inside an
// `if TYPE_CHECKING:` block never run, and those of a `__main__` block run only as a
// script, so neither are dependencies of the module.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known);

// The known files of one relative import whose package directory is known: the module
// file, or each imported name's file when the module is the package itself.
deps::adapter::Imports resolve_relative_cap(std::string_view module, std::string_view names,
                                            std::string_view package_dir, const deps::adapter::KnownFiles& known);

// The text with what never runs as code blanked (every byte but a line feed becomes a
// space, so offsets and line numbers hold): the body of each `if TYPE_CHECKING:` (or
// `if <module>.TYPE_CHECKING:`) block, the body of a module's `if __name__ ==
// "__main__":` block (a demonstration that importing the module never runs) and, when
// `strings` is set, the lines that lie inside a triple-quoted string, such as the
// examples of a docstring.
std::string runtime_text(std::string_view content, bool strings);

// `dir` without its last `levels` components.
std::string go_up(std::string_view dir, std::size_t levels);

// The collapsed first sentence of the module docstring (possibly empty), or none.
std::optional<std::string> extract_doc(std::string_view content);
std::string collapse_python_doc(const std::vector<std::string_view>& lines);

}  // namespace morvex::lang_python
