/*
 * Turns document names into file names, display names and section titles, and writes one issue as
 * Markdown. The name functions work on copies or views and share two small helpers, one that drops
 * the ".md" ending and one that turns dashes and underscores into spaces. The renderer builds a
 * single string from top to bottom, and its append helpers leave out lines that have no value.
 */
#include "src/model/workspace/workspace_support.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/enum_words.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::workspace::workspace_support {

namespace {

// Removes one lower-case ".md" at most, so "a.md.md" gives "a.md". The result is a view into the
// argument and must not outlive it.
std::string_view strip_md(std::string_view name) {
  if (name.ends_with(".md")) name.remove_suffix(3);
  return name;
}

std::string dashes_to_spaces(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '_' || c == '-') c = ' ';
  }
  return out;
}

}  // namespace

std::string normalize_target_file(std::string_view file) {
  std::string out = base::unicode::trim(file);
  // Tested after trimming, so a name of spaces alone also falls back to the default document.
  if (out.empty()) return "issues-active.md";
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  // The test is case-sensitive: "notes.MD" becomes "notes.MD.md".
  if (out.ends_with(".md")) return out;
  return fmt::format("{}.md", out);
}

std::string document_display_name(std::string_view name) {
  std::string_view rest = strip_md(base::unicode::trim_view(name));
  // Only a leading "issues-" goes; the bare name "issues-.md" leaves an empty display name.
  if (rest.size() >= 7 && rest.starts_with("issues-")) rest.remove_prefix(7);
  return base::unicode::ascii_upper(dashes_to_spaces(rest));
}

std::string capitalize_word(std::string_view word) {
  std::string out(word);
  // Only ASCII letters change, so the first byte of a multi-byte UTF-8 character is left intact.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string default_section_title_for_file(std::string_view file) {
  // The default documents come first because their titles are not derived from the name:
  // "issues-active.md" gives "Active", where the word split below would give "Issues Active".
  for (const auto& doc : kDefaultDocuments) {
    if (file == doc.file) return std::string(doc.title);
  }
  const std::string spaced = dashes_to_spaces(strip_md(file));
  std::string out;
  std::size_t pos = 0;
  while (pos < spaced.size()) {
    // Split at Unicode White_Space, as words are split everywhere else.
    std::size_t start = pos;
    std::size_t next = pos;
    // Decoding moves `next` past the character, so a word starts at `start` and its first
    // character ends at `next`.
    const char32_t c = base::unicode::decode_utf8(spaced, next);
    if (base::unicode::is_white_space(c)) {
      pos = next;
      continue;
    }
    std::size_t end = next;
    while (end < spaced.size()) {
      std::size_t probe = end;
      // `probe` runs ahead of `end`, which moves only once the character proves not to be white
      // space; the separator stays out of the word.
      if (base::unicode::is_white_space(base::unicode::decode_utf8(spaced, probe))) break;
      end = probe;
    }
    if (!out.empty()) out += ' ';
    out += capitalize_word(std::string_view(spaced).substr(start, end - start));
    pos = end;
  }
  if (out.empty()) return "Issues";
  return out;
}

std::optional<std::string_view> last_path_component(std::string_view path) {
  std::optional<std::string_view> last;
  std::size_t pos = 0;
  // Each round takes the text up to the next slash. For "a/b/./" the parts are "a", "b", "." and
  // an empty one, so `last` stays "b". Without a further slash `pos` ends past the size, which
  // stops the loop.
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    if (!part.empty() && part != ".") last = part;
    pos = slash + 1;
  }
  // Only the final component is judged: "../a" gives "a", while "a/.." gives nothing.
  if (!last || *last == ".." || !base::unicode::is_valid_utf8(*last)) return std::nullopt;
  return last;
}

void append_wrapped_list(std::string& out, std::string_view label, const std::vector<std::string>& items,
                         char wrap) {
  if (items.empty()) return;
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += ", ";
    // The bracket is the one wrapper whose closing character differs from its opening one.
    if (wrap == '[') {
      joined += '[';
      joined += items[i];
      joined += ']';
    } else {
      joined += wrap;
      joined += items[i];
      joined += wrap;
    }
  }
  out += fmt::format("{} {}\n", label, joined);
}

void append_optional_value(std::string& out, std::string_view label, const std::optional<std::string>& value) {
  if (!value) return;
  out += fmt::format("{} {}\n", label, *value);
}

std::string render_issue_markdown(const model_types::Issue& issue) {
  std::string out = fmt::format("## [{}] {}\n", issue.id, issue.title);
  out += fmt::format("**Status:** {}\n", base::enum_words::label(issue.status));
  append_wrapped_list(out, "**Files:**", issue.files, '`');
  if (!issue.labels.empty()) out += fmt::format("{} {}\n", "**Labels:**", fmt::join(issue.labels, ", "));
  append_optional_value(out, "**Recorded:**", issue.recorded_at);
  append_optional_value(out, "**Closed:**", issue.closed_at);
  append_wrapped_list(out, "**Links:**", issue.links, '[');
  append_wrapped_list(out, "**Depends on:**", issue.depends_on, '[');
  for (const auto& [name, value] : issue.extra_fields) out += fmt::format("**{}:** {}\n", name, value);
  if (!issue.description.empty()) {
    out += '\n';
    out += issue.description;
    out += '\n';
  }
  // Written even when the resolution is empty, unlike the optional lines above.
  out += fmt::format("\n**Resolution:** {}\n", issue.resolution);
  return out;
}

}  // namespace olvet::model::workspace::workspace_support
