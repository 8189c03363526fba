#include "morvex/src/provenance.hpp"

#include <optional>
#include <string>

#include "base/src/unicode.hpp"
#include "morvex/src/generator.hpp"

namespace morvex::provenance {

Provenance project_purpose(const std::filesystem::path& root, std::string_view purpose) {
  const std::string_view wanted = base::unicode::trim_view(purpose);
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

}  // namespace morvex::provenance
