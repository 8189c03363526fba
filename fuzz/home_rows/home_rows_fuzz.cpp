// Arbitrary bytes split into the fields of a few issues, people and plans; the dashboard's
// issue rows, their index, their inspector records, the field splits of every description
// and resolution and the owners' initials must not crash: one row per issue, each row found
// by its id, every split value and leading text a part of its text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/record_fields.hpp"
#include "src/model/display.hpp"
#include "src/model/plan.hpp"
#include "src/ui/home/issues.hpp"

namespace {

namespace ip = olvet::ui::home::issue_projection;
namespace insp = olvet::ui::home::inspector;
namespace plan = olvet::model::plan;
using olvet::model::model_types::Comment;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Person;
using olvet::model::model_types::Status;

// Aborting makes the fuzzer count the input as a crash and keep it. Because this never returns,
// code after a failed check can rely on what was checked.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

using fuzz_input::Fields;

// The fields are taken from f in this fixed order, so moving a line changes which issue a saved
// input stands for.
Issue read_issue(Fields& f) {
  Issue i;
  i.id = f.text();
  i.title = f.text();
  // The remainder keeps the cast within 0 to 3: a 6 read here becomes status 2.
  i.status = static_cast<Status>(f.small() % 4);
  i.recorded_at = f.optional();
  i.description = f.text();
  i.resolution = f.text();
  i.labels = f.list();
  i.decomposed_from = f.optional();
  i.decomposed_into = f.list();
  i.owner_id = f.optional();
  i.completed_by = f.optional();
  i.superseded_by = f.optional();
  i.ownership_epoch = f.small();
  // Braces evaluate their reads from left to right, so the same bytes give the same comment under
  // any compiler.
  for (const std::string& text : f.list()) i.comments.push_back(Comment{f.text(), f.text(), text});
  const std::vector<std::string> facts = f.list();  // name, value, name, value ...
  // With five facts the pairs are (0, 1) and (2, 3) and the fifth is dropped. Testing k + 1
  // against the size, not k against size - 1, keeps an empty list from wrapping around.
  for (std::size_t k = 0; k + 1 < facts.size(); k += 2) i.extra_fields.emplace_back(facts[k], facts[k + 1]);
  return i;
}

plan::Plan read_plan(Fields& f) {
  plan::Plan p;
  const std::vector<std::string> entries = f.list();  // key, id, key, id ...
  // An odd last key is dropped here too. Ids may repeat or match no issue, which the row builder
  // has to bear.
  for (std::size_t k = 0; k + 1 < entries.size(); k += 2) p.entries.push_back({entries[k], entries[k + 1]});
  return p;
}

// Compares bytes, not addresses: a part passes wherever its content occurs in the text, and an
// empty part passes for any text.
bool part_of(std::string_view part, std::string_view text) {
  return part.empty() || text.find(part) != std::string_view::npos;
}

void check_split(std::string_view text, std::span<const std::string_view> labels) {
  const insp::SplitFields split = insp::split_fields(text, labels);
  if (!part_of(split.leading, text)) finding("the leading text is not a part of the text");
  // A label repeated in the text must not add a field each time: two labels give at most two
  // fields.
  if (split.fields.size() > labels.size()) finding("more fields than labels");
  for (const auto& [label, value] : split.fields) {
    if (!part_of(value, text)) finding("a value is not a part of the text");
    // The marker must stand in the text exactly as spelled here, so a field labelled "X" needs
    // "**X:**" somewhere.
    if (text.find("**" + label + ":**") == std::string_view::npos) finding("a field without its marker");
  }
}

void one_input(std::string_view bytes) {
  Fields f(bytes);
  std::vector<Issue> issues;
  // Zero to four issues, so the empty dashboard is tried as well.
  const unsigned issue_count = f.small() % 5;
  for (unsigned k = 0; k < issue_count; ++k) issues.push_back(read_issue(f));
  std::vector<Person> people;
  const unsigned person_count = f.small() % 4;
  for (unsigned k = 0; k < person_count; ++k) people.push_back(Person{f.text(), f.text(), {}, {}, {}});
  const std::optional<std::string> current = f.optional();
  plan::AllPlans plans;
  plans.default_plan = read_plan(f);
  const unsigned plan_count = f.small() % 4;
  for (unsigned k = 0; k < plan_count; ++k) {
    plan::NamedPlan named;
    named.id = f.text();
    named.name = f.text();
    named.archived = f.small() % 2 == 1;
    named.plan = read_plan(f);
    plans.named_plans.push_back(std::move(named));
  }

  const auto display = olvet::model::display::project_issues(issues, f.small() % 2 == 1);
  const ip::IssueRows rows(ip::build_issue_rows(display, people, current, plans));
  if (rows.rows().size() != issues.size()) finding("not one row per issue");
  for (const ip::V3IssueRow& row : rows.rows()) {
    // Ids are arbitrary and two issues may share one, so the lookup is held to a row with the same
    // id, not to this very row.
    const ip::V3IssueRow* found = rows.get(row.id);
    if (found == nullptr || found->id != row.id) finding("a row is not found by its id");
    // The one added is the default plan: with two named plans a row may list three at most,
    // however often their entries repeat its id.
    if (row.plans.size() > plans.named_plans.size() + 1) finding("a plan counted twice");
    const insp::V3Inspector record = row.target();
    if (record.id != row.id || !record.ownership) finding("the record lost the row");
    // Both texts go through both label sets, since either may hold any markers.
    check_split(row.description, insp::kScopeLabels);
    check_split(row.description, insp::kResolutionLabels);
    check_split(row.resolution, insp::kScopeLabels);
    check_split(row.resolution, insp::kResolutionLabels);
  }
  (void)rows.get(f.text());
  for (const Issue& issue : issues) {
    const auto initials = ip::person_initials(issue.owner_id, people);
    // Having no initials is a valid answer, for instance for an issue without an owner; initials
    // that are given must take 1 to 8 bytes.
    if (initials && (initials->empty() || initials->size() > 8)) finding("initials of no or too many bytes");
  }
  (void)ip::person_initials(f.optional(), people);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
