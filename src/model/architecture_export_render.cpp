// The overlay's files in memory: one governance page per named subsystem, README.md,
// APPENDIX.md and governance.json, all from fixed texts.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"

namespace ae = olvet::model::architecture_export;

// governance.json: every key always written, in the records' order.
namespace base::json::codec {

namespace {
using namespace shorthand;
}  // namespace

// Turns the architecture and its governance records into named texts, without writing them to
// disk. The first part describes each record to the JSON codec, and these specialisations must
// stand before the call that serialises the enrichment. The rest formats Markdown:
// render_from_parts builds the enrichment, derives one header from it and the context, and passes
// both to the page and section helpers. Pages and JSON therefore come from the same normalised
// records and cannot disagree. The helpers keep no state and return strings.
#define OLVET_GOVERNANCE_RECORD(Type, ...)                                \
  template <>                                                             \
  struct RecordSpec<ae::Type> {                                           \
    static const StructDesc& desc() {                                     \
      using R = ae::Type;                                                 \
      static const StructDesc d(#Type, {__VA_ARGS__});                    \
      return d;                                                           \
    }                                                                     \
  }

// R is the alias that the record macro sets up inside desc(), so this works only as an argument of
// that macro. The JSON key is the member's C++ name, so renaming a member changes governance.json.
#define OLVET_KEY(name) field<&R::name>(#name, E, E, N)

// Each record is described after the records it holds, so that a nested type's RecordSpec is
// already declared where its holder names it. Keep that order when adding one.
OLVET_GOVERNANCE_RECORD(GovernanceCommit, OLVET_KEY(short_hash), OLVET_KEY(subject), OLVET_KEY(issue_ids));
OLVET_GOVERNANCE_RECORD(GovernanceMilestoneRef, OLVET_KEY(id), OLVET_KEY(title), OLVET_KEY(target_version));
OLVET_GOVERNANCE_RECORD(GovernancePlanRef, OLVET_KEY(name), OLVET_KEY(milestone));
OLVET_GOVERNANCE_RECORD(GovernanceOwner, OLVET_KEY(id), OLVET_KEY(name));
OLVET_GOVERNANCE_RECORD(GovernanceIssue, OLVET_KEY(id), OLVET_KEY(title), OLVET_KEY(status), OLVET_KEY(recorded_at),
                        OLVET_KEY(closed_at), OLVET_KEY(plan), OLVET_KEY(owner), OLVET_KEY(blockers));
OLVET_GOVERNANCE_RECORD(GovernanceDecisionRelevance, OLVET_KEY(kind), OLVET_KEY(references));
OLVET_GOVERNANCE_RECORD(GovernanceDecision, OLVET_KEY(id), OLVET_KEY(title), OLVET_KEY(decision), OLVET_KEY(rule),
                        OLVET_KEY(relevance));
OLVET_GOVERNANCE_RECORD(GovernanceActive, OLVET_KEY(issues), OLVET_KEY(governing_decisions));
OLVET_GOVERNANCE_RECORD(GovernanceRecent, OLVET_KEY(completed_issues), OLVET_KEY(commits));
OLVET_GOVERNANCE_RECORD(GovernanceHistoryReferences, OLVET_KEY(issues), OLVET_KEY(decisions), OLVET_KEY(commits));
OLVET_GOVERNANCE_RECORD(GovernanceSubsystem, OLVET_KEY(subsystem), OLVET_KEY(provenance), OLVET_KEY(active),
                        OLVET_KEY(recent), OLVET_KEY(history));
OLVET_GOVERNANCE_RECORD(ProjectionFreshness, OLVET_KEY(owner), OLVET_KEY(status), OLVET_KEY(provenance),
                        OLVET_KEY(checked_files), OLVET_KEY(stale_files), OLVET_KEY(regenerate_with));
OLVET_GOVERNANCE_RECORD(DocumentationFreshness, OLVET_KEY(owner), OLVET_KEY(status), OLVET_KEY(provenance),
                        OLVET_KEY(fresh), OLVET_KEY(verified), OLVET_KEY(stale), OLVET_KEY(unavailable),
                        OLVET_KEY(unsupported));
OLVET_GOVERNANCE_RECORD(EnrichmentFreshness, OLVET_KEY(owner), OLVET_KEY(store_revision), OLVET_KEY(regenerate_with),
                        OLVET_KEY(note));
OLVET_GOVERNANCE_RECORD(GovernanceFreshness, OLVET_KEY(projection), OLVET_KEY(authored_documentation),
                        OLVET_KEY(enrichment));
// The outermost record, the one governance_json passes to the codec; the other records are reached
// through it.
OLVET_GOVERNANCE_RECORD(GovernanceEnrichment, OLVET_KEY(schema), OLVET_KEY(provenance), OLVET_KEY(source_commit),
                        OLVET_KEY(store_revision), OLVET_KEY(freshness), OLVET_KEY(subsystems));

#undef OLVET_KEY
#undef OLVET_GOVERNANCE_RECORD

}  // namespace base::json::codec

namespace olvet::model::architecture_export {

namespace {

// The headings end with one line feed, so the leading one here makes the blank line that Markdown
// wants before a paragraph. kBreak does the same before a list.
constexpr std::string_view kNone = "\n_None recorded._\n";
constexpr std::string_view kBreak = "\n";

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  return fmt::format("{}", fmt::join(texts, separator));
}

// Gives one list item with its facts in a fixed order. Status S, plan P, owner O and blockers B
// and C give "S; plan P; owner O; blocked by B, C" after the title. Milestone and owner appear by
// id only; their names are in governance.json.
std::string issue_line(const GovernanceIssue& issue) {
  // These two facts are always written, so the text after the dash is never empty; the others
  // appear only when recorded.
  std::vector<std::string> facts = {issue.status, "plan " + issue.plan.name};
  if (issue.plan.milestone) facts.push_back("milestone " + issue.plan.milestone->id);
  if (issue.owner) facts.push_back("owner " + issue.owner->id);
  if (!issue.blockers.empty()) facts.push_back("blocked by " + joined(issue.blockers, ", "));
  return fmt::format("- **{}** {} \u2014 {}\n", issue.id, issue.title, joined(facts, "; "));
}

// Every section heading is written even when its list is empty, so all pages have the same shape
// and a reader can tell "none" from "left out".
std::string governance_page(const GovernanceSubsystem& g, std::string_view header, std::string_view canonical_link) {
  std::string out(workspace::kGeneratedExportHeader);
  out += '\n';
  out += header;
  out += fmt::format("\n\n# Governance \u2014 {} [olvet]\n\n[Canonical Morvex architecture]({})\n", g.subsystem,
                     canonical_link);
  out += "\n## Active issues recorded against these files [olvet]\n";
  out += g.active.issues.empty() ? kNone : kBreak;
  for (const auto& issue : g.active.issues) out += issue_line(issue);
  // The number in this heading is fixed text. The limit itself is kRecentCompletedIssues, applied
  // in governance_subsystem, so the two have to be changed together.
  out += "\n## Recent completed issues (up to five) [olvet]\n";
  out += g.recent.completed_issues.empty() ? kNone : kBreak;
  for (const auto& issue : g.recent.completed_issues) out += fmt::format("- **{}** {}\n", issue.id, issue.title);
  out += "\n## Governing decisions [olvet]\n";
  out += g.active.governing_decisions.empty() ? kNone : kBreak;
  for (const auto& decision : g.active.governing_decisions) {
    std::vector<std::string> relevance;
    // Keeps the order in which decisions_governing recorded the reasons: active issue, declared
    // file, declared issue.
    for (const auto& entry : decision.relevance) relevance.push_back(render_decision_relevance(entry));
    out += fmt::format("- **{}** {} \u2014 relevance: {}\n", decision.id, decision.title, joined(relevance, "; "));
  }
  out += "\n## Recent commits touching this subsystem [olvet]\n";
  // The empty text differs from the other sections because recent_issue_commits reads at most 200
  // commits; older ones may still have touched the subsystem.
  out += g.recent.commits.empty() ? std::string_view("\n_None in the inspected window._\n") : kBreak;
  for (const auto& commit : g.recent.commits) {
    // A commit without an Issue trailer is listed too, just without the bracketed part.
    if (commit.issue_ids.empty()) {
      out += fmt::format("- `{}` {}\n", commit.short_hash, commit.subject);
    } else {
      out += fmt::format("- `{}` {} (Issue: {})\n", commit.short_hash, commit.subject, joined(commit.issue_ids, ", "));
    }
  }
  // The enrichment step does not fill these three texts per subsystem, so they are the record's
  // own defaults.
  out += fmt::format("\n_Full history: `{}`, `{}`, `{}`._\n", g.history.issues, g.history.decisions, g.history.commits);
  return out;
}

// The revision comes in as text and not from the record, so that a missing one reads the same here
// as in the page header.
std::string freshness_section(const GovernanceFreshness& f, std::string_view revision_text) {
  const auto& p = f.projection;
  const auto& d = f.authored_documentation;
  const auto& e = f.enrichment;
  // The placeholders are filled by position: five values for the projection, seven for the
  // documentation, four for the enrichment. Several neighbours are counts, so a swapped pair would
  // still compile and print wrong numbers. The text has no final line feed; the README template
  // adds it.
  return fmt::format(
      "## Freshness \u2014 three independent dimensions\n\n"
      "- **Projection** [{}]: {} ({} file(s) checked, {} stale). Source or config changes stale only this dimension; "
      "regenerate with `{}`.\n"
      "- **Authored documentation** [{}]: {} ({} fresh, {} verified, {} stale, {} unavailable, {} unsupported). A "
      "documentation-health fact \u2014 stale comments never stale the projection.\n"
      "- **Enrichment** [{}]: store revision {}. {} Regenerate with `{}`.",
      p.owner, p.status, p.checked_files, p.stale_files, p.regenerate_with, d.owner, d.status, d.fresh, d.verified,
      d.stale, d.unavailable, d.unsupported, e.owner, revision_text, e.note, e.regenerate_with);
}

}  // namespace

// Keeps ASCII letters, digits and "_" and turns each other character into one "-". In "core/é" the
// slash and the accented letter each give one, so the result is "core--".
std::string safe_page_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    // Decoding moves i past the whole character, so a letter of several bytes gives one "-" and
    // not one for each byte.
    const char32_t c = base::unicode::decode_utf8(name, i);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += kept ? static_cast<char>(c) : '-';
  }
  // Only an empty name gets here without a character, since every character adds one.
  return out.empty() ? std::string("subsystem") : out;
}

