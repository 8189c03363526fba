#pragma once
// `preflight`: the read-only land-readiness card of one issue.

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <filesystem>
#include <string_view>

#include "src/main_dispatch/card.hpp"
#include "src/model/preflight.hpp"

namespace olvet::main_dispatch::handlers::handlers_preflight {

HandlerExit run_preflight(const std::filesystem::path& root, std::string_view id);

// The card of a report, section by section; sections without lines are left out when rendered.
card::CommandCard preflight_card(const model::preflight::PreflightReport& report);

}  // namespace olvet::main_dispatch::handlers::handlers_preflight
