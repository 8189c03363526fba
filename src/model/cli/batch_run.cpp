// The batch run: read, validate every command against a private copy of the workspace,
// then reject, preview or apply all of them and save once.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/cli/batch.hpp"
#include "src/model/cli/input_replay.hpp"
#include "src/model/new_issue_labels.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::cli::batch {

namespace {

// Writes by length, so the text needs no terminating null, and flushes at once so that output on
// stdout and stderr appears in the order it was printed.
void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
// A batch is never larger than the largest record it could write.
constexpr std::uint64_t max_input_bytes = project_store::shard::max_record_bytes;

base::Result<std::string> read_stdin() {
  // Comes before the first read, because bytes taken from a pipe cannot be read a second time.
  input_replay::note_unrepeatable_input();
  std::string text;
  char buf[65536];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, stdin);
    text.append(buf, n);
    // fread returns less than a full buffer only at the end of input or on an error, so a short
    // read ends the loop. With 70000 bytes, the first read takes 65536 and the second 4464, which
    // stops it; ferror below tells the two cases apart.
    if (n < sizeof buf) break;
    if (text.size() > max_input_bytes) {
      return base::error(fmt::format("Failed to read stdin: larger than the limit of {} bytes", max_input_bytes));
    }
  }
  if (std::ferror(stdin) != 0) {
    // Saved first, because later library calls may overwrite errno.
    const int err = errno;
    std::clearerr(stdin);
    return base::error(fmt::format("Failed to read stdin: {}", std::strerror(err)));
  }
  if (!base::unicode::is_valid_utf8(text)) return base::error(fmt::format("Failed to read stdin: {}", kNotUtf8));
  return text;
}

// No path and "-" both mean stdin. Both sources must be valid UTF-8 before the text reaches the
// TOML reader.
base::Result<std::string> read_input(const std::optional<std::filesystem::path>& path) {
  if (!path || *path == std::filesystem::path("-")) return read_stdin();
  auto text = base::atomic_file::read_regular_file(*path, max_input_bytes);
  if (!text.ok()) return text.error();
  if (!base::unicode::is_valid_utf8(*text)) {
    return base::error(fmt::format("Failed to read {}: {}", path->string(), kNotUtf8));
  }
  return text;
}

// Leaves out "new", which cli_batch handles before asking. An operation added here also needs its
// own branch in finalize, whose last line takes whatever remains as plan_remove.
bool is_known_op(std::string_view op) {
  for (std::string_view known : {"edit", "set", "plan_clear", "plan_set", "plan_add", "plan_remove"}) {
    if (op == known) return true;
  }
  return false;
}

// Sends an entry to its operation's second-pass check. pre matters only to `new`; plan_clear has
// nothing to check and succeeds directly.
base::Result<ValidatedCommand> finalize(const BatchValidationContext& ctx, std::size_t index,
                                        const BatchCommandEntry& entry, const PrevalidatedCommand* pre) {
  if (entry.op == "new") return op_new::finalize(ctx, index, entry, pre);
  if (entry.op == "edit") return op_edit::finalize_edit(ctx, index, entry);
  if (entry.op == "set") return op_edit::finalize_set(ctx, index, entry);
  if (entry.op == "plan_clear") return ValidatedCommand{validated::PlanClear{}};
  auto entries = op_plan::finalize_entries(ctx, index, entry, entry.op);
  if (!entries.ok()) return entries.error();
  if (entry.op == "plan_set") return ValidatedCommand{validated::PlanSet{std::move(*entries)}};
  if (entry.op == "plan_add") return ValidatedCommand{validated::PlanAdd{std::move(*entries)}};
  return ValidatedCommand{validated::PlanRemove{std::move(*entries)}};
}

// Visitor that carries out one validated command. It is built anew for each command to hold that
// command's entry, while ws and plans are references shared by the whole run, so changes add up
// from one command to the next.
struct Apply {
  workspace::Workspace& ws;
  const BatchCommandEntry& entry;
  std::optional<model::plan::AllPlans>& plans;

  BatchResult operator()(const validated::New& c) const { return op_new::apply(ws, c.issue, c.metadata, c.key); }
  BatchResult operator()(const validated::Edit& c) const { return op_edit::apply_edit(ws, c.id, c.patch); }
  BatchResult operator()(const validated::Set& c) const { return op_edit::apply_set(ws, entry, c.id, c.status); }
  BatchResult operator()(const validated::PlanClear&) const { return op_plan::apply_clear(ws.root, plans); }
  BatchResult operator()(const validated::PlanSet& c) const {
    return op_plan::apply_set_entries(ws.root, plans, c.entries);
  }
  BatchResult operator()(const validated::PlanAdd& c) const { return op_plan::apply_add(ws.root, plans, c.entries); }
  BatchResult operator()(const validated::PlanRemove& c) const {
    return op_plan::apply_remove(ws.root, plans, c.entries);
  }
};

}  // namespace

