// Arbitrary bytes read as a batch file; when it reads, every command's symbolic refs are
// resolved over a small key map, its validation steps run against a small in-memory
// project, and the preview lines of what passed are formatted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/model/cli/batch.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
