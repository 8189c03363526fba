/*
 * Builds, edits, links, searches and renders decision records held in memory; exporting an ADR is
 * the one step here that writes to disk. The seven text sections go through a single table of
 * member pointers, which creation, patching, budget checks, search and the Markdown output all
 * loop over. Creation, patching and supersession check their input before they change a record.
 * The second half picks the decisions that are accepted and not superseded, reduces them to id and
 * headline, and formats those as a card for the whole list or for one issue.
 */
#include "src/model/service_decisions.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"

#include "base/src/unicode.hpp"
#include "src/model/model_time.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::service_decisions {

namespace {

namespace unicode = base::unicode;
using model_types::Decision;

// One table drives the budgets, the normal forms, the patch and the search text.
struct Section {
  std::string_view key;
  std::string_view label;
  std::size_t limit;
  // The three member pointers name the same section in the stored record, the creation input and
  // the patch, so one loop can copy between them. A row that mixes sections would still compile,
  // since the types match.
  std::string Decision::*stored;
  std::string NewDecisionInput::*input;
  std::optional<std::string> DecisionPatch::*patch;
};

// Row order is visible outside: it sets the order of budget violations, of the sections in the ADR
// document and of the text that searches run over. The array size has to change along with the
// rows.
constexpr std::array<Section, 7> kSections = {{
    {"decision", "Decision", kDecisionSectionLimit, &Decision::decision, &NewDecisionInput::decision,
     &DecisionPatch::decision},
    {"problem", "Problem", kOtherSectionLimit, &Decision::problem, &NewDecisionInput::problem,
     &DecisionPatch::problem},
    {"scope", "Scope", kOtherSectionLimit, &Decision::scope, &NewDecisionInput::scope, &DecisionPatch::scope},
    {"rule", "Rule", kOtherSectionLimit, &Decision::rule, &NewDecisionInput::rule, &DecisionPatch::rule},
    {"consequences", "Consequences", kOtherSectionLimit, &Decision::consequences, &NewDecisionInput::consequences,
     &DecisionPatch::consequences},
    {"alternatives_rejected", "Alternatives Rejected", kOtherSectionLimit, &Decision::alternatives_rejected,
     &NewDecisionInput::alternatives_rejected, &DecisionPatch::alternatives_rejected},
    {"operational_impact", "Operational Impact", kOtherSectionLimit, &Decision::operational_impact,
     &NewDecisionInput::operational_impact, &DecisionPatch::operational_impact},
}};

constexpr std::string_view kEmptyTitle = "Decision title must not be empty";

base::Error not_found(std::string_view id) { return base::error(fmt::format("Decision {} not found", id)); }

// Folds all violations into one error, so the user sees each section that is too long at once and
// not one per attempt.
base::Status violations_status(const std::vector<cv::ValidationViolation>& violations) {
  if (violations.empty()) return base::ok();
  return base::error(cv::validation_violations_message(violations));
}

}  // namespace

std::optional<cv::ValidationViolation> field_budget_violation(std::string_view key, std::string_view label,
                                                              std::string_view text, std::size_t limit) {
  // Counts code points of the trimmed text, not bytes, so accented letters cost the same as plain
  // ones. With a limit of 200, a text of 200 passes and one of 205 is reported as over by 5; the
  // early return also keeps the unsigned subtraction below from wrapping.
  const std::size_t length = unicode::code_point_count(unicode::trim_view(text));
  if (length <= limit) return std::nullopt;
  return cv::ValidationViolation{
      std::string(key),
      fmt::format("ADR {} field is {} chars; limit is {} (over by {}). Keep ADRs compact (DEC-12 / ADR-009); move "
                  "longer prose to Supporting Note.",
                  label, length, limit, length - limit),
      length, limit, length - limit};
}

std::vector<cv::ValidationViolation> decision_budget_violations(const NewDecisionInput& input) {
  std::vector<cv::ValidationViolation> out;
  for (const Section& s : kSections) {
    if (auto v = field_budget_violation(s.key, s.label, input.*s.input, s.limit)) out.push_back(std::move(*v));
  }
  return out;
}

std::vector<cv::ValidationViolation> decision_patch_budget_violations(const DecisionPatch& patch) {
  std::vector<cv::ValidationViolation> out;
  for (const Section& s : kSections) {
    const auto& text = patch.*s.patch;
    // Sections the patch leaves out are not measured, so an edit is never refused for the length
    // of stored text it does not touch.
    if (!text) continue;
    if (auto v = field_budget_violation(s.key, s.label, *text, s.limit)) out.push_back(std::move(*v));
  }
  return out;
}

