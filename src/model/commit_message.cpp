/*
 * Composes a commit message from an issue's id, labels, title and resolution text. The resolution
 * is split into labelled sections, whose lines are gathered as views and joined into owned strings
 * when a section ends. The first "what changed" section supplies the summary, with the title as
 * fallback, and together with the first "why" section forms the body. Labels, then the id's
 * category, decide the commit type.
 */
#include "src/model/commit_message.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/model_ids.hpp"

namespace olvet::model::commit_message {

namespace {

namespace u = base::unicode;

// Keyword to commit type, in priority order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes = {{
    {"feat", "feat"},
    {"fix", "fix"},
    {"perf", "perf"},
    {"refactor", "refactor"},
    {"cleanup", "refactor"},
    {"docs", "docs"},
    {"test", "test"},
    {"chore", "chore"},
}};

// `value` is a view into the line that was parsed and lives no longer than that text; `label` is a
// copy.
struct Heading {
  std::string label;
  std::string_view value;
};

// The colon may stand inside or after the bold part: "**Why:** x" and "**Why**: x" both give label
// "Why" and value " x". Bold text without such a colon, as in "**note** x", is ordinary text, and
// so is an empty label.
std::optional<Heading> heading_of(std::string_view line) {
  const std::string_view t = u::trim_start_view(line);
  if (!t.starts_with("**")) return std::nullopt;
  const auto close = t.find("**", 2);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view label = u::trim_view(t.substr(2, close - 2));
  const std::string_view rest = t.substr(close + 2);
  std::string_view value;
  if (label.ends_with(':')) {
    label = u::trim_end_view(label.substr(0, label.size() - 1));
    value = rest;
  } else if (const std::string_view after = u::trim_start_view(rest); after.starts_with(':')) {
    value = after.substr(1);
  } else {
    return std::nullopt;
  }
  if (label.empty()) return std::nullopt;
  return Heading{std::string(label), value};
}

// When a heading is repeated, the later sections are ignored. The pointer is valid as long as the
// vector is unchanged; null means no such section.
const ContractSection* first_section(const std::vector<ContractSection>& sections, std::string_view heading) {
  const auto it = std::find_if(sections.begin(), sections.end(),
                               [heading](const ContractSection& s) { return u::ascii_iequals(s.heading, heading); });
  return it == sections.end() ? nullptr : &*it;
}

// Table order decides, not label order: an issue labelled "docs" and "fix" becomes "fix", because
// that row comes first. The category counts when no label matches, and must already be lower case
// since it is compared exactly.
std::string commit_type(const model_types::Issue& issue, std::string_view category) {
  for (const auto& row : kTypes) {
    if (std::any_of(issue.labels.begin(), issue.labels.end(),
                    [&row](const std::string& label) { return u::ascii_iequals(label, row.first); })) {
      return std::string(row.second);
    }
  }
  for (const auto& [keyword, type] : kTypes) {
    if (keyword == category) return std::string(type);
  }
  return "chore";
}

}  // namespace

std::string join_content(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined.append(lines[i]);
  }
  return std::string(u::trim_view(joined));
}

std::vector<ContractSection> parse_contract_sections(std::string_view text) {
  std::vector<ContractSection> sections;
  std::optional<std::string> open;
  std::vector<std::string_view> collected;
  auto close = [&] {
    if (open) sections.push_back({std::move(*open), join_content(collected)});
    // Moving the string out leaves the optional engaged, so the reset is what marks that no
    // section is open. Without it, the next close would add a section again.
    open.reset();
    collected.clear();
  };
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Drops the carriage return of a CRLF line end, so body lines do not carry it into the
    // message.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto heading = heading_of(line)) {
      close();
      open = std::move(heading->label);
      if (const std::string_view value = u::trim_view(heading->value); !value.empty()) collected.push_back(value);
    } else if (open) {
      collected.push_back(line);
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  // No heading follows the last section, so the end of the text has to close it.
  close();
  return sections;
}

std::string synthesize_commit_message(const model_types::Issue& issue) {
  const std::string category = u::ascii_lower(model_ids::split_issue_id(issue.id).first);
  const std::string type = commit_type(issue, category);
  // The category "iss" gives no scope. For example, category "docs" without a matching label
  // starts the subject with "docs(docs): ", while "iss" gives "chore: ".
  const std::string scope = category == "iss" ? std::string() : category;

  const auto sections = parse_contract_sections(issue.resolution);
  const ContractSection* what = first_section(sections, "what changed");
  const ContractSection* why = first_section(sections, "why");
  std::string_view source = issue.title;
  if (what != nullptr && !what->body.empty()) {
    // The body is trimmed, so its first line holds a character other than white space.
    source = std::string_view(what->body).substr(0, what->body.find('\n'));
  }
  // Collapsing white space keeps the subject on one line even if the title contains line breaks.
  const std::string summary = u::collapse_white_space(source);

  std::string message = scope.empty() ? fmt::format("{}: {}", type, summary)
                                      : fmt::format("{}({}): {}", type, scope, summary);
  // The body holds views into `sections`, which must stay alive until the message is put together.
  std::vector<std::string_view> body;
  if (what != nullptr && !what->body.empty()) body.push_back(what->body);
  if (why != nullptr && !why->body.empty()) body.push_back(why->body);
  if (!body.empty()) {
    message += "\n\n";
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (i > 0) message += "\n\n";
      message.append(body[i]);
    }
  }
  // The blank line sets the trailer apart as its own paragraph, also when there is no body and it
  // directly follows the subject.
  message += "\n\nIssue: ";
  message += issue.id;
  return message;
}

}  // namespace olvet::model::commit_message
