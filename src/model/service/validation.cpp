#include "src/model/service/validation.hpp"

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/service/contract_validation.hpp"
#include "src/model/workspace/workspace_support.hpp"

namespace olvet::model::service::validation {

base::Result<std::string> validate_title(std::string_view title) {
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
  std::size_t pos = 0;
  bool first = true;
  while (pos <= normalized.size()) {
    std::size_t slash = normalized.find('/', pos);
    if (slash == std::string::npos) slash = normalized.size();
    const std::string_view segment = std::string_view(normalized).substr(pos, slash - pos);
    pos = slash + 1;
    if (segment.empty()) continue;
    if (segment == ".") {
      if (first) {
        return base::error(
            fmt::format("Illegal document target '{}': current-directory segments are not allowed", target));
      }
      continue;
    }
    first = false;
    if (segment == "..") {
      return base::error(fmt::format("Illegal document target '{}': parent-directory segments are not allowed", target));
    }
  }
  return normalized;
}

}  // namespace olvet::model::service::validation