std::string normalize_required_section(std::string_view text) {
  std::string trimmed = unicode::trim(text);
  return trimmed.empty() ? std::string("None.") : trimmed;
}

// Title, budgets and labels are checked before an id is allocated, so refused input never gets
// that far. The new record is only returned; adding it to the list is up to the caller.
base::Result<Decision> build_decision(const workspace::Workspace& workspace, const NewDecisionInput& input) {
  std::string title = unicode::trim(input.title);
  if (title.empty()) return base::error(std::string(kEmptyTitle));
  if (auto budgets = violations_status(decision_budget_violations(input)); !budgets) return budgets.error();
  auto labels = project_store::types::filter_decision_labels(input.labels);
  if (!labels) return labels.error();

  Decision d;
  d.id = workspace.allocate_decision_id();
  d.title = std::move(title);
  // Blank sections become "None." here, after the budgets were measured on the raw input. The
  // supporting note is only trimmed and may stay empty.
  for (const Section& s : kSections) d.*s.stored = normalize_required_section(input.*s.input);
  d.supporting_note = unicode::trim(input.supporting_note);
  d.related_issues = input.related_issues;
  d.related_files = input.related_files;
  d.tags = std::move(labels->kept);
  d.recorded_at = model_time::current_recorded_at();
  d.status = input.status;
  return d;
}

// All checks that can fail, including the one for a blank title, come before the first assignment,
// so a failed patch leaves the decision as it was. Budgets and labels are checked before the
// lookup: an oversized patch for an unknown id reports the budget, not the missing decision.
base::Status patch_decision(std::vector<Decision>& decisions, std::string_view id, const DecisionPatch& patch) {
  if (auto budgets = violations_status(decision_patch_budget_violations(patch)); !budgets) return budgets;
  // Filtered ahead of time because the filter can fail; the result is stored only at the end, once
  // nothing else can go wrong.
  std::optional<std::vector<std::string>> tags;
  if (patch.labels) {
    auto labels = project_store::types::filter_decision_labels(*patch.labels);
    if (!labels) return labels.error();
    tags = std::move(labels->kept);
  }
  auto it = std::find_if(decisions.begin(), decisions.end(), [id](const Decision& d) { return d.id == id; });
  if (it == decisions.end()) return not_found(id);
  if (patch.title) {
    std::string title = unicode::trim(*patch.title);
    if (title.empty()) return base::error(std::string(kEmptyTitle));
    it->title = std::move(title);
  }
  for (const Section& s : kSections) {
    // A section given as blank text is reset to "None.", while an absent one keeps its value.
    if (const auto& text = patch.*s.patch) (*it).*s.stored = normalize_required_section(*text);
  }
  if (patch.supporting_note) it->supporting_note = unicode::trim(*patch.supporting_note);
  // Lists are replaced as a whole, not merged, so an empty list in the patch clears the stored
  // one.
  if (patch.related_issues) it->related_issues = *patch.related_issues;
  if (patch.related_files) it->related_files = *patch.related_files;
  if (tags) it->tags = std::move(*tags);
  return base::ok();
}

// Confirms that both ids exist before touching either record, so a link is never left with one
// end. The replacement gets its back reference but keeps its own status: it counts as governing
// only once it is Accepted itself.
base::Status supersede_decision(std::vector<Decision>& decisions, std::string_view old_id, std::string_view new_id) {
  for (std::string_view id : {old_id, new_id}) {
    if (std::none_of(decisions.begin(), decisions.end(), [id](const Decision& d) { return d.id == id; })) {
      return not_found(id);
    }
  }
  for (Decision& d : decisions) {
    if (d.id == old_id) {
      d.status = model_types::DecisionStatus::Superseded;
      d.superseded_by = std::string(new_id);
    } else if (d.id == new_id) {
      d.supersedes = std::string(old_id);
    }
  }
  return base::ok();
}

// Each side gets its own wording. For old DEC-1, new DEC-2 and reason "too slow", DEC-1 gains
// "Superseded by DEC-2: too slow" and DEC-2 gains "Supersedes DEC-1: too slow"; any other decision
// is left alone.
void apply_supersede_reason(Decision& decision, std::string_view old_id, std::string_view new_id,
                            std::string_view reason) {
  const std::string trimmed = unicode::trim(reason);
  std::string line;
  if (decision.id == old_id) {
    line = fmt::format("Superseded by {}: {}", new_id, trimmed);
  } else if (decision.id == new_id) {
    line = fmt::format("Supersedes {}: {}", old_id, trimmed);
  } else {
    return;
  }
  const std::string note = fmt::format("**Supersession:** {}", line);
  // This search is what makes a repeated call harmless. It looks for the complete line, so a new
  // reason for the same pair is added as a further paragraph.
  if (decision.supporting_note.find(note) != std::string::npos) return;
  const std::string current = unicode::trim(decision.supporting_note);
  // A placeholder note is replaced, not kept above the new line.
  decision.supporting_note = current.empty() || current == "None." ? note : fmt::format("{}\n\n{}", current, note);
}

