// The single tools: the machine-local acting person, an issue's version impact and the
// Home view's activity signals.
#include <array>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "src/mcp/registry_family.hpp"
#include "src/model/cli/versions.hpp"
#include "src/model/current_person.hpp"
#include "src/model/home_hero_activity.hpp"
#include "src/model/model_types.hpp"
#include "src/model/service_people.hpp"
#include "src/model/workspace.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;

namespace {

// Gives failures reported by the model layer the same error kind as bad arguments.
ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

// Both branches return the same five keys, with nulls when nobody is selected, so a reader can
// rely on the keys being present.
Json person_state(const model::workspace::Workspace& ws, const std::optional<std::string>& user_id) {
  if (!user_id) {
    return Json{{"display_label", nullptr},
                {"machine_local", true},
                {"selected", false},
                {"state", "unselected"},
                {"user_id", nullptr}};
  }
  // A person without a display label is shown by the id itself.
  const auto label = model::service_people::owner_display_label(ws.people, *user_id).value_or(*user_id);
  return Json{{"display_label", label},
              {"machine_local", true},
              {"selected", true},
              {"state", "selected"},
              {"user_id", *user_id}};
}

// Absent or null: no facts; otherwise an array of texts.
ToolResult<std::vector<std::string>> version_facts(const Json& args) {
  auto it = args.find("facts");
  if (it == args.end() || it->is_null()) return std::vector<std::string>{};
  namespace types = toolhost::types;
  if (!it->is_array()) return failed(types::wrong_type("facts", types::Expected::TextList, *it));
  std::vector<std::string> facts;
  // One bad element refuses the whole list, and the error names its position: in ["a", 5] it is
  // facts[1].
  for (std::size_t i = 0; i < it->size(); ++i) {
    const Json& fact = (*it)[i];
    if (!fact.is_string()) return failed(types::wrong_type(fmt::format("facts[{}]", i), types::Expected::Text, fact));
    facts.push_back(fact.get<std::string>());
  }
  return facts;
}

constexpr std::array<std::string_view, 4> kHeroSignalKeys = {"operation_id", "kind", "source", "ttl_secs"};

}  // namespace

// Takes no arguments into account. The person is looked up under the root that the loaded
// workspace reports, not under the path passed in.
ToolResult<Json> handle_people_whoami(const fs::path& root, const Json&) {
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  return person_state(*ws, model::current_person::load_current_person(ws->root));
}

// The argument is checked before the workspace is loaded, so a call without a usable `user_id`
// fails early. Nothing is stored until both steps succeed.
ToolResult<Json> handle_people_use(const fs::path& root, const Json& args) {
  auto user_id = required_str(args, "user_id");
  if (!user_id.ok()) return std::move(user_id).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  auto stored = model::current_person::set_current_person(*ws, *user_id);
  if (!stored.ok()) return failed(stored.message());
  // Answers with the id that set_current_person returned, not with the text the caller sent.
  return person_state(*ws, *stored);
}

// Arguments are checked in the order id, impact, facts, and the workspace is loaded after them. A
// call with several faults reports the first one in that order.
ToolResult<Json> handle_version_assess(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto impact = required_str(args, "impact");
  if (!impact.ok()) return std::move(impact).error();
  auto facts = version_facts(args);
  if (!facts.ok()) return std::move(facts).error();
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  // `facts` is moved into the call and must not be read afterwards; the answer below takes its
  // facts and impact from the stored result instead.
  auto stored = model::cli::versions::cli_version_assess(*ws, *id, *impact, std::move(*facts));
  if (!stored.ok()) return failed(stored.message());
  Json impact_word;
  model::model_types::to_json(impact_word, stored->impact);
  return Json{{"facts", stored->facts}, {"id", *id}, {"impact", std::move(impact_word)}};
}

ToolResult<Json> handle_home_hero_signal_record(const fs::path& root, const Json& args) {
  // Comes first, so an unknown key is reported before a missing field. The names must match
  // home_hero_signal_record_args_schema.
  if (auto refused = reject_unknown_keys(args, kHeroSignalKeys)) return std::move(*refused);
  model::home_hero_activity::HomeHeroActivityInput input;
  // Pairs each argument name with the member it fills, so the three required texts share one
  // check. The first missing one ends the call before anything is recorded.
  for (auto [key, field] : {std::pair{"operation_id", &model::home_hero_activity::HomeHeroActivityInput::operation_id},
                            std::pair{"kind", &model::home_hero_activity::HomeHeroActivityInput::kind},
                            std::pair{"source", &model::home_hero_activity::HomeHeroActivityInput::source}}) {
    auto value = required_str(args, key);
    if (!value.ok()) return std::move(value).error();
    input.*field = std::move(*value);
  }
  // The lifetime is the one optional argument, so an error here is about the value given and not
  // about its absence.
  auto ttl = optional_u64(args, "ttl_secs");
  if (!ttl.ok()) return std::move(ttl).error();
  input.ttl_secs = *ttl;
  // Works on the given root directly, without the workspace loading that the other handlers here
  // do first.
  auto outcome = model::home_hero_activity::record_home_hero_activity_signal(root, input);
  if (!outcome.ok()) return failed(outcome.message());
  // The outcome writes its members in field order; the answer's keys go in byte order, at
  // every depth.
  nlohmann::ordered_json ordered;
  model::project_store::hero_activity_types::to_json(ordered, *outcome);
  return Json(ordered);
}

}  // namespace olvet::mcp::registry