// Gives, for example, "declared file a.cpp, b.cpp". A kind that matches none of the three
// constants is shown as it stands.
std::string render_decision_relevance(const GovernanceDecisionRelevance& relevance) {
  std::string_view label = relevance.kind;
  if (relevance.kind == kRelevanceActiveIssue) label = "active issue";
  if (relevance.kind == kRelevanceDeclaredFile) label = "declared file";
  if (relevance.kind == kRelevanceDeclaredIssue) label = "declared issue";
  return fmt::format("{} {}", label, joined(relevance.references, ", "));
}

// The added line feed ends the file as a text file.
std::string governance_json(const GovernanceEnrichment& enrichment) {
  return base::json::codec::to_json(enrichment) + "\n";
}

// The order of the pages is fixed: the subsystems in architecture order, then README.md,
// APPENDIX.md and governance.json. The link is used as a prefix and must come without a trailing
// slash.
ArchitectureExport render_from_parts(const MorvexArchitecture& architecture, const workspace::Workspace& ws,
                                     const RecentCommits& commits, const GovernanceContext& context,
                                     std::string_view bundle_link) {
  ArchitectureExport out;
  out.source_commit = architecture.project.source_commit;
  out.enrichment = build_governance_enrichment(architecture, ws, context, commits);
  // The lookup below keeps pointers and views into this enrichment, so its subsystems must not be
  // changed or moved while the pages are being built.
  const GovernanceEnrichment& enrichment = out.enrichment;

  // Two subsystems of one name: the later one's record serves both pages.
  std::map<std::string_view, const GovernanceSubsystem*> lookup;
  for (const auto& g : enrichment.subsystems) lookup.insert_or_assign(g.subsystem, &g);

  // Both texts are views, one into `out` and one into the context, with a fixed wording when the
  // value is missing so that the header has no gap.
  const std::string_view commit_text =
      out.source_commit.empty() ? std::string_view("(no git history at index generation)") : out.source_commit;
  const std::string_view revision_text =
      context.store_revision ? std::string_view(*context.store_revision) : "(store revision unavailable)";
  const std::string header = fmt::format(
      "<!-- Olvet governance overlay [olvet] over morvex architecture data at commit {}; Olvet store revision {}. "
      "Regenerate this overlay with `{}`; regenerate the canonical Morvex projection with `{}`. -->",
      commit_text, revision_text, kOlvetRegenerate, kMorvexRegenerate);

  std::vector<std::string> index_lines;
  for (const auto& subsystem : architecture.subsystems) {
    // A nameless subsystem gets no page and no index line, as there is no file name to give it.
    // Its record still appears in the appendix and in governance.json.
    if (subsystem.name.empty()) continue;
    // The safe name serves only the links into the bundle; the overlay's own page and the index
    // line use the subsystem's name as it is.
    const std::string safe = safe_page_name(subsystem.name);
    const std::string canonical_link = fmt::format("{}/{}.md", bundle_link, safe);
    // The lookup cannot miss, because the enrichment holds a record for each subsystem of this
    // same architecture.
    out.pages.emplace_back(subsystem.name + ".md", governance_page(*lookup.at(subsystem.name), header, canonical_link));
    index_lines.push_back(fmt::format("- [{} governance]({}.md) \u2014 [canonical architecture]({}/{}.md)",
                                      subsystem.name, subsystem.name, bundle_link, safe));
  }

  const std::string_view banner = workspace::kGeneratedExportHeader;
  // The placeholders are numbered because the bundle link is needed three times. The three linked
  // documents are among those that validate_bundle_manifest requires.
  out.pages.emplace_back(
      "README.md",
      fmt::format("{0}\n{1}\n\n# Olvet architecture governance\n\nThis is an additive governance overlay. Morvex's "
                  "canonical architecture bundle remains unchanged at [its index]({2}/README.md).\n\n- [Canonical "
                  "system]({2}/SYSTEM.md)\n- [Canonical health]({2}/HEALTH.md)\n- [Governance appendix](APPENDIX.md)\n- "
                  "[Typed governance data](governance.json)\n\n{3}\n\n{4}\n",
                  banner, header, bundle_link, freshness_section(enrichment.freshness, revision_text),
                  joined(index_lines, "\n")));

  std::string appendix = fmt::format(
      "{}\n{}\n\n# Governance appendix [olvet]\n\n- Enrichment schema: `{}`\n- Provenance: `{}`\n- Canonical bundle: "
      "[Morvex architecture]({}/README.md)\n- Typed data: [governance.json](governance.json)\n",
      banner, header, enrichment.schema, enrichment.provenance, bundle_link);
  appendix += "\n## Complete-history references [olvet]\n\n";
  // Goes through the records and not the lookup, so subsystems that share a name each get a line.
  for (const auto& g : enrichment.subsystems) {
    appendix += fmt::format("- **{}** \u2014 `{}`, `{}`, `{}`\n", g.subsystem, g.history.issues, g.history.decisions,
                            g.history.commits);
  }
  out.pages.emplace_back("APPENDIX.md", std::move(appendix));
  // Added last, from the same enrichment that the pages were made from.
  out.pages.emplace_back("governance.json", governance_json(enrichment));
  return out;
}

}  // namespace olvet::model::architecture_export