// Both filters have to match, and an absent one lets everything through. The label must equal a
// tag exactly, including case, whereas the text may occur anywhere in the lower-cased record.
// Matches are copies in the original order.
std::vector<Decision> filter_decisions(const std::vector<Decision>& decisions, const std::optional<std::string>& label,
                                       const std::optional<std::string>& text) {
  std::vector<Decision> out;
  for (const Decision& d : decisions) {
    if (label && std::find(d.tags.begin(), d.tags.end(), *label) == d.tags.end()) continue;
    if (text) {
      // All fields are joined by spaces into one string, so a phrase can also match across the end
      // of one field and the start of the next.
      std::string hay = d.id + " " + d.title;
      for (const Section& s : kSections) hay += " " + d.*s.stored;
      hay += " " + d.supporting_note;
      std::string tags;
      for (const std::string& t : d.tags) tags += (tags.empty() ? "" : " ") + t;
      const std::string haystack = unicode::to_lower(hay) + " " + unicode::to_lower(tags);
      if (haystack.find(*text) == std::string::npos) continue;
    }
    out.push_back(d);
  }
  return out;
}

// ----- ADR documents and governing decisions -----------------------------------------

namespace {

std::string joined_or_none(const std::vector<std::string>& items) {
  return items.empty() ? std::string("None.") : fmt::format("{}", fmt::join(items, ", "));
}

// Both conditions are needed: a recorded successor rules a decision out even if its status still
// reads Accepted.
bool is_live(const Decision& d) { return d.status == model_types::DecisionStatus::Accepted && !d.superseded_by; }

}  // namespace

void to_json(nlohmann::ordered_json& out, const GoverningDecisionRef& ref) {
  out = nlohmann::ordered_json::object();
  out["decision_id"] = ref.decision_id;
  out["headline"] = ref.headline;
}

void push_markdown_section(std::string& out, std::string_view label, std::string_view text) {
  // Normalises again at output, so a stored section that is blank still shows its heading with
  // "None." below it.
  out += fmt::format("\n### {}\n\n{}\n", label, normalize_required_section(text));
}

// The seven sections always appear, in table order, while the supporting note is dropped when
// blank. Supersession shows up twice: in the header only when set, and under Links with "None." as
// the fallback.
std::string adr_markdown(const Decision& d) {
  std::string out = fmt::format("## {}: {}\n\n**Status:** {}\n**Date:** {}\n", d.id, d.title,
                                model_types::decision_status_label(d.status), d.recorded_at.substr(0, 10));
  if (d.supersedes) out += fmt::format("**Supersedes:** {}\n", *d.supersedes);
  if (d.superseded_by) out += fmt::format("**Superseded by:** {}\n", *d.superseded_by);
  for (const Section& s : kSections) push_markdown_section(out, s.label, d.*s.stored);
  out += "\n### Links\n\n";
  out += fmt::format("- Related issues: {}\n", joined_or_none(d.related_issues));
  out += fmt::format("- Related files: {}\n", joined_or_none(d.related_files));
  out += fmt::format("- Tags: {}\n", joined_or_none(d.tags));
  out += fmt::format("- Supersedes: {}\n", d.supersedes.value_or("None."));
  out += fmt::format("- Superseded by: {}\n", d.superseded_by.value_or("None."));
  if (!unicode::is_blank(d.supporting_note)) out += fmt::format("\n### Supporting Note\n\n{}\n", d.supporting_note);
  return out;
}

// Splits on Unicode white space, keeps six words, then strips them: "Store all dates as UTC in the
// log" gives "store-all-dates-as-utc-in". Stripping happens after the split, so a word of pure
// punctuation still counts and leaves its hyphen: "a & b" gives "a--b".
std::string adr_slug(std::string_view title) {
  const std::string lowered = unicode::ascii_lower(title);
  // These views point into the lowered string, which must stay unchanged until the slug is built.
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < lowered.size() && words.size() < 6) {
    std::size_t start = pos;
    std::size_t next = pos;
    const char32_t c = unicode::decode_utf8(lowered, next);
    if (unicode::is_white_space(c)) {
      pos = next;
      continue;
    }
    std::size_t end = start;
    // Decoding advances a copy of the position, so the end stops just before the white space and
    // never inside a multi-byte character.
    while (end < lowered.size()) {
      std::size_t after = end;
      if (unicode::is_white_space(unicode::decode_utf8(lowered, after))) break;
      end = after;
    }
    words.push_back(std::string_view(lowered).substr(start, end - start));
    pos = end;
  }
  std::string slug;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) slug += '-';
    for (char ch : words[i]) {
      // Works byte by byte: every byte of a non-ASCII character falls outside these ranges, so
      // such letters vanish from the slug without leaving a partial character.
      const bool keep = ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
      if (keep) slug += ch;
    }
  }
  return slug;
}

