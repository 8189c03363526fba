#pragma once
// Two cheap signals of an undocumented file's text: the top-level modules a Rust file
// uses, and whether the file mostly re-exports other modules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::inference_fallback {

// The first path segments of every `use a::...` in the text (comments and strings
// included), ascending and distinct, without std, core, alloc, proc_macro and test;
// none when no name is left.
std::optional<std::vector<std::string>> extract_import_modules(std::string_view text);

// More than half of the meaningful lines (non-empty, not "//" or "#" comments) are
// `pub use`, `pub mod`, `export {`, `export * ` or `export default from` lines.
bool is_predominantly_reexports(std::string_view text);

}  // namespace morvex::inference_fallback
