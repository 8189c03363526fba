#pragma once
// Annotation lines of documentation comments: safety notes, to-do and hack markers,
// suppressions of the advisory checker, Markdown section headings and @-tags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick/src/doc_linker/symbol.hpp"

namespace tarnwick::doc_comment {

struct Safety {
  friend bool operator==(const Safety&, const Safety&) = default;
};
struct Todo {
  friend bool operator==(const Todo&, const Todo&) = default;
};
struct Hack {
  friend bool operator==(const Hack&, const Hack&) = default;
};
struct Allow {
  friend bool operator==(const Allow&, const Allow&) = default;
};
// An @-tag word with its "@", or the lower-cased text of a heading of no other kind.
struct Tag {
  std::string text;
  friend bool operator==(const Tag&, const Tag&) = default;
};

using AnnotationKind = std::variant<Safety, Todo, Hack, Allow, Tag>;

struct DocAnnotation {
  std::string content;  // the text after the keyword or tag, or the heading text
  AnnotationKind kind;

  friend bool operator==(const DocAnnotation&, const DocAnnotation&) = default;
};

// One documentation comment with the declaration it documents.
struct LinkedDocComment {
  std::string text;
  std::vector<DocAnnotation> annotations;  // one per accepted line of `text`, in line order
  std::optional<std::string> symbol_name;  // absent when unattached
  std::uint64_t line = 0;                  // the comment's first line
  doc_linker::DocSymbolKind symbol_kind = doc_linker::DocSymbolKind::Unattached;

  friend bool operator==(const LinkedDocComment&, const LinkedDocComment&) = default;
};

// The annotation one comment line carries, if any.
std::optional<DocAnnotation> parse_annotation_line(std::string_view line);

}  // namespace tarnwick::doc_comment