base::Status export_decision_adr(const Decision& decision, const std::filesystem::path& adr_dir) {
  // The id comes from a shared record: a separator would place the file outside the folder.
  if (decision.id.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return base::error(fmt::format(
        "Decision id {} holds a path separator or a NUL byte; rename the decision before exporting its ADR",
        unicode::quoted(decision.id)));
  }
  std::error_code ec;
  // A folder that already exists is not an error, so repeated exports pass through here.
  std::filesystem::create_directories(adr_dir, ec);
  if (ec) return base::error(fmt::format("Failed to create ADR directory: {}", ec.message()));
  // The title is part of the name, so exporting after a change of title can create a second file;
  // the earlier one is not removed here. A title without usable characters still gives a valid
  // name, such as "DEC-3-.md".
  const std::string name = fmt::format("{}-{}.md", decision.id, adr_slug(decision.title));
  // A temporary file renamed over the name: a symbolic link committed there is replaced,
  // never written through to its target.
  auto written = base::atomic_file::replace_file_atomic(adr_dir / name, adr_markdown(decision), {});
  if (!written) return base::reworded(written.error(), fmt::format("Failed to write {}: {}", name, written.message()));
  return base::ok();
}

std::vector<Decision> accepted_live_decisions(const std::vector<Decision>& decisions) {
  std::vector<Decision> out;
  std::copy_if(decisions.begin(), decisions.end(), std::back_inserter(out), is_live);
  return out;
}

// Takes the list as it comes and does not test whether a decision is in force; the callers below
// pass live ones. White space is collapsed so that a decision text of several lines fits on one
// card line, with the title standing in when that text is blank.
std::vector<GoverningDecisionRef> governing_decision_refs(const std::vector<Decision>& decisions) {
  std::vector<GoverningDecisionRef> out;
  for (const Decision& d : decisions) {
    std::string headline = unicode::collapse_white_space(d.decision);
    if (headline.empty()) headline = unicode::trim(d.title);
    out.push_back(GoverningDecisionRef{d.id, std::move(headline)});
  }
  return out;
}

// A live decision concerns the issue when the issue refers to its id or shares a label with its
// tags, ignoring ASCII case. A reference to a superseded decision has no effect, because the live
// filter runs first.
std::vector<GoverningDecisionRef> governing_decisions_for_issue(const std::vector<Decision>& decisions,
                                                                const model_types::Issue& issue) {
  const std::vector<Decision> live = accepted_live_decisions(decisions);
  auto any_equal = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::any_of(a.begin(), a.end(), [&b](const std::string& x) {
      return std::any_of(b.begin(), b.end(), [&x](const std::string& y) { return unicode::ascii_iequals(x, y); });
    });
  };
  std::vector<Decision> concerning;
  for (const Decision& d : live) {
    if (any_equal(issue.decision_refs, {d.id}) || any_equal(d.tags, issue.labels)) concerning.push_back(d);
  }
  // With no match the answer widens to all live decisions, so an empty result means that none is
  // in force, not that none fits the issue.
  return governing_decision_refs(concerning.empty() ? live : concerning);
}

std::optional<std::string> governing_decisions_card_from_refs(const std::vector<GoverningDecisionRef>& refs) {
  // No refs means no card at all, so callers never show a heading with nothing under it.
  if (refs.empty()) return std::nullopt;
  std::string card(kGoverningCardHeading);
  for (std::size_t i = 0; i < refs.size(); ++i) {
    // The heading already ends in a newline, so breaks go only between entries and the card has
    // none at its end.
    if (i > 0) card += '\n';
    card += fmt::format("  [{}] {}", refs[i].decision_id, refs[i].headline);
  }
  return card;
}

std::optional<std::string> governing_decisions_card(const std::vector<Decision>& decisions) {
  return governing_decisions_card_from_refs(governing_decision_refs(accepted_live_decisions(decisions)));
}

std::optional<std::string> governing_decisions_card_for_issue(const std::vector<Decision>& decisions,
                                                              const model_types::Issue& issue) {
  return governing_decisions_card_from_refs(governing_decisions_for_issue(decisions, issue));
}

}  // namespace olvet::model::service_decisions
