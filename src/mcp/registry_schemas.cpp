// The argument schemas of the tools and the mutation rules of the operation-dispatched
// ones. Schemas state types, enumerations and descriptions; the handlers enforce the rest.
#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "src/mcp/registry.hpp"
#include "src/model/service_decisions.hpp"

namespace olvet::mcp::registry {

namespace cv = model::service::contract_validation;

namespace {

using Words = std::initializer_list<std::string_view>;

// Starts from an explicit array so that an empty list gives [] and not null, which is what a
// default-built Json would give. Each view is copied into a string of its own, so the result does
// not depend on the caller's literals.
Json words(Words list) {
  Json out = Json::array();
  for (std::string_view w : list) out.push_back(std::string(w));
  return out;
}

// The base of the property builders below. An empty description adds no `description` key, so
// typed("string", {}) gives just {"type": "string"}, and a caller passes nothing when the field
// name says enough.
Json typed(std::string_view type, std::string_view description) {
  Json out{{"type", std::string(type)}};
  if (!description.empty()) out["description"] = std::string(description);
  return out;
}

Json string_prop(std::string_view description = {}) { return typed("string", description); }
Json boolean_prop(std::string_view description = {}) { return typed("boolean", description); }
Json integer_prop(std::string_view description = {}) { return typed("integer", description); }

// The type stays "string" and the `enum` list narrows it. The order of the values is kept in the
// schema but has no effect on which values match.
Json enum_prop(Words values, std::string_view description = {}) {
  Json out = string_prop(description);
  out["enum"] = words(values);
  return out;
}

// Only the element type is fixed here, so an empty array matches. Callers that need at least one
// element set `minItems` on the result themselves.
Json string_array(std::string_view description = {}) {
  Json out = typed("array", description);
  out["items"] = Json{{"type", "string"}};
  return out;
}

// Closes the object: with `additionalProperties` false, a key outside `properties` does not match.
// A name in `required` must therefore also be a key of `properties`; otherwise it would be both
// demanded and forbidden, and no argument object could match. It also builds nested objects, such
// as the review in resolve_args_schema and the children in decompose_args_schema.
Json object_schema(Json properties, Words required = {}) {
  Json out{{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  // With no required names the key is left out altogether, so the schema of a tool with only
  // optional arguments carries no empty list.
  if (required.size() != 0) out["required"] = words(required);
  return out;
}

// The four shape facts, each with its two words; the routine word first.
void add_shape_properties(Json& properties) {
  // These words must agree with the kFacts table in registry_shape.cpp, because issue_shape_facts
  // accepts only the words of that table. A word added here alone would pass the schema and then
  // be refused as invalid. new_args_schema spells the same four pairs out again with descriptions,
  // so a change of words touches three places.
  properties["execution"] = enum_prop({"mechanical", "reasoning"});
  properties["scope"] = enum_prop({"closed", "open"});
  properties["acceptance"] = enum_prop({"decisive", "review_needed"});
  properties["risk"] = enum_prop({"ordinary", "protected"});
}

// Shared by new_args_schema and the children of decompose_args_schema, so that both state the same
// default prefix.
constexpr std::string_view kCategoryText = "Id prefix, e.g. fix, cli (default iss)";
// Used by new_args_schema; decompose_args_schema has a shorter text of its own, so a change to the
// label rules has to be made in both. The limit of five is stated in words only: the property gets
// no `maxItems`.
constexpr std::string_view kLabelText =
    "Optional canonical labels, at most 5; unknown labels are stripped with a warning. `routine` is derived from the "
    "shape facts and cannot be set directly (DEC-105). Judge urgency by the direction of the cost if the work is "
    "ignored, not by its size or frequency: a cost that keeps rising means `urgent` (a cross-plan interrupt); static "
    "papercuts that never grow are not urgent. `important` = high value, flat cost of delay; `mid` = normal; `later` "
    "= deferred; `shelved` = retained knowledge out of next work. Choose one tier, or consciously choose none "
    "(DEC-90).";

// Whether `op` is a string equal to one of the reads.
bool op_is_one_of(const Json& args, Words reads) {
  // A non-object, a missing `op` and an `op` that is not a string all answer false. The rules
  // below negate this answer, so a malformed call is classed as a mutation and not as a read.
  if (!args.is_object()) return false;
  auto it = args.find("op");
  // The type is checked first because get_ref throws when the value is not a string.
  if (it == args.end() || !it->is_string()) return false;
  const auto& op = it->get_ref<const std::string&>();
  for (std::string_view read : reads) {
    // The match is exact: "List" or " list" is not the read "list", and so counts as a mutation in
    // the rules below.
    if (op == read) return true;
  }
  return false;
}

}  // namespace

// ----- mutation rules -------------------------------------------------------------------

bool mutates_never(const Json&) { return false; }
// Takes the arguments without looking at them, so that a tool with a fixed answer has a rule of
// the same signature as the ones that depend on `op`.
bool mutates_always(const Json&) { return true; }
bool people_use_mutates(const Json& args) { return !args.is_object(); }
// The list names the reads and not the writes. link, relink and unlink mutate, and so does an
// operation added to the schema later, until its name is put in this list.
bool project_op_mutates(const Json& args) { return !op_is_one_of(args, {"list", "discover"}); }
// `use` is not among the reads, so choosing a plan counts as a mutation like the edits do. Of the
// seventeen operations in olvet_plan_args_schema, these three are the only reads.
bool plan_op_mutates(const Json& args) { return !op_is_one_of(args, {"next", "show", "list"}); }
bool comment_op_mutates(const Json& args) { return !op_is_one_of(args, {"list"}); }
// Leaves `apply` as the mutating one of the two operations in olvet_restore_args_schema.
bool restore_op_mutates(const Json& args) { return !op_is_one_of(args, {"preview"}); }
// `adr` is a read beside show and list; new, accept, edit, supersede and delete mutate.
bool decision_op_mutates(const Json& args) { return !op_is_one_of(args, {"show", "list", "adr"}); }

// Three steps: the plain reads answer false, anything but `doctor` answers true, and `doctor`
// depends on its `fix` argument. takeover, gc and resolve-store stop at the second step, so
// resolve-store counts as a mutation even when `side` is omitted and the call just lists
// conflicts.
bool admin_op_mutates(const Json& args) {
  if (op_is_one_of(args, {"inventory", "lint", "preflight"})) return false;
  if (!op_is_one_of(args, {"doctor"})) return true;
  // Reaching this line means op_is_one_of found `op` to be "doctor", so the arguments are known to
  // be an object and can be searched directly.
  auto fix = args.find("fix");
  // {"op": "doctor"} and {"op": "doctor", "fix": false} are reads; {"op": "doctor", "fix": true}
  // is a mutation. The type test comes before get<bool>, which would throw on a value of another
  // type.
  return fix != args.end() && fix->is_boolean() && fix->get<bool>();
}

// ----- the issue tools ------------------------------------------------------------------

Json empty_object_schema() { return object_schema(Json::object()); }

Json id_arg_schema() { return object_schema(Json{{"id", string_prop("Issue id, e.g. MCP-03")}}, {"id"}); }

// Nothing is required, so {} is a valid call. The status words and the date form stand only in the
// descriptions: both are plain strings to the schema, which does not refuse another word or a
// malformed date.
Json list_args_schema() {
  Json p = Json::object();
  p["status"] = string_prop("Filter by status: active, backlog, done");
  p["label"] = string_prop("Filter by label (issue must carry it)");
  p["prefix"] = string_prop("Filter by id category prefix, e.g. FIX, MCP");
  p["text"] = string_prop("Substring filter over id/title/description/labels");
  p["recorded_after"] = string_prop("Only issues recorded on/after this ISO date (YYYY-MM-DD)");
  p["recorded_before"] = string_prop("Only issues recorded on/before this ISO date (YYYY-MM-DD)");
  p["compact"] = boolean_prop(
      "Return a bounded, paginated projection (id/title/status/recorded_at/plan/labels) instead of full records "
      "\u2014 use this to audit a large store without truncation");
  // The cap depends on `compact`, so one `maximum` key could not state it and both pairs of
  // figures go into the text. They are formatted from the page constants, which keeps the
  // description in step when a constant changes.
  p["limit"] = integer_prop(fmt::format(
      "Max issues to return: full records (default {}, max {}), compact rows (default {}, max {})", kFullListPage,
      kFullListMost, kCompactListPage, kCompactListMost));
  p["offset"] = integer_prop("Issues to skip before the page, in either form (default 0); an answer with more to "
                             "come names the next one as `next_offset`");
  return object_schema(std::move(p));
}

Json candidates_args_schema() {
  // The upper limit comes from kCandidatesMost, but the default of 12 is typed into the text and
  // has to be changed by hand if the real default changes.
  Json top = integer_prop(fmt::format("Max concept-search hits to union into the candidate set (default 12, max {})",
                                      kCandidatesMost));
  // The lower bound is a real schema key, so 0 does not match. The upper bound is in the
  // description only.
  top["minimum"] = 1;
  return object_schema(
      Json{{"lens", string_prop("A short phrase of high-priority concepts (from the charter / current phase) to rank "
                                "candidates by meaning")},
           {"top", std::move(top)}},
      {"lens"});
}

// The fullest of the issue schemas. Its length limits are formatted from the contract_validation
// constants, so the figures a caller reads follow those constants. They are descriptions, not
// `maxLength` keys, so the schema itself lets a longer text through.
Json new_args_schema() {
  // One text serves the four contract fields. It names two limits, since four fields that each fit
  // their own limit can still exceed the limit of the assembled contract.
  const std::string contract =
      fmt::format("Scope Contract field; maximum {} characters (assembled contract maximum {} characters).",
                  cv::kContractFieldLimit, cv::kContractLimit);
  Json p = Json::object();
  p["title"] = string_prop(fmt::format("Issue title; maximum {} characters.", cv::kTitleLimit));
  p["mutation_id"] = string_prop("Optional idempotency key for retrying a timed-out olvet_new call");
  p["category"] = string_prop(kCategoryText);
  p["plan"] = string_prop("Existing plan name, or new:\"<name>\" (DEC-55)");
  for (const char* field : {"concrete_change", "main_surface", "proof_of_done", "out_of_scope"}) {
    p[field] = string_prop(contract);
  }
  // Required below, yet without `minItems`: the caller has to write [] to say that nothing governs
  // the issue, which keeps a deliberate "none" apart from a forgotten field. `depends_on` follows
  // the same rule.
  p["decisions"] = string_array("Governing DEC ids; [] asserts none constrains it (ADR-02)");
  p["depends_on"] = string_array("Blocking issue ids; [] asserts none blocks it (DEC-43)");
  p["labels"] = string_array(kLabelText);
  // The four facts are written out here, not added by add_shape_properties, because each carries a
  // description of how to choose between its words. They stay out of the required list, and
  // issue_shape_facts treats a missing one as unset.
  p["execution"] = enum_prop({"mechanical", "reasoning"},
                             "DEC-105: concrete recipe leaving only ordinary local adjustments, else reasoning");
  p["scope"] = enum_prop({"closed", "open"}, "DEC-105: a deterministic enumerator finds the complete work set, else open");
  p["acceptance"] = enum_prop({"decisive", "review_needed"},
                              "DEC-105: stated checks suffice without smarter diff review, else review_needed");
  p["risk"] = enum_prop({"ordinary", "protected"},
                        "DEC-105: local, reversible, and outside protected areas, else protected");
  p["files"] = string_array("Optional source files this issue touches \u2014 matches olvet_edit (MCP-50)");
  // Eight names are required. `category`, `mutation_id`, `labels`, `files` and the shape facts may
  // be left out.
  return object_schema(std::move(p), {"title", "plan", "concrete_change", "main_surface", "proof_of_done",
                                      "out_of_scope", "decisions", "depends_on"});
}

// Built from the inside out: first the properties of one child, then the child schema as the
// `items` of `children`, then the outer object with `parent` and `link`. Each part is moved into
// the next, so a property has to be added to `child` before line it is wrapped by object_schema.
Json decompose_args_schema() {
  Json child = Json::object();
  child["title"] = string_prop();
  child["category"] = string_prop(kCategoryText);
  // The same four contract fields as in new_args_schema, here without descriptions.
  for (const char* field : {"concrete_change", "main_surface", "proof_of_done", "out_of_scope"}) {
    child[field] = string_prop();
  }
  child["decisions"] = string_array();
  child["depends_on"] = string_array();
  child["labels"] = string_array(
      "Optional per-child canonical labels (FEAT-17 / DEC-25). Not inherited from the parent. Unknown labels are "
      "stripped with a note; max 5. `routine` is derived from shape facts and cannot be set directly.");
  add_shape_properties(child);
  Json children = typed("array", "One or more child issues to carve from the parent; each inherits the parent's plan.");
  // A child has the required fields of a new issue except `plan`, which it inherits from the
  // parent. As the child schema is closed, a `plan` given on a child does not match.
  children["items"] = object_schema(std::move(child), {"title", "concrete_change", "main_surface", "proof_of_done",
                                                       "out_of_scope", "decisions", "depends_on"});
  children["minItems"] = 1;
  // `link` attaches issues that exist already, while `children` creates new ones. Either may be
  // given without the other, and `minItems` refuses an empty list for both. Cycles, self-links and
  // unknown ids depend on the store, so a schema can state them only as text.
  Json link = string_array(
      "Existing issue ids to attach as children under parent (FIX-87 / DEC-61). Writes both directions atomically; "
      "rejects cycles, self-links, and unknown ids.");
  link["minItems"] = 1;
  // Only `parent` is required. The schema does not ask for at least one of `children` and `link`,
  // so {"parent": "X-01"} matches it.
  return object_schema(Json{{"parent", string_prop("Id of the parent issue to split (DEC-61)")},
                            {"children", std::move(children)},
                            {"link", std::move(link)}},
                       {"parent"});
}

Json resolve_args_schema() {
  // Builds a fresh value per call for the two text fields of the review: 1 to 300 characters on
  // one line.
  auto bounded = [] {
    Json out = string_prop();
    out["minLength"] = 1;
    out["maxLength"] = 300;
    // The backslashes are doubled for C++, so the regular expression receives \r and \n as
    // escapes. "approved" matches; "approved; one nit" does not, because a semicolon would end the
    // value early in the persisted key/value line.
    out["pattern"] = "^[^;\\r\\n]+$";
    return out;
  };
  Json findings = integer_prop();
  // Zero is allowed: it records a review that led to no fixes.
  findings["minimum"] = 0;
  // The review as a whole is optional, but once given it needs its three fields. {"reviewer": "A"}
  // alone does not match.
  Json review = object_schema(
      Json{{"reviewer", bounded()}, {"verdict", bounded()}, {"findings_fixed", std::move(findings)}},
      {"reviewer", "verdict", "findings_fixed"});
  // Set afterwards because object_schema takes no description.
  review["description"] =
      "Optional advisory independent-review evidence; never a completion gate. Text values are non-empty and cannot "
      "contain semicolons or newlines because the persisted line uses semicolon-delimited key/value pairs.";
  Json p = Json::object();
  // These five names are repeated in the required list below; a field added to one list has to be
  // added to the other if it is to be mandatory.
  for (const char* field : {"id", "what_changed", "why", "verification", "handoff"}) p[field] = string_prop();
  p["review"] = std::move(review);
  return object_schema(std::move(p), {"id", "what_changed", "why", "verification", "handoff"});
}

// Only `id` is required, so an edit can name just the fields it concerns. Unlike new_args_schema,
// the contract is a single `description` text here, which is why its text states both the total
// limit and the limit per field.
Json edit_args_schema() {
  Json p = Json::object();
  p["id"] = string_prop("Issue id to edit");
  p["title"] = string_prop(fmt::format("Issue title; maximum {} characters.", cv::kTitleLimit));
  p["description"] =
      string_prop(fmt::format("Full Scope Contract text; maximum {} characters total and {} characters per contract "
                              "field.",
                              cv::kContractLimit, cv::kContractFieldLimit));
  // One value is built and copied into the five list fields, so they have the same shape and no
  // descriptions.
  const Json list = string_array();
  for (const char* field : {"labels", "files", "links", "depends_on", "decisions"}) p[field] = list;
  add_shape_properties(p);
  p["owner"] = string_prop();
  return object_schema(std::move(p), {"id"});
}

// `force` stays optional because it matters only for a DONE issue, and a schema of the arguments
// cannot see the status of the issue.
Json delete_args_schema() {
  return object_schema(Json{{"id", string_prop("Issue id to delete")},
                            {"force", boolean_prop("Required to delete a DONE issue (default false)")}},
                       {"id"});
}

// The schema demands that `reason` is present; that it is non-empty, and that the issue carries
// the label, is said in the text alone. {"id": "X-01", "reason": ""} still matches.
Json shelve_args_schema() {
  return object_schema(
      Json{{"id", string_prop("Issue id to shelve (must carry the `shelved` label)")},
           {"reason", string_prop("Required non-empty rationale for shelving this retained-knowledge issue")}},
      {"id", "reason"});
}

Json decline_args_schema() {
  return object_schema(Json{{"id", string_prop("Issue id to decline (retire as a rejected idea)")},
                            {"reason", string_prop("Required non-empty rationale for declining this issue")}},
                       {"id", "reason"});
}

// That the replacement exists and differs from `id` is a condition across fields and on the store,
// so it is stated in the description and not as a schema key.
Json supersede_args_schema() {
  return object_schema(
      Json{{"id", string_prop("Issue id being superseded (retired)")},
           {"replacement", string_prop("The replacement issue id \u2014 must exist and differ from `id`")},
           {"reason", string_prop("Required non-empty rationale for the replacement")}},
      {"id", "replacement", "reason"});
}

Json rename_id_args_schema() {
  return object_schema(Json{{"id", string_prop("Current issue id")},
                            {"new_id", string_prop("New id, e.g. CLI-03 (re-categorizes the prefix)")}},
                       {"id", "new_id"});
}

Json handoff_args_schema() {
  return object_schema(
      Json{{"id", string_prop("Issue id, e.g. OWN-31")}, {"to", string_prop("Registered target PersonId")}},
      {"id", "to"});
}

Json land_args_schema() { return object_schema(Json{{"id", string_prop("Issue id to land")}}, {"id"}); }

// The file set is required and non-empty, so a hotfix cannot be described without naming what it
// adopts.
Json hotfix_args_schema() {
  Json files = string_array("Exact dirty tracked-file set to adopt");
  files["minItems"] = 1;
  Json p = Json::object();
  p["title"] = string_prop("Short title for the filed-as-DONE hotfix issue");
  for (const char* field : {"what_changed", "why", "verification", "handoff"}) p[field] = string_prop();
  p["files"] = std::move(files);
  // Whether this is needed depends on the project being version-managed, which the arguments do
  // not show. It is therefore left out of the required list and the condition is given in words.
  p["impact"] = enum_prop({"none", "patch", "minor", "major"}, "Required when the project is version-managed");
  p["impact_facts"] = string_array("Hard facts justifying a non-none version impact");
  return object_schema(std::move(p), {"title", "what_changed", "why", "verification", "handoff", "files"});
}

// ----- the family tools -----------------------------------------------------------------

Json people_use_args_schema() {
  return object_schema(Json{{"user_id", string_prop("Registered PersonId to select on this machine")}}, {"user_id"});
}

// One flat schema for five operations. As each uses its own subset of the fields, `op` alone is
// required and the descriptions say which operation needs what: `key`, for instance, is optional
// for link but required for relink and unlink.
Json olvet_project_args_schema() {
  Json p = Json::object();
  p["op"] = enum_prop({"discover", "list", "link", "relink", "unlink"}, "Project operation to perform");
  p["path"] = string_prop("Local target repository path \u2014 for link/relink");
  p["key"] = string_prop("Stable linked-project key \u2014 optional for link, required for relink/unlink");
  p["label"] = string_prop("Human label for a new link; defaults to the target directory name");
  p["repo"] = string_prop("Optional portable Git remote hint for a new local link");
  return object_schema(std::move(p), {"op"});
}

// The property names match kHeroSignalKeys in registry_single.cpp, which the handler uses to
// refuse unknown keys. A new property has to be added in both places.
Json home_hero_signal_record_args_schema() {
  Json ttl = integer_prop("Optional lifetime in seconds before the signal expires; default 300");
  // The lifetime runs from 1 to 3600 seconds, both ends included. The default of 300 is given in
  // the text and not as a `default` key.
  ttl["minimum"] = 1;
  ttl["maximum"] = 3600;
  Json p = Json::object();
  p["operation_id"] =
      string_prop("Stable idempotency key for this agent operation; a repeated id replaces the prior signal");
  p["kind"] = enum_prop({"working", "running_checks", "preparing_resolution", "waiting_on_tool", "handoff_ready"},
                        "Enum-only activity signal. No display text is accepted.");
  p["source"] = string_prop("Attribution for the signal source, such as the agent or host id");
  p["ttl_secs"] = std::move(ttl);
  return object_schema(std::move(p), {"operation_id", "kind", "source"});
}

// Seventeen operations share this flat schema, so only `op` is required. Adding a read here also
// means adding it to plan_op_mutates, which otherwise classes it as a mutation.
Json olvet_plan_args_schema() {
  Json p = Json::object();
  p["op"] = enum_prop({"next", "show", "list", "use", "set", "add", "move", "remove", "clear", "populate", "new",
                       "rename", "deactivate", "archive", "delete", "drop", "milestone"},
                      "Which plan operation to run (mirrors `olvet plan <op>`).");
  p["name"] = string_prop("Plan name \u2014 for show/use/new/rename/archive/delete/drop.");
  p["ref"] = string_prop("Issue id \u2014 for add/move/remove.");
  p["after"] = string_prop("Anchor issue id to position after \u2014 add/move.");
  p["before"] = string_prop("Anchor issue id to position before \u2014 add/move.");
  p["ids"] = string_array("Ordered issue ids \u2014 for set.");
  p["labels"] = string_array("Filter labels \u2014 for populate.");
  // The milestone operation takes its plan from `plan`, while the operations that act on a plan by
  // name take it from `name`. The two are separate properties.
  p["plan"] = string_prop("Plan name or id \u2014 for milestone.");
  p["milestone"] = string_prop("Milestone id to link, omit to clear \u2014 for milestone.");
  // The default and the cap come from the page constants. No `minimum` or `maximum` is set, so the
  // range is known to the caller by the text only.
  p["limit"] = integer_prop(fmt::format("Items to return \u2014 for show (default {}, max {}); the answer names the "
                                        "`total` and, while more remain, the `next_offset`",
                                        kPlanItemsPage, kPlanItemsMost));
  p["offset"] = integer_prop("Items to skip before the page \u2014 for show (default 0)");
  return object_schema(std::move(p), {"op"});
}

Json olvet_comment_args_schema() {
  // The index counts from the oldest comment: with three comments, 0 is the first one written and
  // 2 the latest. Hence the minimum of 0 set below.
  Json index = integer_prop("0-based, oldest-first comment index (as op:list orders them) \u2014 for edit/remove.");
  index["minimum"] = 0;
  Json p = Json::object();
  p["op"] = enum_prop({"list", "add", "edit", "remove"}, "Which comment operation to run (mirrors `olvet comment <op>`).");
  p["id"] = string_prop("Issue id to act on (all ops).");
  p["text"] = string_prop("Comment body \u2014 for add/edit.");
  p["author"] = string_prop("Optional author; defaults to the issue owner \u2014 for add.");
  p["index"] = std::move(index);
  return object_schema(std::move(p), {"op"});
}

// Descriptions open or close with the operation they belong to, as the schema does not tie a field
// to an `op`. `fix` is the one field that admin_op_mutates reads besides `op`.
Json olvet_admin_args_schema() {
  Json p = Json::object();
  p["op"] = enum_prop({"inventory", "lint", "preflight", "doctor", "takeover", "gc", "resolve-store"},
                      "Which maintenance/diagnostic operation to run.");
  p["strict"] = boolean_prop("lint: also run strict checks (export drift + malformed contracts).");
  p["id"] = string_prop("Issue id \u2014 for preflight/takeover.");
  p["reason"] = string_prop(
      "takeover: why you are taking the issue over \u2014 recorded in the immutable ownership audit (DEC-112).");
  p["fix"] = boolean_prop("doctor: apply the bounded heal after diagnosis (default false).");
  p["side"] = enum_prop({"keep-mine", "take-remote", "newest"},
                        "resolve-store: how to resolve each conflicting record \u2014 keep-mine, take-remote, or newest "
                        "(newest-mutation-wins, the diverged-store recovery default that backs up both tips first); "
                        "omit to only list the conflicting records (DEC-50/FEAT-32).");
  return object_schema(std::move(p), {"op"});
}

// `facts` is needed only when `impact` is not "none". That link between two fields is stated in
// the text, and `facts` stays out of the required list, so {"id": "X-01", "impact": "none"} is a
// complete call.
Json version_assess_args_schema() {
  return object_schema(
      Json{{"id", string_prop("Issue id to assess")},
           {"impact", enum_prop({"none", "patch", "minor", "major"},
                                "SemVer impact of this issue's change on the managed public version (DEC-128)")},
           {"facts", string_array("Hard facts justifying the impact; at least one is required for any non-`none` "
                                  "impact")}},
      {"id", "impact"});
}

Json verification_args_schema() {
  // Each requirement is a closed object with a name and one of three classes, both mandatory. The
  // array has no `minItems`, so an empty list matches.
  Json requirements = typed("array", {});
  requirements["items"] =
      object_schema(Json{{"name", string_prop()}, {"class", enum_prop({"invariant", "required", "advisory"})}},
                    {"name", "class"});
  Json p = Json::object();
  p["op"] = enum_prop({"configure", "record", "waive"});
  p["requirements"] = std::move(requirements);
  p["passed"] = boolean_prop();
  // The plain text fields of the three operations together. Of these only `id` is required, since
  // which others apply depends on `op`.
  for (const char* field :
       {"id", "name", "commit", "tree", "evidence", "failed_evidence", "explanation", "approved_by"}) {
    p[field] = string_prop();
  }
  return object_schema(std::move(p), {"op", "id"});
}

// `expected_head` ties an apply to the preview before it: the caller passes back the commit that
// preview reported. A preview has no such value yet, so the field cannot be in the required list.
Json olvet_restore_args_schema() {
  return object_schema(
      Json{{"op", enum_prop({"preview", "apply"},
                            "preview: non-mutating facts + refusals; apply: the fenced DEC-75 safe rewind.")},
           {"id", string_prop("Landed issue id whose recorded landing identity is the restore target.")},
           {"expected_head", string_prop("apply only: the exact HEAD commit a fresh preview reported as "
                                         "expected_head; apply refuses without mutation when HEAD no longer "
                                         "matches.")}},
      {"op", "id"});
}

// Returns bare properties and not a finished schema, so that olvet_decision_args_schema can add
// its own fields before closing the object.
Json decision_section_properties() {
  Json p = Json::object();
  p["title"] = string_prop();
  namespace sd = model::service_decisions;
  // The decision statement has a limit of its own; the six sections in the loop below share
  // another. "Required" stands in the text only, because operations such as show and list take no
  // sections.
  p["decision"] = string_prop(
      fmt::format("Required ADR decision statement; maximum {} characters (DEC-12).", sd::kDecisionSectionLimit));
  for (const char* section :
       {"problem", "scope", "rule", "consequences", "alternatives_rejected", "operational_impact"}) {
    p[section] = string_prop(fmt::format("Maximum {} characters (DEC-12); use supporting_note for longer context.",
                                         sd::kOtherSectionLimit));
  }
  p["supporting_note"] =
      string_prop("Uncapped escape valve for context that does not belong in the compact governed sections.");
  for (const char* list : {"related_issues", "related_files", "tags"}) p[list] = string_array();
  return p;
}

// Starts from the section properties and adds the operation's own fields to the same object.
// Assignment replaces an existing key silently, so a new field here must not reuse a section name
// such as `title`, `scope` or `tags`.
Json olvet_decision_args_schema() {
  Json p = decision_section_properties();
  p["op"] = enum_prop({"show", "list", "adr", "new", "accept", "edit", "supersede", "delete"},
                      "Which ADR operation to run (mirrors `olvet decision <op>`).");
  p["id"] = string_prop("ADR id \u2014 for show/adr/accept/edit/delete.");
  p["label"] = string_prop("Filter by domain label \u2014 for list.");
  p["text"] = string_prop("Filter by text substring \u2014 for list.");
  p["limit"] = integer_prop(fmt::format("Rows to return \u2014 for list (default {}, max {}); the answer names the "
                                        "`total` and, while more remain, the `next_offset`",
                                        kDecisionListPage, kDecisionListMost));
  p["offset"] = integer_prop("Rows to skip before the page \u2014 for list (default 0)");
  // supersede names its two ADRs by `superseded_id` and `new_id`, and `id` serves the operations
  // that act on one ADR.
  p["superseded_id"] = string_prop("OLD ADR id \u2014 for supersede.");
  p["new_id"] = string_prop("NEW ADR id that replaces it \u2014 for supersede.");
  p["reason"] = string_prop("Why the old ADR is replaced \u2014 for supersede (DECI-01).");
  // The schema accepts false or a missing value, since the condition applies to edit and delete
  // only.
  p["confirm"] = boolean_prop(
      "Must be true for edit (typos/wording only \u2014 meaning changes supersede, DEC-12) and delete (discouraged; "
      "prefer supersede).");
  return object_schema(std::move(p), {"op"});
}

}  // namespace olvet::mcp::registry
