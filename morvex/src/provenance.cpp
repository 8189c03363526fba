/*
 * Decides whether a description was written in the project's own files by comparing it, trimmed,
 * with the texts declared there. `project_purpose` tries the manifests and the README in turn,
 * while `file_description` compares against the documentation that `file_docs` collected from one
 * source file. Without a match the answer is `Proposed`.
 */
#include "morvex/src/provenance.hpp"

#include <optional>
#include <string>

#include "base/src/unicode.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/inference/describe.hpp"

namespace morvex::provenance {

Provenance project_purpose(const std::filesystem::path& root, std::string_view purpose) {
  const std::string_view wanted = base::unicode::trim_view(purpose);
  // Returns before any file is read; it also means that a declared but empty description can never
  // match below.
  if (wanted.empty()) return Provenance::Proposed;
  const auto matches = [wanted](const std::optional<std::string>& description) {
    return description && base::unicode::trim_view(*description) == wanted;
  };
  const auto description_of = [](const std::optional<generator::ProjectMetadata>& m) {
    return m ? std::optional<std::string>(m->description) : std::nullopt;
  };
  // Each source is read only while no earlier one has matched.
  if (matches(description_of(generator::read_cargo_metadata(root))) ||
      matches(description_of(generator::read_pyproject_metadata(root))) ||
      matches(description_of(generator::read_package_json_metadata(root))) ||
      matches(description_of(generator::read_cmake_metadata(root))) ||
      matches(generator::read_readme_description(root))) {
    return Provenance::Authored;
  }
  return Provenance::Proposed;
}

FileDocs file_docs(const std::filesystem::path& root, std::string_view relative) {
  const std::filesystem::path path = root / std::string(relative);
  const base::Result<std::string> text = generator::read_source(path);
  // The default value has `readable` false and no texts, which `file_description` answers with
  // `Proposed`.
  if (!text) return {};
  FileDocs docs{true, doc_extractor::extract_doc_comment_for_file(path.native(), *text), std::nullopt};
  docs.symbol_doc = inference::describe::dominant_symbol_doc(path.native(), *text);
  // Tried only when the dominant symbol yields no documentation, so the stem's text is never
  // compared while the other exists.
  if (!docs.symbol_doc) docs.symbol_doc = inference::describe::stem_matching_symbol_doc(path.native(), *text);
  return docs;
}

Provenance file_description(const FileDocs& docs, std::string_view description) {
  if (!docs.readable) return Provenance::Proposed;
  const std::string_view wanted = base::unicode::trim_view(description);
  const auto matches = [wanted](const std::optional<std::string>& doc) {
    return doc && base::unicode::trim_view(*doc) == wanted;
  };
  return matches(docs.file_doc) || matches(docs.symbol_doc) ? Provenance::Authored : Provenance::Proposed;
}

Provenance file_description(const std::filesystem::path& root, std::string_view relative,
                            std::string_view description) {
  // Reads the file on every call; for several descriptions of one file, call `file_docs` once and
  // use the other overload.
  return file_description(file_docs(root, relative), description);
}

}  // namespace morvex::provenance
