// The verification tool and the restore tool: evidence bound to an issue's frozen
// candidate, and the safe rewind to a landed issue's recorded identity. Neither is ever a
// read, so an agent host asks its human before either runs.
#include <array>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/src/enum_words.hpp"
#include "src/mcp/registry_family.hpp"
#include "src/model/gates.hpp"
#include "src/model/workspace.hpp"
#include "toolhost/src/types.hpp"

namespace olvet::mcp::registry {

namespace fs = std::filesystem;
namespace gates = model::gates;

namespace {

// The strings are matched exactly against `op` and are also what the unknown-op message lists, in
// this order.
constexpr std::array<Operation, 3> kVerificationOps = {{
    {"configure", handle_verification_configure},
    {"record", handle_verification_record},
    {"waive", handle_verification_waive},
}};

constexpr std::array<Operation, 2> kRestoreOps = {{
    {"preview", handle_restore_preview},
    {"apply", handle_restore_apply},
}};

// Gives refusals from the model layer the same error kind as a malformed argument, with the
// message unchanged.
ToolError failed(const std::string& message) { return ToolError::invalid_params(message); }

Json candidate_json(const gates::VerificationCandidate& c) { return Json{{"commit", c.commit}, {"tree", c.tree}}; }

// Loads the workspace, lets the gates operation change it and saves it.
ToolResult<bool> change_and_save(const fs::path& root,
                                 const std::function<base::Status(model::workspace::Workspace&)>& change) {
  // The change works on the workspace in memory. When it is refused, the return comes before
  // `save`, so this helper writes nothing; a failed save is reported like a refused change. The
  // `true` at the end carries no information, and callers look only at `ok()`.
  auto ws = load_workspace(root);
  if (!ws.ok()) return std::move(ws).error();
  if (auto changed = change(*ws); !changed.ok()) return failed(changed.message());
  if (auto saved = ws->save(); !saved.ok()) return failed(saved.message());
  return true;
}

}  // namespace

// Shared by record and waive, so both read the candidate from the same two top-level fields.
// `commit` is checked first, so a call lacking both is told about `commit`.
ToolResult<gates::VerificationCandidate> verification_candidate_from_args(const Json& args) {
  auto commit = required_str(args, "commit");
  if (!commit.ok()) return std::move(commit).error();
  auto tree = required_str(args, "tree");
  if (!tree.ok()) return std::move(tree).error();
  return gates::VerificationCandidate{std::move(*commit), std::move(*tree)};
}

ToolResult<Json> handle_verification(const fs::path& root, const Json& args) {
  return dispatch_op("verification", kVerificationOps, root, args);
}

// Reads and checks the whole list before the workspace is loaded, so one bad element fails the
// call with nothing changed. An empty list passes these checks and goes on to the gates operation,
// which decides on it.
ToolResult<Json> handle_verification_configure(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto list = args.find("requirements");
  // A null counts as absent and gets the missing-field message; a value of another type gets the
  // type error below.
  if (list == args.end() || list->is_null()) return failed(missing_required_field_message(args, "requirements", ""));
  if (!list->is_array()) {
    return failed(toolhost::types::wrong_type("requirements", toolhost::types::Expected::List, *list));
  }
  std::vector<gates::VerificationRequirement> requirements;
  for (const auto& element : *list) {
    // `end()` stands for "no name" when the element is not an object. The test below checks for an
    // object first and looks at the iterator's value last, so it never dereferences `end()`.
    const auto name = element.is_object() ? element.find("name") : element.end();
    if (!element.is_object() || name == element.end() || !name->is_string()) {
      return failed("each requirement needs string 'name'");
    }
    const auto class_text = element.find("class");
    if (class_text == element.end() || !class_text->is_string()) return failed("each requirement needs string 'class'");
    // The words a class may have are decided by the parser, whose own message goes back to the
    // caller when it refuses one.
    auto parsed = gates::parse_verification_class(class_text->get_ref<const std::string&>());
    if (!parsed.ok()) return failed(parsed.message());
    requirements.push_back({name->get<std::string>(), *parsed});
  }
  // The lambda captures `id` and `requirements` by reference, which holds because the helper calls
  // it before returning. Both are used again for the answer below.
  auto done = change_and_save(root, [&](auto& ws) {
    return gates::configure_verification_requirements(ws, *id, requirements);
  });
  if (!done.ok()) return std::move(done).error();
  // The answer is built from the parsed requirements, so the class appears as the enum's own word
  // and not as a copy of the caller's input.
  Json out = Json::array();
  for (const auto& r : requirements) {
    out.push_back(Json{{"class", base::enum_words::word(r.class_)}, {"name", r.name}});
  }
  return Json{{"id", *id}, {"requirements", std::move(out)}};
}

// Checks the fields in a fixed order (id, name, passed, candidate, evidence) and reports the first
// that fails. The workspace is loaded only once all of them are good.
ToolResult<Json> handle_verification_record(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  // False is a proper value here and records a failed check, so presence is tested separately from
  // the value. Only a JSON boolean is accepted: 1 or "true" gets the type error.
  auto passed = args.find("passed");
  if (passed == args.end() || passed->is_null()) return failed(missing_required_field_message(args, "passed", ""));
  if (!passed->is_boolean()) {
    return failed(toolhost::types::wrong_type("passed", toolhost::types::Expected::Flag, *passed));
  }
  auto candidate = verification_candidate_from_args(args);
  if (!candidate.ok()) return std::move(candidate).error();
  auto evidence = required_str(args, "evidence");
  if (!evidence.ok()) return std::move(evidence).error();
  const gates::VerificationResult result{*name, passed->get<bool>(), *candidate, *evidence};
  auto done = change_and_save(root, [&](auto& ws) { return gates::record_verification_result(ws, *id, result); });
  if (!done.ok()) return std::move(done).error();
  return Json{{"id", *id},
              {"result", Json{{"candidate", candidate_json(result.candidate)},
                              {"evidence", result.evidence},
                              {"name", result.name},
                              {"passed", result.passed}}}};
}

// Echoes the waiver only after it was approved by the gates operation and saved, so an answer with
// a `waiver` field means that both steps succeeded.
ToolResult<Json> handle_verification_waive(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto name = required_str(args, "name");
  if (!name.ok()) return std::move(name).error();
  auto candidate = verification_candidate_from_args(args);
  if (!candidate.ok()) return std::move(candidate).error();
  // The three empty members are filled by the loop below before the waiver is used; any missing
  // text returns early, so a half-filled waiver never reaches the gates operation.
  gates::VerificationWaiver waiver{*name, *candidate, {}, {}, {}};
  // Each argument key is paired with a pointer to the member it fills, so one body checks and
  // stores all three. The order also decides which missing field is reported first:
  // `failed_evidence`, then `explanation`, then `approved_by`.
  for (auto [key, field] : {std::pair{"failed_evidence", &gates::VerificationWaiver::failed_evidence},
                            std::pair{"explanation", &gates::VerificationWaiver::explanation},
                            std::pair{"approved_by", &gates::VerificationWaiver::approved_by}}) {
    auto value = required_str(args, key);
    if (!value.ok()) return std::move(value).error();
    waiver.*field = std::move(*value);
  }
  auto done = change_and_save(root, [&](auto& ws) { return gates::approve_verification_waiver(ws, *id, waiver); });
  if (!done.ok()) return std::move(done).error();
  return Json{{"id", *id},
              {"waiver", Json{{"approved_by", waiver.approved_by},
                              {"candidate", candidate_json(waiver.candidate)},
                              {"explanation", waiver.explanation},
                              {"failed_evidence", waiver.failed_evidence},
                              {"name", waiver.name}}}};
}

ToolResult<Json> handle_restore(const fs::path& root, const Json& args) {
  return dispatch_op("olvet_restore", kRestoreOps, root, args);
}

// Assesses the restore without calling `save` or the apply operation. The workspace is loaded with
// recorded timestamps, unlike in the verification handlers, which go through `load_workspace`.
ToolResult<Json> handle_restore_preview(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  // The loader's own message, without the prefix of the call's workspace.
  auto ws = model::workspace::Workspace::load_with_recorded_timestamps(root);
  if (!ws.ok()) return failed(ws.message());
  auto verdict = gates::restore_assessment(ws->issues, root, *id);
  if (!verdict.ok()) return failed(verdict.message());
  Json value;
  gates::to_json(value, *verdict);
  return value;
}

// Unlike the preview, this loads no workspace itself: the gates operation gets the root, the id
// and the head the caller expects. `expected_head` is required, so a call without it ends before
// anything is applied.
ToolResult<Json> handle_restore_apply(const fs::path& root, const Json& args) {
  auto id = required_str(args, "id");
  if (!id.ok()) return std::move(id).error();
  auto expected_head = required_str(args, "expected_head");
  if (!expected_head.ok()) return std::move(expected_head).error();
  auto verdict = gates::restore_apply(root, *id, *expected_head);
  if (!verdict.ok()) return failed(verdict.message());
  Json value;
  // The verdict is rendered by the same converter name as in the preview, and a refusal takes the
  // error path above instead.
  gates::to_json(value, *verdict);
  return value;
}

}  // namespace olvet::mcp::registry
