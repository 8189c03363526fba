#pragma once
// A parsed snippet and the first node of a kind in it, for tests of single readers.

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/tree_walk.hpp"

namespace parsed_fixture {

struct Parsed {
  tarnwick::facts::SyntaxTree tree;
  std::string source;
  TSNode root() const { return ts_tree_root_node(tree.get()); }

  // The `nth` node of `kind` in pre-order, or a null node.
  TSNode find(std::string_view kind, std::size_t nth = 0) const {
    TSNode found{};
    tarnwick::tree_walk::preorder(root(), [&](TSNode n) {
      if (std::string_view(ts_node_type(n)) == kind && nth-- == 0) {
        found = n;
        return tarnwick::tree_walk::Step::Stop;
      }
      return tarnwick::tree_walk::Step::Descend;
    });
    return found;
  }
};

inline Parsed parse(std::string_view ext, std::string source) {
  auto tree = tarnwick::facts::parse_tree_for_ext(ext, source);
  return Parsed{tree ? std::move(*tree) : tarnwick::facts::SyntaxTree{}, std::move(source)};
}

}  // namespace parsed_fixture
