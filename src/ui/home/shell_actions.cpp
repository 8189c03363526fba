/*
 * Turns an opened id into an inspector record by trying three sources in a fixed order, and builds
 * a self-contained clipboard script around a given text. Neither function keeps state.
 */
#include "src/ui/home/shell_actions.hpp"

#include <algorithm>

#include "src/ui/kit/serialize.hpp"

namespace olvet::ui::home::shell_actions {

std::optional<inspector::V3Inspector> resolve_target(std::string_view id, const issue_projection::IssueRows& issue_rows,
                                                     const std::vector<adr::V3AdrRow>& adr_rows,
                                                     const std::vector<inspector::V3Inspector>& extra) {
  // Issue and decision rows must match the whole id; only the extra records are also tried by its
  // last part, so "p:q:ab-1" can find "ab-1" there.
  if (const issue_projection::V3IssueRow* row = issue_rows.get(id)) return row->target();
  const auto decision = std::find_if(adr_rows.begin(), adr_rows.end(), [&](const adr::V3AdrRow& r) { return r.id == id; });
  if (decision != adr_rows.end()) return decision->target();
  const std::size_t colon = id.rfind(':');
  const std::string_view last = colon == std::string_view::npos ? id : id.substr(colon + 1);
  for (const inspector::V3Inspector& record : extra) {
    if (record.id == id || record.id == last) return record;
  }
  return std::nullopt;
}

// The fallback must attach and select the area before execCommand, which copies the current
// selection; the catch lets the removal run even if copying throws.
std::string copy_text_to_clipboard_script(std::string_view text) {
  return "(function(){var text=" + ui::script_string(text) +
         ";if(navigator.clipboard&&navigator.clipboard.writeText){navigator.clipboard.writeText(text).catch(function()"
         "{});return;}var area=document.createElement('textarea');area.value=text;area.setAttribute('readonly','');"
         "area.style.position='fixed';area.style.opacity='0';document.body.appendChild(area);area.select();try{"
         "document.execCommand('copy');}catch(_e){}document.body.removeChild(area);})();";
}

}  // namespace olvet::ui::home::shell_actions
