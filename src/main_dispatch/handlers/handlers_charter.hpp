#pragma once
// `charter`: the four short texts of what the project is for, kept in the store metadata.
// `set` and `edit` read every field before the store is touched and write through the
// store owner; `show` reads the metadata alone.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.hpp"
#include "src/main_cli/main_cli_charter.hpp"
#include "src/model/service_charter.hpp"

namespace olvet::main_dispatch::handlers::handlers_charter {

HandlerExit run_charter(const std::filesystem::path& root, const main_cli::main_cli_charter::CharterCommand& command);

// One field from its inline text or its file; absent when neither is given. The errors
// name the field ("purpose", "audience", "success", "non-goals").
base::Result<std::optional<std::string>> read_field(const std::optional<std::string>& text,
                                                    const std::optional<std::filesystem::path>& file,
                                                    std::string_view name);

// The four fields of `set` or `edit` read in the order purpose, audience, success,
// non-goals; the first error wins.
template <class Fields>
base::Result<model::service_charter::CharterInput> build_input(const Fields& fields) {
  model::service_charter::CharterInput input;
  const auto read = [](std::optional<std::string>& into, const auto& text, const auto& file,
                       std::string_view name) -> base::Status {
    auto field = read_field(text, file, name);
    if (!field.ok()) return field.error();
    into = std::move(*field);
    return base::ok();
  };
  if (auto s = read(input.purpose, fields.purpose, fields.purpose_file, "purpose"); !s.ok()) return s.error();
  if (auto s = read(input.audience, fields.audience, fields.audience_file, "audience"); !s.ok()) return s.error();
  if (auto s = read(input.success, fields.success, fields.success_file, "success"); !s.ok()) return s.error();
  if (auto s = read(input.non_goals, fields.non_goals, fields.non_goals_file, "non-goals"); !s.ok()) return s.error();
  return input;
}

}  // namespace olvet::main_dispatch::handlers::handlers_charter
