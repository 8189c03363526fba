#pragma once
// The field-access walk of Rust, TypeScript, JavaScript, Python and Go files.

#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/src/ancestors.hpp"
#include "tarnwick/src/fields/model.hpp"

struct TSNode;

namespace tarnwick::fields::extract {

// The path, lower-cased, contains "test" or "spec".
bool is_test_file(std::string_view path);

void walk(TSNode node, std::string_view text, std::string_view ext, bool in_test_file,
          std::vector<model::FieldAccess>& out);

}  // namespace tarnwick::fields::extract

namespace tarnwick::fields::languages {
std::optional<model::FieldAccess> access_from_node(TSNode node, std::string_view text, std::string_view ext,
                                                   bool in_test_file, tree_walk::Ancestors ancestors);
std::optional<model::FieldAccess> go_access(TSNode node, std::string_view text, bool in_test_file,
                                            tree_walk::Ancestors ancestors);
bool is_write_target(TSNode node, tree_walk::Ancestors ancestors);
}  // namespace tarnwick::fields::languages
