#pragma once
// What a file's path and text say about its role: a role hint comment, test files,
// entry points and configuration names.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::taxonomy::rules::role_inference::helpers {

// The lower-cased word after "vessik:role:" in the first comment line that holds one; a
// hint line with nothing after the prefix is passed over.
std::optional<std::string> extract_vessik_role_annotation(std::string_view text);

// By the file stem ("tests", "*_test", "*_tests", "test_*") and the script test suffixes.
bool is_test_file(std::string_view path);

// The stems "main", "server", "app" and "cli".
bool is_entry_point(std::string_view path);

// A configuration word, or words that start with one, or end with one after a first word
// that is no verb: AppConfig and config_loader are, loadConfig is not.
bool is_config_name(std::string_view name);

}  // namespace tarnwick::taxonomy::rules::role_inference::helpers
