/*
 * Adds, edits, removes and lists the comments of an issue. The text of an add or edit is obtained
 * before the workspace is loaded, so an unreadable file ends the command early. The three changing
 * forms then alter the loaded issues in memory and share one tail, which reports a refused change
 * or saves and prints the line prepared for it. Listing returns before that tail and saves
 * nothing.
 */
#include <algorithm>

#include <fmt/format.h>

#include "src/main_dispatch/entry.hpp"
#include "src/main_dispatch/handlers/handlers.hpp"
#include "src/main_dispatch/main_dispatch.hpp"
#include "src/model/model_time.hpp"
#include "src/model/service/issue_moves.hpp"
#include "src/model/workspace.hpp"

namespace olvet::main_dispatch::handlers {

namespace fs = std::filesystem;
namespace co = main_cli::main_cli_comment;
using entry::print_err;
using entry::print_out;

namespace {

// For display only: run_comment stores an empty author as empty and uses the dash just in what it
// prints.
std::string author_or_dash(const std::string& author) { return author.empty() ? std::string("—") : author; }

// The comment text of `add` and `edit`: the file's whole text wins over the inline one.
base::Result<std::string> comment_text(const std::optional<std::string>& text,
                                       const std::optional<std::string>& text_file) {
  // Giving both is no error here, unlike in read_paired_text, which refuses the pair.
  if (text_file) {
    auto read = read_text_file(*text_file);
    if (!read.ok()) return base::reworded(read.error(), fmt::format("failed to read --text-file {}: {}", *text_file, read.message()));
    return std::move(*read);
  }
  if (text) return *text;
  return base::error("provide comment text or --text-file");
}

// Lines as a reader of text sees them: a final line feed ends the last line, and a
// carriage return before a line feed goes with it.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\n\nb" gives "a", "" and "b"; "a\n"
  // gives "a" alone, and an empty text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line feed after it, a trailing carriage return belongs to the text and is kept.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int list_comments(const model::workspace::Workspace& ws, const std::string& id) {
  const auto issue =
      std::find_if(ws.issues.begin(), ws.issues.end(), [&](const auto& candidate) { return candidate.id == id; });
  if (issue == ws.issues.end()) return fail(fmt::format("Issue {} not found", id));
  // An issue without comments is an answer and gives 0; an unknown issue, tested just before, is a
  // failure.
  if (issue->comments.empty()) {
    print_out(fmt::format("No comments on {}.\n", id));
    return 0;
  }
  std::string text = fmt::format("Comments on {} ({}):\n", id, issue->comments.size());
  for (std::size_t i = 0; i < issue->comments.size(); ++i) {
    const auto& comment = issue->comments[i];
    // The printed index counts from 0, and run_comment passes the index of an edit or removal on
    // unshifted. Changing the numbering here would need the same change there.
    text += fmt::format("  [{}] [{}] {}\n", i, model::model_time::issue_recorded_label(comment.at),
                        author_or_dash(comment.author));
    for (const auto line : text_lines(comment.text)) text += fmt::format("      {}\n", line);
  }
  print_out(text);
  return 0;
}

}  // namespace

HandlerExit run_comment(const fs::path& root, const co::CommentCommand& command) {
  // Stays empty for removal and listing, which carry no text.
  std::string text;
  if (const auto* add = std::get_if<co::Add>(&command)) {
    auto got = comment_text(add->text, add->text_file);
    if (!got.ok()) return fail(got.error());
    text = std::move(*got);
  } else if (const auto* edit = std::get_if<co::Edit>(&command)) {
    auto got = comment_text(edit->text, edit->text_file);
    if (!got.ok()) return fail(got.error());
    text = std::move(*got);
  }
  auto ws = load_workspace(root);
  std::string done;
  base::Status changed = base::ok();
  if (const auto* add = std::get_if<co::Add>(&command)) {
    // The owner stands in only when no author option was given. An author given as an empty string
    // stays empty and is shown as a dash.
    std::string author = add->author.value_or("");
    if (!add->author) {
      const auto issue = std::find_if(ws.issues.begin(), ws.issues.end(),
                                      [&](const auto& candidate) { return candidate.id == add->id; });
      // An unknown issue is not reported at this point; the outcome is taken from
      // add_comment_by_id below.
      if (issue != ws.issues.end() && issue->owner_id) author = *issue->owner_id;
    }
    auto added = model::service::add_comment_by_id(ws.issues, add->id, author, text);
    if (!added.ok()) changed = added.error();
    // Prepared while the details are at hand, but printed only once the save has succeeded.
    done = fmt::format("Added comment to {} ({})\n", add->id, author_or_dash(author));
  } else if (const auto* edit = std::get_if<co::Edit>(&command)) {
    auto edited = model::service::edit_comment_by_id(ws.issues, edit->id, edit->index, text);
    if (!edited.ok()) changed = edited.error();
    done = fmt::format("Edited comment {} on {}\n", edit->index, edit->id);
  } else if (const auto* remove = std::get_if<co::Remove>(&command)) {
    auto removed = model::service::delete_comment_by_id(ws.issues, remove->id, remove->index);
    if (!removed.ok()) changed = removed.error();
    done = fmt::format("Removed comment {} from {}\n", remove->index, remove->id);
  } else {
    return list_comments(ws, std::get<co::List>(command).id);
  }
  // Comes before the save, so a change that the service refused is not written.
  if (!changed.ok()) return fail(changed.error());
  if (auto saved = ws.save(); !saved.ok()) return fail(saved.error());
  print_out(done);
  return 0;
}

}  // namespace olvet::main_dispatch::handlers
