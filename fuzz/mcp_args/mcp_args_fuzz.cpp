// Arbitrary tool arguments and texts through the tool server's pure readers. The first
// byte picks the function; the rest is JSON (any value) or text.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"
#include "src/mcp/service.hpp"
#include "src/model/cli/editing.hpp"
#include "src/model/plan.hpp"

namespace {

namespace reg = olvet::mcp::registry;
using Json = nlohmann::json;

// The order matters: readers passes only the first four as the known keys, so "limit" and those
// after it count as unknown there.
constexpr std::array<std::string_view, 8> kKeys = {"title", "id", "plan", "labels", "limit", "decisions", "op", "root"};

// With exceptions turned off, bad JSON comes back as a discarded value. It is replaced by a string
// of the raw bytes, so the readers get a value for any input, though that string may not be valid
// UTF-8.
Json parse(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  return value.is_discarded() ? Json(std::string(text)) : value;
}

// Asks for every key under every type, so each reader also meets values of the wrong type and
// arguments that are not an object.
void readers(const Json& args) {
  for (const auto key : kKeys) {
    (void)reg::optional_str(args, key);
    const auto required = reg::required_str(args, key);
    // A required string is never blank.
    if (required.ok() && (required->empty() || required->find_first_not_of(" \t\r\n") == std::string::npos)) {
      std::abort();
    }
    (void)reg::optional_u64(args, key);
    (void)reg::opt_str_array(args, key);
    (void)reg::required_str_array(args, key);
    const std::string message = reg::missing_required_field_message(args, key, " (a string)");
    // rfind from position 0 can only match at the start, which makes it a prefix test.
    if (message.rfind("missing required field '", 0) != 0) std::abort();
  }
  (void)reg::reject_unknown_keys(args, std::span(kKeys.data(), 4));
}

void shapes(const Json& args) {
  auto facts = reg::issue_shape_facts(args);
  // Facts that fail to read become default ones, so the label rule below is tested for those
  // inputs too.
  const reg::IssueShapeFacts set = facts.ok() ? *facts : reg::IssueShapeFacts{};
  std::vector<std::string> labels = reg::opt_str_array(args, "labels").value_or(std::vector<std::string>{});
  std::vector<std::string> unregistered;
  (void)reg::derive_routine_label(labels, unregistered, set, false);
  // "routine" is there exactly when the facts are routine.
  std::size_t routine = 0;
  // The input's labels may already hold "routine". Two copies must become one when the facts are
  // routine, and none when they are not.
  for (const auto& l : labels) routine += l == "routine" ? 1 : 0;
  if (routine != (set.is_routine() ? 1u : 0u)) std::abort();

  reg::NewMutationContent content;
  content.title = reg::optional_str(args, "title").value_or("");
  content.plan = reg::optional_str(args, "plan").value_or("");
  // Without a decisions array the labels stand in, as they are after the routine label was
  // derived.
  content.decisions = reg::normalize_none_sentinel(reg::opt_str_array(args, "decisions").value_or(labels));
  content.facts = set;
  // The key has a fixed length whatever the content: the 10 bytes of "olvet_new:" and 16 more.
  const std::string key = reg::default_new_mutation_id(content);
  if (key.size() != 26 || key.rfind("olvet_new:", 0) != 0) std::abort();

  // The projection is changed in place and args is const, so a copy is handed over.
  Json projection = args;
  reg::qualify_one_issue_projection(projection);
}

void texts(std::string_view text) {
  for (const auto label : {"Concrete change", "Main surface", "Proof of done", "Out of scope"}) {
    // A scope field is cut out of the text, so it can never be longer than the text; a missing
    // label must not break this either.
    const std::string field = reg::extract_scope_field(text, label);
    if (field.size() > text.size()) std::abort();
  }
  (void)reg::normalize_none_sentinel({std::string(text)});
  (void)olvet::mcp::service::push_url_is_ssh(text);
}

// Built on the first call and then shared by all inputs, which is why it is handed out as const.
const olvet::model::plan::AllPlans& fixed_plans() {
  static const olvet::model::plan::AllPlans plans = [] {
    olvet::model::plan::AllPlans p;
    // The names are chosen to be near misses: one is another in single quotes, one has letters of
    // two bytes each, and one starts with "new:".
    for (const char* name : {"Sprint A", "'Sprint A'", "\xc3\x89t\xc3\xa9", "new:x"}) {
      p.named_plans.push_back(olvet::model::plan::NamedPlan{.id = std::string("PLAN-") + name, .name = name});
    }
    return p;
  }();
  return plans;
}

// The whole text is the plan's name or id; only a crash counts here, not which plan is found.
void retry_plan(std::string_view text) { (void)reg::resolve_retry_new_plan_target(fixed_plans(), text); }

// The review of a resolution, the edit arguments and the start guidance's scope block.
void edits(const Json& args) {
  // Reading may fail, or succeed without a review. Only a review that is present is checked, and
  // both other cases give a contract without one.
  auto review = reg::ResolutionReviewInput::from_args(args);
  if (review.ok() && *review) {
    const auto& r = **review;
    // An accepted review line never breaks the contract's line structure.
    for (const std::string* text : {&r.reviewer, &r.verdict}) {
      if (text->empty() || text->find_first_of(";\r\n") != std::string::npos) std::abort();
    }
    (void)r.value();
  }
  // With or without a review the contract must open with the first part and close with the last,
  // so a review line cannot come before or after them.
  const std::string contract = reg::resolution_contract_text("a", "b", "c", "d", review.ok() ? *review : std::nullopt);
  if (contract.rfind("**What changed:** a", 0) != 0 || !contract.ends_with("**Handoff:** d")) std::abort();
  (void)reg::edit_args_from_json(args);

  olvet::model::model_types::Issue issue;
  issue.description = reg::optional_str(args, "title").value_or("");
  issue.extra_fields = {{"olvet:shape:acceptance", reg::optional_str(args, "acceptance").value_or("")}};
  const auto path = reg::optional_str(args, "id");
  const std::string block = reg::start_scope_block(issue, path);
  // The line must be there even when description and acceptance are both empty.
  if (block.rfind("Out of scope: ", 0) != 0) std::abort();
  if (path) {
    // Text that differs from the path must be at least two bytes long, otherwise a lone quote
    // would pass as both the opening and the closing one.
    const std::string quoted = reg::shell_quote_path(*path);
    // Quoted text opens and closes with a single quote; bare text is the path itself.
    if (quoted != *path && (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'')) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The choice below reads the first byte, so there must be one; an input of one byte leaves an
  // empty rest.
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The seeds name their function by a digit.
  switch (static_cast<unsigned char>(data[0] - '0') % 5) {
    // Other bytes than digits work too: '7' gives 7 and so case 2, while a zero byte wraps to 208
    // and gives case 3.
    case 0:
      readers(parse(rest));
      break;
    case 1:
      shapes(parse(rest));
      break;
    case 2:
      texts(rest);
      break;
    case 3:
      retry_plan(rest);
      break;
    default:
      edits(parse(rest));
      break;
  }
  return 0;
}
