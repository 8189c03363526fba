#pragma once
// What kind of module a source file is (configuration, entry point, types, service, ...),
// from its path and, where the path does not settle it, from the libraries it imports
// and the shape of its declarations.

#include <cstdint>
#include <string_view>

namespace morvex::stereotype {

// The order is part of the interface: the layer inference and the map entry builder
// map the values by it.
enum class Stereotype : std::uint8_t {
  Config,
  Entry,
  Types,
  Service,
  Persistence,
  WebFramework,
  Utility,
  Parser,
  Formatter,
  Error,
  Cli,
  Test,
  Unknown,
};

// The stereotype of a file from its sub-project-relative path ("/" separators) and text.
// Without `with_cli`, importing a command-line library does not make a file `Cli`: the
// other rules decide, as for a front end that the rest of its project imports. In Python
// text only the lines that run as imports count.
Stereotype classify(std::string_view local_path, std::string_view text, bool with_cli = true);

// A test by its lower-cased path: a folder named for tests ("tests", "testing", "x_test"),
// or "test" in the file name ("test_x.py", "x_test.go", "conftest.py"). A project or
// package whose name holds the word ("pytest", "latest") is no test folder.
bool names_a_test(std::string_view lowered_path);

// Whether a (lower-cased) path names a spec directory or a spec file.
bool is_spec_segment_in_path(std::string_view path);

// Whether a trimmed line imports something: "use ", "import ", "from ", "require(" or an
// entry of a Go import block.
bool is_import_line(std::string_view trimmed);

}  // namespace morvex::stereotype
