// Arbitrary bytes read as a batch file; when it reads, every command's symbolic refs are
// resolved over a small key map, its validation steps run against a small in-memory
// project, and the preview lines of what passed are formatted. An input that begins with
// byte 1 is instead split into a decision's fields: its issue draft must read back as a
// batch file with the same title.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/cli_decisions.hpp"

namespace {

namespace batch = olvet::model::cli::batch;
using olvet::model::model_types::Issue;
using olvet::model::model_types::Status;

const batch::BatchValidationContext& base_context() {
  static const batch::BatchValidationContext ctx = [] {
    batch::BatchValidationContext c{olvet::model::workspace::Workspace{}, {}, {{"a", "ISS-01"}, {"b-2", "FIX-03"}}};
    c.workspace.root = "/nonexistent/olvet-batch-fuzz";
    const std::pair<const char*, Status> issues[] = {
        {"ISS-01", Status::Active}, {"ISS-02", Status::Done}, {"FIX-03", Status::Declined}};
    for (const auto& [id, status] : issues) {
      Issue i;
      i.id = id;
      i.title = std::string("Title ") + id;
      i.status = status;
      i.source_file = "issues-active.md";
      c.workspace.issues.push_back(i);
    }
    olvet::model::model_types::Person alice;
    alice.user_id = "alice";
    c.workspace.people.push_back(alice);
    return c;
  }();
  return ctx;
}

void check_preview(const batch::ValidatedCommand& command) {
  if (!batch::format::format_validated_preview(command).starts_with("op=")) std::abort();
}

void one_input(std::string_view text) {
  auto file = batch::read_batch_text(text);
  if (!file.ok()) return;
  const batch::BatchValidationContext& base = base_context();
  for (std::size_t i = 0; i < file->command.size() && i < 64; ++i) {
    const batch::BatchCommandEntry& entry = file->command[i];
    for (const auto* list : {&entry.links, &entry.depends_on, &entry.refs}) {
      if (!*list) continue;
      auto resolved = batch::resolve_symbolic_refs(base.keys, i, "links", batch::parse_csv(**list));
      if (resolved.ok()) {
        for (const auto& ref : *resolved) {
          if (ref.starts_with('@')) std::abort();  // every symbolic ref resolves or fails
        }
      }
    }
    (void)batch::parse_batch_key(entry.key);
    (void)batch::op_new::parse_refs_with_none_sentinel(entry.decisions);
    if (entry.op == "new") {
      batch::BatchValidationContext ctx = base;
      auto pre = batch::op_new::prevalidate(ctx, i, entry);
      if (!pre.ok()) continue;
      auto done = batch::op_new::finalize(ctx, i, entry, &*pre);
      if (done.ok()) check_preview(*done);
    } else if (entry.op == "edit" || entry.op == "set") {
      auto done = entry.op == "edit" ? batch::op_edit::finalize_edit(base, i, entry)
                                     : batch::op_edit::finalize_set(base, i, entry);
      if (done.ok()) check_preview(*done);
    } else if (entry.op.starts_with("plan_") && entry.op != "plan_clear") {
      auto entries = batch::op_plan::finalize_entries(base, i, entry, entry.op);
      if (entries.ok()) check_preview(batch::validated::PlanAdd{std::move(*entries)});
    }
  }
}

// Fields separated by byte 0x1e: title, the sections, tags and related files (comma
// lists), related issues, category, document.
void one_draft(std::string_view text) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\x1e', at);
    fields.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  fields.resize(12);
  olvet::model::model_types::Decision d;
  d.id = "DEC-7";
  d.status = olvet::model::model_types::DecisionStatus::Accepted;
  d.title = fields[0];
  d.decision = fields[1];
  d.problem = fields[2];
  d.scope = fields[3];
  d.rule = fields[4];
  d.consequences = fields[5];
  d.operational_impact = fields[6];
  d.tags = batch::parse_csv(fields[7]);
  d.related_files = batch::parse_csv(fields[8]);
  d.related_issues = batch::parse_csv(fields[9]);
  const std::string draft = olvet::model::cli::cli_decisions::decision_issue_draft(d, fields[10], fields[11]);
  // TOML holds UTF-8 only; a draft of other bytes may be refused.
  if (!base::unicode::is_valid_utf8(draft)) return;
  auto file = batch::read_batch_text(draft);
  if (!file.ok() || file->command.size() != 1) std::abort();
  std::string title = "Implement: " + d.title;
  std::erase(title, '\r');
  if (file->command[0].title != title || file->command[0].decisions != d.id) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!text.empty() && text[0] == '\x01') {
    one_draft(text.substr(1));
  } else {
    one_input(text);
  }
  return 0;
}
