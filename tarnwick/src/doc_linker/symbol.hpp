#pragma once
// What a documentation comment is attached to.

#include <cstdint>
#include <string>

namespace tarnwick::doc_linker {

enum class DocSymbolKind : std::uint8_t {
  Function = 0,
  Type = 1,
  Static = 2,
  Unattached = 3,  // an inner comment, or one far from every declaration
};

// A declaration a comment can document.
struct Symbol {
  std::string name;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  DocSymbolKind kind = DocSymbolKind::Function;

  friend bool operator==(const Symbol&, const Symbol&) = default;
};

}  // namespace tarnwick::doc_linker
