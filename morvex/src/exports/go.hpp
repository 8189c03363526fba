#pragma once
// What a Go file's map entry shows of it: its build constraint and its exported
// interfaces.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace morvex::exports::go {

// The expression of the first "//go:build " or "// +build " line among the first ten.
std::optional<std::string> go_build_constraint(std::string_view content);

// The names of `type Name interface` declarations at line starts with a capital
// first letter, ascending.
std::set<std::string> capture_exported_interface_names(std::string_view content);
bool go_has_exported_interface(std::string_view content);

}  // namespace morvex::exports::go
