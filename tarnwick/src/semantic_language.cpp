/*
 * Maps a path or a bare extension to a row of one constant table, which holds the language and the
 * jsx and header flags. A path takes three steps: file_name_of picks the last real component,
 * extension_of cuts out what follows its last dot, and classify scans the table for an exact
 * match. Nothing is cached or changed, so the calls may come in any order.
 */
#include "tarnwick/src/semantic_language.hpp"

#include "base/src/unicode.hpp"

namespace tarnwick::semantic_language {

namespace {

using L = SemanticLanguage;

struct Row {
  std::string_view ext;
  FileLanguage file;
};

constexpr Row kTable[] = {
    {"rs", {L::Rust}},
    {"go", {L::Go}},
    {"py", {L::Python}},
    {"js", {L::JavaScript}},
    {"mjs", {L::JavaScript}},
    {"jsx", {.language = L::JavaScript, .jsx = true}},
    {"ts", {L::TypeScript}},
    {"tsx", {.language = L::TypeScript, .jsx = true}},
    {"c", {L::Cpp}},
    {"cc", {L::Cpp}},
    {"cpp", {L::Cpp}},
    {"cxx", {L::Cpp}},
    {"h", {.language = L::Cpp, .header = true}},
    {"hh", {.language = L::Cpp, .header = true}},
    {"hpp", {.language = L::Cpp, .header = true}},
    {"hxx", {.language = L::Cpp, .header = true}},
    {"swift", {L::Swift}},
};

}  // namespace

std::optional<FileLanguage> classify(std::string_view ext) {
  for (const Row& row : kTable) {
    if (row.ext == ext) return row.file;
  }
  return std::nullopt;
}

std::optional<SemanticLanguage> from_ext(std::string_view ext) {
  if (const auto file = classify(ext)) return file->language;
  return std::nullopt;
}

// The result is a view into path and must not outlive the caller's buffer; the same holds for
// stem_of.
std::string_view file_name_of(std::string_view path) {
  std::string_view rest = path;
  // Each pass strips trailing slashes and looks at the last component; a "." is dropped and the
  // loop goes on with what precedes it. So "a/b/./" shrinks to "a/b/.", then to "a/b", and gives
  // "b".
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return {};
    const std::size_t slash = rest.find_last_of('/');
    const std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (component == "." && slash != std::string_view::npos) {
      rest = rest.substr(0, slash);
      continue;
    }
    return component == ".." || component == "." ? std::string_view{} : component;
  }
}

std::string_view stem_of(std::string_view path) {
  const std::string_view name = file_name_of(path);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string extension_of(std::string_view path) {
  const std::string_view name = file_name_of(path);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (!base::unicode::is_valid_utf8(ext)) return {};
  return std::string(ext);
}

std::optional<FileLanguage> classify_path(std::string_view path) { return classify(extension_of(path)); }

}  // namespace tarnwick::semantic_language
