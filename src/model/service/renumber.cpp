/*
 * Carries a set of id changes through a project's lists in one pass. apply sorts the changes into
 * a map per kind, used for fields whose kind is known, and one map of all kinds, used for free
 * text. The follow overloads look up a whole field, while with_ids_replaced scans text for id
 * tokens. An id that its map does not hold stays as it is.
 */
#include "src/model/service/renumber.hpp"

#include <algorithm>

namespace olvet::model::service::renumber {

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Plain ASCII ranges, independent of the locale. The bytes of a multi-byte UTF-8 character are not
// word characters, so an id may directly follow or precede one.
bool is_word(char c) { return is_upper(c) || is_digit(c) || (c >= 'a' && c <= 'z') || c == '_' || c == '-'; }

void follow(std::string& id, const IdMap& ids) {
  if (const auto to = ids.find(id); to != ids.end()) id = to->second;
}
void follow(std::optional<std::string>& id, const IdMap& ids) {
  if (id) follow(*id, ids);
}
void follow(std::vector<std::string>& list, const IdMap& ids) {
  for (auto& id : list) follow(id, ids);
}

void follow_texts(model_types::Issue& issue, const IdMap& ids) {
  for (std::string* text : {&issue.title, &issue.description, &issue.resolution, &issue.retire_reason}) {
    *text = with_ids_replaced(*text, ids);
  }
  for (auto& comment : issue.comments) comment.text = with_ids_replaced(comment.text, ids);
}

void follow_texts(model_types::Decision& d, const IdMap& ids) {
  for (std::string* text : {&d.title, &d.decision, &d.problem, &d.scope, &d.rule, &d.consequences,
                            &d.alternatives_rejected, &d.operational_impact, &d.supporting_note}) {
    *text = with_ids_replaced(*text, ids);
  }
}

// Entries of other projects are passed over: the same id there names a different issue.
void follow_plan(plan::Plan& plan, const IdMap& issues) {
  for (auto& entry : plan.entries) {
    if (entry.project_key == plan::kLocalKey) follow(entry.issue_id, issues);
  }
}

}  // namespace

void apply(Lists lists, const std::vector<IdChange>& changes, const TextRecords& texts) {
  // Separate maps keep a change of one kind out of the fields of another. If two changes share a
  // source, the later one wins.
  IdMap issues, decisions, milestones, every;
  for (const IdChange& c : changes) {
    (c.kind == IdKind::Issue ? issues : c.kind == IdKind::Decision ? decisions : milestones)[c.from] = c.to;
    every[c.from] = c.to;
  }
  for (auto& issue : lists.issues) {
    follow(issue.id, issues);
    follow(issue.links, issues);
    follow(issue.depends_on, issues);
    follow(issue.decomposed_from, issues);
    follow(issue.decomposed_into, issues);
    follow(issue.superseded_by, issues);
    follow(issue.decision_refs, decisions);
    follow(issue.milestone, milestones);
    // Tested after the issue's own id has changed, because texts names records by their new ids.
    if (texts.contains({IdKind::Issue, issue.id})) follow_texts(issue, every);
  }
  for (auto& d : lists.decisions) {
    follow(d.id, decisions);
    follow(d.supersedes, decisions);
    follow(d.superseded_by, decisions);
    follow(d.related_issues, issues);
    if (texts.contains({IdKind::Decision, d.id})) follow_texts(d, every);
  }
  for (auto& m : lists.milestones) {
    follow(m.milestone_id, milestones);
    if (texts.contains({IdKind::Milestone, m.milestone_id})) m.title = with_ids_replaced(m.title, every);
  }
  for (auto& epic : lists.epics) follow(epic.milestone_id, milestones);
  for (auto& entry : lists.version_history) {
    // Any subject kind other than milestone or decision is treated as an issue.
    const IdMap& of_kind = entry.subject_kind == "milestone" ? milestones : entry.subject_kind == "decision" ? decisions : issues;
    follow(entry.subject_id, of_kind);
  }
  follow_plan(lists.plans.default_plan, issues);
  for (auto& named : lists.plans.named_plans) {
    follow_plan(named.plan, issues);
    follow(named.milestone, milestones);
  }
  follow(lists.focus, issues);
}

std::string with_ids_replaced(std::string_view text, const IdMap& ids) {
  if (ids.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // An id starts a token: one to four capitals, a hyphen, digits, and then no word character.
    if (is_upper(text[i]) && (i == 0 || !is_word(text[i - 1]))) {
      std::size_t j = i;
      while (j < text.size() && j - i < 4 && is_upper(text[j])) ++j;
      // At most four capitals are taken, so in ABCDE-1 the fifth letter stands where the hyphen
      // should be and the A is copied alone. The B after it follows a word character and cannot
      // start a token.
      if (j < text.size() && text[j] == '-' && j + 1 < text.size() && is_digit(text[j + 1])) {
        std::size_t k = j + 1;
        while (k < text.size() && is_digit(text[k])) ++k;
        // The whole run of digits is taken before the lookup, so with ISS-1 to ISS-42, "ISS-1,
        // ISS-12" becomes "ISS-42, ISS-12". ISS-1b and ISS-1-2 are not looked up at all.
        const auto to = k == text.size() || !is_word(text[k]) ? ids.find(text.substr(i, k - i)) : ids.end();
        if (to != ids.end()) {
          out += to->second;
          i = k;
          continue;
        }
        out.append(text.substr(i, k - i));
        i = k;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace olvet::model::service::renumber
