#pragma once
// The title and document-target checks that every writer of issue text goes through.

#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace olvet::model::service::validation {

// The trimmed title, or why it is refused (empty, or over its budget).
base::Result<std::string> validate_title(std::string_view title);

// The normalised target file, or why it is refused (empty, absolute, "." first, "..").
base::Result<std::string> validate_document_target(std::string_view target);

}  // namespace olvet::model::service::validation
