#pragma once
// The home shell's small behaviours: the record an opened id shows in the inspector (an
// issue row, else a decision row, else an extra record, also by the part after a
// cross-project reference's last colon) and the script that copies a text to the
// clipboard inside the web view.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/home/adr.hpp"
#include "src/ui/home/inspector.hpp"
#include "src/ui/home/issues.hpp"

namespace olvet::ui::home::shell_actions {

std::optional<inspector::V3Inspector> resolve_target(std::string_view id, const issue_projection::IssueRows& issue_rows,
                                                     const std::vector<adr::V3AdrRow>& adr_rows,
                                                     const std::vector<inspector::V3Inspector>& extra);

// The script that copies the text: the asynchronous clipboard when the page has it, else a
// hidden read-only text area selected and copied. Evaluated without awaiting.
std::string copy_text_to_clipboard_script(std::string_view text);

}  // namespace olvet::ui::home::shell_actions
