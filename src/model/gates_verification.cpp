// Verification requirements, results, waivers and candidates as gate facts on an issue.
#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"
#include "src/model/gates.hpp"
#include "src/model/workspace.hpp"

namespace base::json::codec {

namespace g = olvet::model::gates;

// Only the word itself: the generic enumeration reader would also take {"word": null}.
template <>
struct Codec<g::VerificationClass> {
  // Each failing step returns false at once and leaves out untouched; it is assigned only after
  // the word has matched the enumeration.
  static bool read(g::VerificationClass& out, Value& v) {
    reader::Type type{};
    if (!reader::type(v, type)) return false;
    if (type != reader::Type::String) return fail_type(v, expected());
    // Taken before the string is read, so an unknown word is reported at this position.
    const std::size_t at = reader::offset(v);
    std::string_view text;
    if (!reader::get_string(v, text)) return false;
    const auto parsed = enum_words::from_word<g::VerificationClass>(text);
    if (!parsed) return fail_variant(*v.session, text, enum_words::EnumWords<g::VerificationClass>::words, at);
    out = *parsed;
    return true;
  }
  static void write(const g::VerificationClass& in, Writer& w) { w.string(enum_words::word(in)); }
  static std::string_view expected() { return "variant identifier"; }
};

using namespace shorthand;

template <>
struct RecordSpec<g::VerificationRequirement> {
  static const StructDesc& desc() {
    using R = g::VerificationRequirement;
    // Built once on the first call and never freed, so the descriptor stays usable even while
    // other static objects are being destroyed at exit. The specs below follow the same pattern.
    static const StructDesc& d = *new StructDesc(
        "VerificationRequirement", {field<&R::name>("name", E, E, N), field<&R::class_>("class", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<g::VerificationCandidate> {
  static const StructDesc& desc() {
    using R = g::VerificationCandidate;
    static const StructDesc& d = *new StructDesc(
        "VerificationCandidate", {field<&R::commit>("commit", E, E, N), field<&R::tree>("tree", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<g::VerificationResult> {
  static const StructDesc& desc() {
    using R = g::VerificationResult;
    static const StructDesc& d = *new StructDesc(
        "VerificationResult", {field<&R::name>("name", E, E, N), field<&R::passed>("passed", E, E, N),
                               field<&R::candidate>("candidate", E, E, N), field<&R::evidence>("evidence", E, E, N)});
    return d;
  }
};

template <>
struct RecordSpec<g::VerificationWaiver> {
  static const StructDesc& desc() {
    using R = g::VerificationWaiver;
    static const StructDesc& d = *new StructDesc(
        "VerificationWaiver",
        {field<&R::name>("name", E, E, N), field<&R::candidate>("candidate", E, E, N),
         field<&R::failed_evidence>("failed_evidence", E, E, N), field<&R::explanation>("explanation", E, E, N),
         field<&R::approved_by>("approved_by", E, E, N)});
    return d;
  }
};

}  // namespace base::json::codec

namespace olvet::model::gates {

using model_types::Issue;

namespace {

namespace codec = base::json::codec;

// Absent and undecodable facts both give nullopt, so callers cannot tell them apart. For a
// candidate this means an unreadable record is handled as if none had been frozen.
template <class T>
std::optional<T> read_fact(const Issue& issue, std::string_view key) {
  const auto text = issue_fact(issue, key);
  if (!text) return std::nullopt;
  auto value = codec::from_json<T>(*text);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

// An absent or unreadable list fact reads as an empty list.
template <class T>
std::vector<T> read_list(const Issue& issue, std::string_view key) {
  auto list = read_fact<std::vector<T>>(issue, key);
  return list ? std::move(*list) : std::vector<T>();
}

// Writes the value as compact JSON text, the form read_fact decodes; both sides go through the
// same codec specs above, so a field change there affects stored facts as well.
template <class T>
void set_issue_json(Issue& issue, std::string_view key, const T& value) {
  set_issue_fact(issue, key, codec::to_compact_json(value));
}

bool blank(std::string_view text) { return base::unicode::is_blank(text); }

}  // namespace

// ----- gate facts ----------------------------------------------------------------------

std::optional<std::string_view> issue_fact(const Issue& issue, std::string_view key) {
  // Linear scan where the first entry with the key wins. The returned view points into the issue's
  // own extra_fields, so it must not be used after that list or the value changes.
  for (const auto& [name, value] : issue.extra_fields) {
    if (name == key) return std::string_view(value);
  }
  return std::nullopt;
}

// Overwrites the first matching entry in place, which keeps its position in the list; a new key
// goes to the end.
void set_issue_fact(Issue& issue, std::string_view key, std::string value) {
  for (auto& [name, old] : issue.extra_fields) {
    if (name == key) {
      old = std::move(value);
      return;
    }
  }
  issue.extra_fields.emplace_back(std::string(key), std::move(value));
}

void clear_issue_fact(Issue& issue, std::string_view key) {
  // Removes every entry with this key, not just the first, so a duplicate cannot surface in
  // issue_fact after the clear.
  std::erase_if(issue.extra_fields, [key](const auto& entry) { return entry.first == key; });
}

// ----- records -------------------------------------------------------------------------

base::Result<VerificationClass> parse_verification_class(std::string_view text) {
  // Surrounding blanks are accepted here, so " required " parses as required; the JSON reader
  // above does no such trimming.
  const std::string_view trimmed = base::unicode::trim_view(text);
  if (const auto parsed = base::enum_words::from_word<VerificationClass>(trimmed)) return *parsed;
  return base::error(fmt::format("verification class must be invariant, required, or advisory; got '{}'", trimmed));
}

std::string verification_json(const VerificationRequirement& r) { return codec::to_compact_json(r); }
std::string verification_json(const VerificationCandidate& c) { return codec::to_compact_json(c); }
std::string verification_json(const VerificationResult& r) { return codec::to_compact_json(r); }
std::string verification_json(const VerificationWaiver& w) { return codec::to_compact_json(w); }
std::string verification_json(const std::vector<VerificationRequirement>& list) {
  return codec::to_compact_json(list);
}
std::string verification_json(const std::vector<VerificationResult>& list) { return codec::to_compact_json(list); }
std::string verification_json(const std::vector<VerificationWaiver>& list) { return codec::to_compact_json(list); }

std::vector<VerificationRequirement> verification_requirements(const Issue& issue) {
  return read_list<VerificationRequirement>(issue, kVerificationRequirementsFact);
}
std::vector<VerificationResult> verification_results(const Issue& issue) {
  return read_list<VerificationResult>(issue, kVerificationResultsFact);
}
std::vector<VerificationWaiver> verification_waivers(const Issue& issue) {
  return read_list<VerificationWaiver>(issue, kVerificationWaiversFact);
}
std::optional<VerificationCandidate> verification_candidate(const Issue& issue) {
  return read_fact<VerificationCandidate>(issue, kVerificationCandidateFact);
}

// ----- operations ----------------------------------------------------------------------

base::Status configure_verification_requirements(workspace::Workspace& workspace, std::string_view issue_id,
                                                 const std::vector<VerificationRequirement>& requirements) {
  // All checks run before the issue is touched, so a rejected list leaves the stored facts as they
  // were.
  for (const auto& r : requirements) {
    if (blank(r.name)) return base::error("verification requirement names must be non-empty");
  }
  // The set holds views into the caller's requirements, which outlive it; insert reports false for
  // a name already seen.
  std::set<std::string_view> names;
  for (const auto& r : requirements) {
    if (!names.insert(r.name).second) return base::error("verification requirement names must be unique");
  }
  Issue* issue = find_issue(workspace.issues, issue_id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", issue_id));
  set_issue_json(*issue, kVerificationRequirementsFact, requirements);
  // Results and waivers were given against the former list, so they go even when the new list is
  // identical. The candidate stays, because it does not depend on the requirements.
  clear_issue_fact(*issue, kVerificationResultsFact);
  clear_issue_fact(*issue, kVerificationWaiversFact);
  return base::ok();
}

// Accepts a result only for the frozen candidate and a configured name, and keeps one result per
// name. The checks run from general to specific, so the caller hears of a missing candidate before
// a mismatch, and of a mismatch before an unknown name.
base::Status record_verification_result(workspace::Workspace& workspace, std::string_view issue_id,
                                        const VerificationResult& result) {
  if (blank(result.name) || blank(result.evidence)) {
    return base::error("verification result needs a non-empty name and evidence");
  }
  Issue* issue = find_issue(workspace.issues, issue_id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", issue_id));
  const auto candidate = verification_candidate(*issue);
  if (!candidate) return base::error(fmt::format("{} has no frozen verification candidate", issue_id));
  // Commit and tree are part of the comparison, so a result obtained on an earlier candidate
  // cannot count for the current one.
  if (result.candidate != *candidate) {
    return base::error(fmt::format(
        "verification result does not match the current candidate commit/tree: it names commit={} tree={}, but the "
        "candidate of {} is commit={} tree={}; record the result against that candidate",
        result.candidate.commit, result.candidate.tree, issue_id, candidate->commit, candidate->tree));
  }
  const auto requirements = verification_requirements(*issue);
  const bool configured = std::any_of(requirements.begin(), requirements.end(),
                                      [&](const VerificationRequirement& r) { return r.name == result.name; });
  if (!configured) {
    std::string hint;
    // An empty list gets its own hint, since there would be no accepted names to show.
    if (requirements.empty()) {
      hint = "no verification requirements are configured; call olvet_verification with op='configure' before "
             "recording a result";
    } else {
      std::vector<std::string_view> accepted;
      for (const auto& r : requirements) accepted.push_back(r.name);
      // Sorted so the message does not depend on the order in which the requirements were
      // configured.
      std::sort(accepted.begin(), accepted.end());
      hint = fmt::format("accepted requirement names: {}", fmt::join(accepted, ", "));
    }
    return base::error(fmt::format("'{}' is not a configured verification requirement; {}", result.name, hint));
  }
  auto results = verification_results(*issue);
  // A repeated record replaces the earlier one: a failure followed by a pass under the same name
  // leaves only the pass. The new entry goes to the end of the list.
  std::erase_if(results, [&](const VerificationResult& r) { return r.name == result.name; });
  VerificationResult stored = result;
  // Evidence is stored trimmed, and waivers are compared with this stored text. Evidence given as
  // "  exit 1 " is kept as "exit 1", so a waiver has to quote "exit 1".
  stored.evidence = base::unicode::trim(result.evidence);
  results.push_back(std::move(stored));
  set_issue_json(*issue, kVerificationResultsFact, results);
  return base::ok();
}

// A waiver covers one recorded failure, not a check in general: it has to name the current
// candidate, a requirement of class Required, and the exact evidence of the failed result. The
// order of work is therefore set_verification_candidate, record_verification_result, then this
// call.
base::Status approve_verification_waiver(workspace::Workspace& workspace, std::string_view issue_id,
                                         const VerificationWaiver& waiver) {
  if (blank(waiver.name) || blank(waiver.failed_evidence) || blank(waiver.explanation) || blank(waiver.approved_by)) {
    return base::error("waiver needs a name, failed evidence, explanation, and human approver");
  }
  Issue* issue = find_issue(workspace.issues, issue_id);
  if (issue == nullptr) return base::error(fmt::format("issue '{}' not found", issue_id));
  const auto candidate = verification_candidate(*issue);
  if (!candidate) return base::error(fmt::format("{} has no frozen verification candidate", issue_id));
  if (waiver.candidate != *candidate) {
    return base::error(fmt::format(
        "waiver does not match the current candidate commit/tree: it names commit={} tree={}, but the candidate of {} "
        "is commit={} tree={}",
        waiver.candidate.commit, waiver.candidate.tree, issue_id, candidate->commit, candidate->tree));
  }
  const auto requirements = verification_requirements(*issue);
  // Invariants fail this test, so their failures cannot be waived; advisory checks fail it too and
  // need no waiver, as they never produce a text in verification_evaluation.
  const bool required = std::any_of(requirements.begin(), requirements.end(), [&](const VerificationRequirement& r) {
    return r.name == waiver.name && r.class_ == VerificationClass::Required;
  });
  if (!required) return base::error("only a named required check can receive a waiver");
  const auto results = verification_results(*issue);
  // Evidence is compared without trimming the waiver's text. A passed result, or none at all, also
  // fails here, so a waiver cannot be approved ahead of the failure.
  const bool bound = std::any_of(results.begin(), results.end(), [&](const VerificationResult& r) {
    return r.name == waiver.name && !r.passed && r.candidate == *candidate && r.evidence == waiver.failed_evidence;
  });
  if (!bound) return base::error("waiver must bind the exact recorded failed required-check evidence");
  auto waivers = verification_waivers(*issue);
  // One waiver per name: a newer approval replaces the older one.
  std::erase_if(waivers, [&](const VerificationWaiver& w) { return w.name == waiver.name; });
  waivers.push_back(waiver);
  set_issue_json(*issue, kVerificationWaiversFact, waivers);
  return base::ok();
}

// ----- candidates ----------------------------------------------------------------------

void set_verification_candidate(Issue& issue, const VerificationCandidate& candidate) {
  // Setting the same commit and tree again changes nothing, so recorded results survive a repeated
  // call. An issue without a readable candidate never compares equal and goes on to the write.
  if (verification_candidate(issue) == candidate) return;
  set_issue_json(issue, kVerificationCandidateFact, candidate);
  // Results and waivers belong to the replaced candidate, so they are dropped together with it;
  // the requirements are kept and have to be met anew.
  clear_issue_fact(issue, kVerificationResultsFact);
  clear_issue_fact(issue, kVerificationWaiversFact);
}

// Returns one text for each requirement that stands in the way, in the order they were configured;
// an empty list means none does. It reads the stored facts and changes nothing, and it judges the
// candidate passed in, which need not be the one stored on the issue.
std::vector<std::string> verification_evaluation(const Issue& issue, const VerificationCandidate& candidate) {
  const auto requirements = verification_requirements(issue);
  if (requirements.empty()) return {};
  const auto results = verification_results(issue);
  const auto waivers = verification_waivers(issue);
  std::vector<std::string> texts;
  // Where the missing result comes from: the candidate's ids and the command that records it.
  const auto missing = [&](std::string_view what, const std::string& name) {
    return fmt::format(
        "{} '{}' has no result for this candidate (commit={} tree={}); record it with `olvet verification record {} "
        "--name {} --commit {} --tree {} --evidence \"<what ran>\"` (add --passed when it passed)",
        what, name, candidate.commit, candidate.tree, issue.id, name, candidate.commit, candidate.tree);
  };
  for (const auto& requirement : requirements) {
    // Name and candidate both have to match, so a result for another commit or tree counts as
    // missing, not as failed.
    const auto result = std::find_if(results.begin(), results.end(), [&](const VerificationResult& r) {
      return r.name == requirement.name && r.candidate == candidate;
    });
    const bool found = result != results.end();
    switch (requirement.class_) {
      case VerificationClass::Invariant:
        if (!found) {
          texts.push_back(missing("integrity invariant", requirement.name));
        } else if (!result->passed) {
          // No waiver is looked up for an invariant; only a passing result for this candidate
          // removes the text.
          texts.push_back(fmt::format("integrity invariant '{}' failed for this candidate", requirement.name));
        }
        break;
      case VerificationClass::Required:
        if (!found) {
          texts.push_back(missing("required check", requirement.name));
        } else if (!result->passed) {
          const bool waived = std::any_of(waivers.begin(), waivers.end(), [&](const VerificationWaiver& w) {
            // The waiver is tied to the evidence of the current result. If "exit 1" was waived and
            // the check is then recorded as failed with "exit 2", the old waiver no longer matches
            // and the text comes back.
            return w.name == requirement.name && w.candidate == candidate && w.failed_evidence == result->evidence;
          });
          if (!waived) {
            texts.push_back(
                fmt::format("required check '{}' failed without an exact human-approved waiver", requirement.name));
          }
        }
        break;
      // Advisory results never add a text, whether missing, failed or passed.
      case VerificationClass::Advisory: break;
    }
  }
  return texts;
}

}  // namespace olvet::model::gates
