#pragma once
// What the code map reads from Python text without parsing it: the mapped files a
// module imports (never the standard library) and the first sentence of its module
// docstring.

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/deps/adapter.hpp"

namespace morvex::lang_python {

// A folder that absolute imports are looked up in: the repository root, a Python
// project's folder, its `src` folder, or a folder its manifest names for its packages.
// With `package` set the folder is that one top-level package's own ("lib/foo" holding
// "foo"), else it holds top-level modules and packages.
struct ImportRoot {
  std::string dir;  // below the repository root, "" for the root itself
  std::string package;
  friend auto operator<=>(const ImportRoot&, const ImportRoot&) = default;
};

// The package folders one manifest names, below the project folder holding it: setuptools'
// `package-dir` and `packages.find.where`, Poetry's `packages` with `from`, Hatch's wheel
// `packages`, PDM's `package-dir` and Maturin's `python-source` in pyproject.toml;
// `package_dir` and `packages.find.where` in setup.cfg; `package_dir` in setup.py.
std::vector<ImportRoot> manifest_package_dirs(std::string_view file_name, std::string_view text);

// The folders of every Python project of the map (a pyproject.toml, setup.cfg or setup.py
// among `manifests`), and the root: each folder, its `src` when `known` holds Python code
// there, and the folders its manifest names. Once each, in ascending order.
std::vector<ImportRoot> import_roots(const std::filesystem::path& root, const std::vector<std::string_view>& manifests,
                                     const deps::adapter::KnownFiles& known);

// The known files a module's import statements name, in text order. Relative imports
// resolve against the file's package; an absolute one is looked up first in the file's
// own base (the nearest folder upward that is no package: a script's or a test's folder,
// or the folder holding the file's top package), then in the roots holding the file, the
// nearest first, then in the others. A module is its package's `__init__.py` or its `.py`
// file, else its nearest known parent; names imported from a package that are
// modules of it are those modules. Imports inside an `if TYPE_CHECKING:` block never
// run, those of a `__main__` block run only as a script, and those in strings are
// examples, so none of them is a dependency of the module.
deps::adapter::Imports extract_imports(std::string_view content, std::string_view file_path,
                                       const deps::adapter::KnownFiles& known, const std::vector<ImportRoot>& roots = {});

// The file of the whole absolute module (its package's `__init__.py` or its `.py` file)
// as an import made in `from_path` finds it; none when it is not known.
std::optional<std::string> module_path(std::string_view module, std::string_view from_path,
                                       const std::vector<ImportRoot>& roots, const deps::adapter::KnownFiles& known);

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
