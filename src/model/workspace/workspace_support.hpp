#pragma once
// Names of the Markdown documents that issues belong to, and the Markdown text of one
// issue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"

namespace olvet::model::workspace::workspace_support {

// The default documents, in order, with their section titles.
struct DefaultDocument {
  std::string_view file;
  std::string_view title;
};
inline constexpr DefaultDocument kDefaultDocuments[] = {
    {"issues-active.md", "Active"}, {"issues-backlog.md", "Backlog"}, {"issues-done.md", "Done"}};

// Trimmed, backslashes made slashes, ".md" appended unless present; blank gives
// "issues-active.md".
std::string normalize_target_file(std::string_view file);

// "issues-active.md" gives "ACTIVE", "team_notes.md" gives "TEAM NOTES".
std::string document_display_name(std::string_view name);

// "release-notes_final.md" gives "Release Notes Final"; an empty result gives "Issues".
std::string default_section_title_for_file(std::string_view file);

// The first character upper-cased when it is an ASCII lower-case letter.
std::string capitalize_word(std::string_view word);

// The last component of a path, as a file name: trailing slashes and "." components
// ignored; nothing for "..", an empty path, or a component that is not valid UTF-8.
std::optional<std::string_view> last_path_component(std::string_view path);

// Appends "<label> <items>\n", each item wrapped ("[item]" for '[', else c item c),
// joined by ", "; nothing for an empty list.
void append_wrapped_list(std::string& out, std::string_view label, const std::vector<std::string>& items,
                         char wrap);

// Appends "<label> <value>\n" when the value is present (also when it is empty).
void append_optional_value(std::string& out, std::string_view label, const std::optional<std::string>& value);

std::string render_issue_markdown(const model_types::Issue& issue);

}  // namespace olvet::model::workspace::workspace_support
