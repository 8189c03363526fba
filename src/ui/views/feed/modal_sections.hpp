#pragma once
// The issue modal's sections: one issue with its chips, blockers, facts, files, links,
// decisions, and its description, labels and resolution (Markdown in read mode, fields
// in edit mode), and the Markdown of those texts as framework nodes.
//
// The labels field and the resolution area keep what is typed as a draft and report it
// on every input event; the modal reports a draft still open before it closes, moves or
// leaves edit mode. The resolution area keeps showing its draft while the issue holds
// what the save stored, so the trim a save makes does not reach the text being typed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/display.hpp"
#include "src/model/model_types.hpp"
#include "src/ui/execution.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::views::feed::modal::modal_sections {

// The deepest element nesting the Markdown tree keeps: deeper content joins the deepest
// element, so the serializer and the page never walk an unbounded depth.
inline constexpr std::size_t kMarkdownMaxDepth = 100;

// Markdown (CommonMark with strikethrough) as one fragment of elements and text nodes;
// raw HTML is dropped, links keep an `href` only when the page's URL allowlist admits it.
ui::Node markdown_to_rsx(std::string_view text);

// What leaving an execution chip writes into the shared hint text.
inline constexpr std::string_view kSectionsHint = "\xe2\x86\x91/\xe2\x86\x93 navigate issues  Esc close";

// The resolution area's draft: the text typed, the last text reported and the issue's
// resolution when it was reported. The area shows the draft while it is unreported, and
// afterwards while the issue holds what it held then (a save that did not take) or what
// the save stored (the text trimmed); otherwise it follows the issue.
struct ResolutionDraft {
  std::optional<std::string> text;
  std::string reported;
  std::string base;

  friend bool operator==(const ResolutionDraft&, const ResolutionDraft&) = default;
};

// The text the resolution area shows for the issue's resolution.
const std::string& shown_resolution(const ResolutionDraft& draft, const std::string& resolution);

struct IssueModalSectionsProps {
  model::display::DisplayIssue issue;
  std::vector<std::string> backlinks;
  execution::ExecutionOverlay overlay;
  std::vector<model::model_types::Decision> decisions;
  bool editing = false;
  ui::Signal<std::string> labels_input;
  ui::Signal<ResolutionDraft> resolution_input;
  std::string labels_issue_id;
  std::string resolution_issue_id;
  std::string status_issue_id;
  ui::Callback<std::string> on_jump;
  ui::Callback<std::string, std::string> on_status;
  ui::Callback<std::string, std::string> on_resolution;
  ui::Callback<std::string, std::string> on_labels;

  friend bool operator==(const IssueModalSectionsProps&, const IssueModalSectionsProps&) = default;
};

struct LinkJumpListProps {
  std::string label;
  std::vector<std::string> ids;
  std::string_view glyph;
  ui::Callback<std::string> on_jump;

  friend bool operator==(const LinkJumpListProps&, const LinkJumpListProps&) = default;
};

// The texts the sections compute for an issue.
std::string execution_hint(model::plan::PlanExecutionState state);
std::string plan_hint(std::size_t position);
std::string blocked_hint(const std::vector<std::string>& refs);

// div.m-link-label and one button per reference ("m-link-item", "m-link-xp" too for a
// reference with a colon past its first byte); nothing when there are none.
ui::Node LinkJumpList(ui::Cx& cx, const LinkJumpListProps& props);
ui::Node IssueModalSections(ui::Cx& cx, const IssueModalSectionsProps& props);

}  // namespace olvet::ui::views::feed::modal::modal_sections
