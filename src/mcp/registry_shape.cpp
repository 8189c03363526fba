// The four shape facts of an issue: read from tool arguments, stored as the issue's
// reserved extra fields, and shown as one `shape_facts` object in issue projections.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "base/src/unicode.hpp"
#include "src/mcp/registry.hpp"

namespace olvet::mcp::registry {

namespace it = model::project_store::issue_types;

namespace {

// One fact: its argument and short name, its extra-field key, its two words (routine first).
struct ShapeFact {
  std::string_view name;
  std::string_view key;
  // The position matters: issue_shape_facts passes index 0 or 1 on to set_fact, which takes 0 as
  // the routine word.
  std::array<std::string_view, 2> words;
};

// The row order is relied on elsewhere: fact_words fills its slots and set_fact picks its member
// by the same index, with 0 for execution and 3 for risk. Reordering or adding a row means
// changing both.
constexpr std::array<ShapeFact, 4> kFacts = {{
    {"execution", "olvet:shape:execution", {"mechanical", "reasoning"}},
    {"scope", "olvet:shape:scope", {"closed", "open"}},
    {"acceptance", "olvet:shape:acceptance", {"decisive", "review_needed"}},
    {"risk", "olvet:shape:risk", {"ordinary", "protected"}},
}};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// key that is not a shape key. Callers use null to tell ordinary extra fields apart.
const ShapeFact* fact_of_key(std::string_view key) {
  for (const ShapeFact& fact : kFacts) {
    if (fact.key == key) return &fact;
  }
  return nullptr;
}

// The word of each set fact, in fact order; empty for an absent one.
std::array<std::string_view, 4> fact_words(const IssueShapeFacts& facts) {
  std::array<std::string_view, 4> out{};
  if (facts.execution) out[0] = it::shape_word(*facts.execution);
  if (facts.scope) out[1] = it::shape_word(*facts.scope);
  if (facts.acceptance) out[2] = it::shape_word(*facts.acceptance);
  if (facts.risk) out[3] = it::shape_word(*facts.risk);
  return out;
}

// `word` 0 picks the routine value and any other number the second one. The default case stands
// for index 3, so a fifth row in kFacts would overwrite `risk` unless it got a case here.
void set_fact(IssueShapeFacts& facts, std::size_t index, std::size_t word) {
  const bool first = word == 0;
  switch (index) {
    case 0:
      facts.execution = first ? it::ExecutionShape::Mechanical : it::ExecutionShape::Reasoning;
      break;
    case 1:
      facts.scope = first ? it::ScopeShape::Closed : it::ScopeShape::Open;
      break;
    case 2:
      facts.acceptance = first ? it::AcceptanceShape::Decisive : it::AcceptanceShape::ReviewNeeded;
      break;
    default:
      facts.risk = first ? it::RiskShape::Ordinary : it::RiskShape::Protected;
      break;
  }
}

}  // namespace

// Goes through the facts in table order and stops at the first bad word. A missing, non-string or
// blank argument leaves its fact unset without an error. {"scope": " open "} gives Open after
// trimming, while {"scope": "Open"} is refused, as case counts.
ToolResult<IssueShapeFacts> issue_shape_facts(const Json& args) {
  IssueShapeFacts facts;
  if (!args.is_object()) return facts;
  for (std::size_t i = 0; i < kFacts.size(); ++i) {
    const ShapeFact& fact = kFacts[i];
    auto found = args.find(fact.name);
    if (found == args.end() || !found->is_string()) continue;
    const auto& text = found->get_ref<const std::string&>();
    if (base::unicode::is_blank(text)) continue;
    const std::string_view trimmed = base::unicode::trim_view(text);
    if (trimmed == fact.words[0] || trimmed == fact.words[1]) {
      set_fact(facts, i, trimmed == fact.words[0] ? 0 : 1);
      continue;
    }
    return ToolError::invalid_params(fmt::format("invalid {} shape fact '{}'; expected one of: {}, {}", fact.name,
                                                 trimmed, fact.words[0], fact.words[1]));
  }
  return facts;
}

void set_issue_shape_facts(model::model_types::Issue& issue, const IssueShapeFacts& facts) {
  // The old shape fields go first, so repeated calls leave no duplicates. A fact unset in `facts`
  // is thereby removed from the issue, and other extra fields keep their order.
  std::erase_if(issue.extra_fields, [](const auto& pair) { return fact_of_key(pair.first) != nullptr; });
  const auto words = fact_words(facts);
  for (std::size_t i = 0; i < kFacts.size(); ++i) {
    if (!words[i].empty()) issue.extra_fields.emplace_back(std::string(kFacts[i].key), std::string(words[i]));
  }
}

// Rewrites one issue in place. Extra fields [["olvet:shape:risk", "protected"], ["note", "x"]]
// become [["note", "x"]] plus a `shape_facts` object {"risk": "protected"}. A value that is not an
// object is left as it is.
void qualify_one_issue_projection(Json& value) {
  if (!value.is_object()) return;
  std::string document = "issues-active.md";
  if (auto source = value.find("source_file"); source != value.end() && source->is_string()) {
    const auto& text = source->get_ref<const std::string&>();
    if (!base::unicode::is_blank(text)) document = text;
  }
  Json facts = Json::object();
  if (auto extra = value.find("extra_fields"); extra != value.end() && extra->is_array()) {
    Json kept = Json::array();
    for (Json& element : *extra) {
      const ShapeFact* fact = nullptr;
      if (element.is_array() && !element.empty() && element[0].is_string()) {
        fact = fact_of_key(element[0].get_ref<const std::string&>());
      }
      if (fact == nullptr) {
        kept.push_back(std::move(element));
        continue;
      }
      // A shape key whose word is missing or not a string is dropped from both places: it is not
      // kept as an extra field and adds no fact.
      if (element.size() > 1 && element[1].is_string()) facts[std::string(fact->name)] = std::move(element[1]);
    }
    if (kept.empty()) {
      // Erasing invalidates `extra`, so the other branch is the only one that writes through it.
      value.erase("extra_fields");
    } else {
      *extra = std::move(kept);
    }
  }
  if (!facts.empty()) value["shape_facts"] = std::move(facts);
  // The name was copied into `document` above, so the field can go; it lives on inside
  // `export_metadata`.
  value.erase("source_file");
  value["export_metadata"] = Json{{"authoritative", false},
                                  {"document", document},
                                  {"export_path", fmt::format("docs/issues/{}", document)},
                                  {"freshness", "unknown"}};
}

// Reads the stored pairs directly, so the key and word must stay equal to the acceptance row of
// kFacts. An issue without that field answers false.
bool issue_needs_independent_review(const std::vector<model::model_types::ExtraFieldPair>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const auto& pair) {
    return pair.first == "olvet:shape:acceptance" && pair.second == "review_needed";
  });
}

}  // namespace olvet::mcp::registry
