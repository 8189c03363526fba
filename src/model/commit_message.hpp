#pragma once
// The commit message of a landed change, written from the issue: a conventional-commit
// subject, the Resolution Contract's "What changed" and "Why" as body, and the trailer
// "Issue: {id}". Pure.

#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::commit_message {

// One bold-labelled section of a contract: the label as written (trimmed, without its
// colon) and its trimmed body.
struct ContractSection {
  std::string heading;
  std::string body;
  friend bool operator==(const ContractSection&, const ContractSection&) = default;
};

// Sections in text order. A heading line starts (after white space) with "**label:**"
// or "**label**:", with its inline value as the first body line; lines before the
// first heading are ignored; other lines are kept as written.
std::vector<ContractSection> parse_contract_sections(std::string_view text);

// The lines joined with "\n", white space (line breaks included) trimmed at both ends.
std::string join_content(const std::vector<std::string_view>& lines);

// Never fails; the message has no final line feed.
std::string synthesize_commit_message(const model_types::Issue& issue);

}  // namespace olvet::model::commit_message
