#pragma once
// The Scope Contract of an issue's description and the Resolution Contract of its
// resolution: recognition of their fields, help for incomplete ones, and the size budgets
// of titles and contracts. Lines split at "\n" only; labels match ignoring ASCII case;
// sizes are code points after trimming, and only a size above its limit fails.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/src/result.hpp"

namespace olvet::model::service::contract_validation {

using ContractFields = std::array<std::string_view, 4>;

inline constexpr ContractFields SCOPE_CONTRACT_FIELDS = {"Concrete change", "Main surface", "Proof of done",
                                                         "Out of scope"};
inline constexpr ContractFields RESOLUTION_CONTRACT_FIELDS = {"What changed", "Why", "Verification", "Handoff"};

inline constexpr std::size_t kTitleLimit = 300;
inline constexpr std::size_t kContractLimit = 20000;
inline constexpr std::size_t kContractFieldLimit = 4000;

struct ValidationViolation {
  std::string field;
  std::string message;
  std::optional<std::size_t> actual;
  std::optional<std::size_t> limit;
  std::optional<std::size_t> overage;

  // A violation with no counts, as argument errors are reported.
  static ValidationViolation from_message(std::string field, std::string message);

  friend bool operator==(const ValidationViolation&, const ValidationViolation&) = default;
};

// {"field", "message", "actual", "limit", "overage"} in that order, absent counts left out.
void to_json(nlohmann::ordered_json& out, const ValidationViolation& violation);

struct ContractCheck {
  bool complete = true;
  std::vector<std::string> missing;

  friend bool operator==(const ContractCheck&, const ContractCheck&) = default;
};

bool looks_like_field_header(std::string_view line);
bool field_present(std::string_view text, std::string_view label);
ContractCheck validate_scope_contract(std::string_view text);
ContractCheck validate_resolution_contract(std::string_view text);
std::optional<std::string> near_miss_reason(std::string_view text, std::string_view label);
std::string missing_fields_report(std::string_view text, const std::vector<std::string>& missing);
std::string contract_example(const ContractFields& labels);

std::vector<ValidationViolation> title_budget_violations(std::string_view title);
base::Status check_title_budget(std::string_view title);
std::vector<ValidationViolation> contract_field_budget_violations(std::string_view text, const ContractFields& labels);
base::Status check_contract_field_budgets(std::string_view text, const ContractFields& labels);
std::string validation_violations_message(const std::vector<ValidationViolation>& violations);

}  // namespace olvet::model::service::contract_validation