base::Status cli_batch(workspace::Workspace& ws, const std::optional<std::filesystem::path>& path, bool dry_run) {
  auto text = read_input(path);
  if (!text.ok()) return text.error();
  auto file = read_batch_text(*text);
  if (!file.ok()) return base::reworded(file.error(), fmt::format("Invalid batch TOML: {}", file.message()));
  if (file->version != 1) {
    return base::error(fmt::format("Unsupported batch version {}; only version 1 is supported", file->version));
  }
  const auto& commands = file->command;
  // An empty batch is a success and returns before anything is validated or saved.
  if (commands.empty()) {
    print(stdout, "Batch is empty \u2014 nothing to do.\n");
    return base::ok();
  }

  std::vector<std::pair<std::size_t, std::string>> failures;
  std::vector<ValidatedCommand> validated;
  {
    // The label registry is read once per run and the key map starts empty. The enclosing block
    // ends the context's life before anything is applied.
    BatchValidationContext ctx{ws, new_issue_labels::label_registry_for_new_issue(ws.root), {}};
    // One slot per command, so indexes match the file; slots of operations other than `new` stay
    // empty.
    std::vector<std::optional<PrevalidatedCommand>> pre(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const BatchCommandEntry& entry = commands[i];
      if (entry.op == "new") {
        auto result = op_new::prevalidate(ctx, i, entry);
        if (result.ok()) {
          pre[i] = std::move(*result);
        } else {
          failures.emplace_back(i, result.message());
        }
      } else if (!is_known_op(entry.op)) {
        failures.emplace_back(i, fmt::format("command[{}]: unknown op '{}'; valid ops: {}", i, entry.op, kValidOps));
      }
    }
    // The second pass runs only if the first found no errors, since a failed `new` leaves its key
    // and issue unregistered and references to them would fail as well. A rejected batch therefore
    // lists errors from one pass, never both.
    if (failures.empty()) {
      validated.reserve(commands.size());
      for (std::size_t i = 0; i < commands.size(); ++i) {
        auto result = finalize(ctx, i, commands[i], pre[i] ? &*pre[i] : nullptr);
        if (result.ok()) {
          validated.push_back(std::move(*result));
        } else {
          failures.emplace_back(i, result.message());
        }
      }
    }
  }
  // Every failure collected is printed before the batch is refused; with one bad command out of
  // three, the final error reads "1 of 3".
  if (!failures.empty()) {
    for (const auto& [index, message] : failures) {
      print(stderr, fmt::format("[FAIL] command[{}]: {}\n", index, message));
    }
    return base::error(fmt::format("Batch rejected: {} of {} command(s) failed validation", failures.size(),
                                   commands.size()));
  }

  // Returns before the first change to ws, so a dry run has gone through the same checks as a real
  // one.
  if (dry_run) {
    std::string out = fmt::format("Dry run: {} command(s) validated, no changes written.\n", commands.size());
    for (std::size_t k = 0; k < validated.size(); ++k) {
      out += fmt::format("[DRY]  command[{}] {}\n", k, format::format_validated_preview(validated[k]));
    }
    print(stdout, out);
    return base::ok();
  }

  BatchApplyResult applied;
  applied.results.reserve(validated.size());
  for (std::size_t k = 0; k < validated.size(); ++k) {
    // validated[k] belongs to commands[k] because this point is reached only if every command
    // passed and was appended in file order.
    applied.results.push_back(std::visit(Apply{ws, commands[k], applied.plans}, validated[k]));
  }
  std::string out;
  // A failure does not stop the loop above, so each command gets its line. An [OK] line only says
  // that the change was made in memory.
  std::size_t failed = 0;
  for (const BatchResult& r : applied.results) {
    out += r.line;
    out += '\n';
    if (!r.ok) ++failed;
  }
  print(stdout, out);
  // Returning before the save keeps a partly applied batch from being written: one failed command
  // means none of them is stored.
  if (failed > 0) return base::error(fmt::format("{} command(s) failed during apply", failed));

  // Plans are written only if a plan command loaded them; otherwise the workspace is saved alone.
  const base::Status saved = applied.plans ? ws.save_with_plans(*applied.plans) : ws.save();
  if (!saved.ok()) return saved;
  // Printed only after a successful save, so this line, not the [OK] lines, tells the user that
  // the batch is stored.
  print(stdout, fmt::format("Batch applied: {} command(s) committed.\n", commands.size()));
  return base::ok();
}

}  // namespace olvet::model::cli::batch
