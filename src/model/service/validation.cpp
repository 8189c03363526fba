/*
 * Turns raw issue titles and document targets into a cleaned form, or into an error that says why
 * the text is refused. Both checks hand back the cleaned text, so callers need to keep the result
 * and not their own argument.
 */
#include "src/model/service/validation.hpp"

#include <fmt/format.h>

#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::service::validation {

base::Result<std::string> validate_title(std::string_view title) {
  // Trimming comes first, so surrounding white space does not count against the budget.
  std::string trimmed = base::unicode::trim(title);
  if (trimmed.empty()) return base::error("Issue title cannot be empty");
  if (auto budget = contract_validation::check_title_budget(trimmed); !budget.ok()) return budget.error();
  return trimmed;
}

base::Result<std::string> validate_document_target(std::string_view target) {
  if (base::unicode::is_blank(target)) return base::error("Document target cannot be empty");
  std::string normalized = workspace::workspace_support::normalize_target_file(target);
  if (normalized.starts_with('/')) {
    return base::error(fmt::format("Illegal document target '{}': absolute paths are not allowed", target));
  }
  const std::size_t first = normalized.find_first_not_of('/');
  // Compares the first path segment only: a normalised "./a.md" gives ".", and a bare "." is
  // caught too, because without a slash the length runs to the end of the string.
  if (first != std::string::npos && std::string_view(normalized).substr(first, normalized.find('/', first) - first) == ".") {
    return base::error(fmt::format("Illegal document target '{}': current-directory segments are not allowed", target));
  }
  if (base::repo_paths::outside(normalized) == base::repo_paths::Outside::Parent) {
    return base::error(fmt::format("Illegal document target '{}': parent-directory segments are not allowed", target));
  }
  return normalized;
}

}  // namespace olvet::model::service::validation
