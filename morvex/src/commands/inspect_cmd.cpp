/*
 * Looks one file up in the stored index and prints what is recorded about it as labelled text.
 * Control runs from inspect_cmd, which loads the index lists, resolves the typed name to one entry
 * and does the freshness check, to render_report, which only builds a string and does no output
 * itself. The entry and its quality row are handed over as pointers into lists that inspect_cmd
 * owns, so those lists have to outlive the rendering. Failing to load entries, quality rows or
 * project data ends the command with an error, while symbols fall back through or_empty.
 */
#include "morvex/src/commands/inspect_cmd.hpp"

#include <cstdio>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "morvex/src/index/files.hpp"
#include "morvex/src/index/freshness.hpp"
#include "tarnwick/src/capability.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::commands::inspect_cmd {

namespace {

namespace fs = std::filesystem;
using types::QualityTag;

// Turns a read outcome into a Result so that callers can return early on failure. The value is
// moved out, which leaves the read object spent; that is why it is taken as an rvalue.
template <class T>
base::Result<T> required(index::files::Read<T>&& read) {
  if (auto* value = std::get_if<T>(&read)) return std::move(*value);
  const auto& failure = std::get<index::files::ReadFailure>(read);
  // Undecodable content is reported as "Could not parse"; other failure kinds say "Could not
  // read".
  const bool parse = failure.kind == index::files::FailureKind::Undecodable;
  return base::error(fmt::format("Could not {} {}: {}", parse ? "parse" : "read", failure.path.string(), failure.cause));
}

// Subtraction that stops at zero. The counts are unsigned, so 3 less 5 would otherwise wrap to a
// huge number instead of giving 0.
std::uint64_t less(std::uint64_t total, std::uint64_t part) { return part > total ? 0 : total - part; }

std::string quality_detail(QualityTag tag, const index::QualityEntry* q) {
  // These two tags have fixed wording that needs no metrics, so they are settled before the null
  // check and read the same with or without a quality row.
  switch (tag) {
    case QualityTag::ConcurrencyHeavy: return "multiple concurrency primitive categories";
    case QualityTag::SyntaxDegraded: return "syntax errors detected";
    default: break;
  }
  if (q == nullptr) return "present";
  switch (tag) {
    // Coverage is held as a fraction: 0.25 prints as "doc coverage=25%".
    case QualityTag::Undocumented: return fmt::format("doc coverage={:.0f}%", q->doc_coverage * 100.0f);
    case QualityTag::ComplexFlow: return fmt::format("max CC={}", q->cognitive_complexity_max);
    case QualityTag::ErrorBoundary: return fmt::format("quality={:.2f}, import fan-in={}", q->quality_score, q->import_fan_in);
    default: return "present";
  }
}

}  // namespace

std::vector<std::string> undocumented_public_symbols(const std::vector<index::SymbolEntry>& symbols,
                                                     std::string_view path) {
  std::vector<std::string> out;
  for (const index::SymbolEntry& s : symbols) {
    // The path must match exactly, so callers pass the path stored in the index rather than what
    // the user typed.
    if (s.file == path && s.visibility == index::SymbolVisibility::Public && !s.doc_comment) out.push_back(s.name);
  }
  return out;
}

std::string render_report(const index::FileEntry& entry, const std::vector<index::SymbolEntry>& symbols,
                          const index::QualityEntry* quality) {
  std::string_view language = "unknown";
  // An extension that maps to no language keeps these defaults and prints "unknown (capability:
  // 1.00)".
  float capability = 1.0f;
  if (const auto lang = tarnwick::semantic_language::from_ext(tarnwick::semantic_language::extension_of(entry.path))) {
    // The table is indexed by the language's enum value, so the table's order has to follow the
    // enum's.
    language = tarnwick::capability::capability_table()[static_cast<std::size_t>(*lang)].display_name;
    capability = tarnwick::capability::capability_completeness(*lang);
  }
  std::string out;
  out += fmt::format("File:        {}\n", entry.path);
  out += fmt::format("Language:    {} (capability: {:.2f})\n", language, capability);
  out += fmt::format("Subsystem:   {}\n", entry.subsystem ? *entry.subsystem : "none");
  out += fmt::format("Kind:        {}\n", tarnwick::file_context::stored_name(entry.file_kind));
  out += fmt::format("Summary:     {}\n", entry.description);

  // A missing analysis, or a missing group inside it, is replaced by a default-constructed one.
  // The section therefore keeps the same lines for each file and no optional is dereferenced while
  // empty.
  const types::FileAnalysis a = entry.analysis.value_or(types::FileAnalysis{});
  const auto functions = a.functions.value_or(types::FunctionSummary{});
  const auto types_ = a.types.value_or(types::TypeSummary{});
  const auto calls = a.calls.value_or(types::CallSummary{});
  const auto errors = a.error_handling.value_or(types::ErrorSummary{});
  const auto concurrency = a.concurrency.value_or(types::ConcurrencySummary{});
  const auto activation = a.activation.value_or(types::ActivationSummary{});
  const auto guards = a.guards.value_or(types::GuardSummary{});
  out += "\nPrimitive counts:\n";
  out += fmt::format("  Functions:       {} ({} public, {} private)\n", functions.total, functions.public_count,
                     less(functions.total, functions.public_count));
  out += fmt::format("  Types:           {} ({} public)\n", types_.total, types_.public_count);
  out += fmt::format("  Call sites:      {} ({} resolved, {:.0f}%)\n", calls.total_calls, calls.resolved_calls,
                     calls.resolution_rate * 100.0f);
  // "other" is what the three named categories leave over: 10 sites with 2 panics, 5 propagated
  // and 1 swallowed give 2 other. It shows 0 if the categories add up to more than the total.
  out += fmt::format("  Error sites:     {} ({} panic, {} propagated, {} swallowed, {} other)\n", errors.total_sites,
                     errors.panics, errors.propagated, errors.swallowed,
                     less(errors.total_sites, errors.panics + errors.propagated + errors.swallowed));
  out += fmt::format("  Concurrency:     {}\n", concurrency.total_sites);
  // No space follows this label because it already fills the 19 columns that the other labels are
  // padded to. The kinds are added in parentheses only when there are some.
  out += fmt::format("  Activation sites:{}{}\n", activation.total_sites,
                     activation.kinds.empty() ? std::string() : fmt::format(" ({})", fmt::join(activation.kinds, ", ")));
  out += fmt::format("  Guard sites:     {} / {} panics guarded\n", guards.total_sites, errors.panics);

  out += "\nQuality signals:\n";
  // Three cases share this section: neither row nor tags prints "none", tags print one line each,
  // and a row without tags prints its raw metrics on one line.
  if (quality == nullptr && entry.quality_tags.empty()) out += "  none\n";
  for (const QualityTag tag : entry.quality_tags) {
    // The tag text is built first and then padded as a whole to 25 characters, which lines up the
    // closing brackets. A longer tag is not cut; it pushes its detail to the right.
    out += fmt::format("  [{:<25}] {}\n", fmt::format("QUALITY:{}", types::stored_name(tag)), quality_detail(tag, quality));
  }
  if (quality != nullptr && entry.quality_tags.empty()) {
    out += fmt::format("  [metrics]                  quality={:.2f}, import fan-in={}, max CC={}, doc coverage={:.0f}%\n",
                       quality->quality_score, quality->import_fan_in, quality->cognitive_complexity_max,
                       quality->doc_coverage * 100.0f);
  }

  if (const auto undocumented = undocumented_public_symbols(symbols, entry.path); !undocumented.empty()) {
    out += fmt::format("\nUndocumented public ({}):\n", undocumented.size());
    for (const std::string& name : undocumented) out += fmt::format("  {}\n", name);
  }
  if (!entry.evidence_lines.empty() || !entry.surface_tags.empty()) {
    out += "\nSemantic evidence:\n";
    if (!entry.surface_tags.empty()) {
      std::vector<std::string_view> names;
      for (const types::SurfaceTag tag : entry.surface_tags) names.push_back(types::stored_name(tag));
      out += fmt::format("  Surface:  {}\n", fmt::join(names, ", "));
    }
    for (const std::string& line : entry.evidence_lines) out += fmt::format("  - {}\n", line);
  }
  if (!entry.exports.empty()) {
    out += fmt::format("\nExports ({}):\n", entry.exports.size());
    // At most eight names are listed and the rest are counted: 11 exports print 8 names and "...
    // (3 more)".
    for (std::size_t i = 0; i < entry.exports.size() && i < 8; ++i) out += fmt::format("  {}\n", entry.exports[i]);
    if (entry.exports.size() > 8) out += fmt::format("  ... ({} more)\n", entry.exports.size() - 8);
  }
  if (entry.risk_score > 0.0f) {
    // The thresholds are tested from the top down, so 0.55 fails the first test and becomes
    // "medium", and 0.35 becomes "low". A score of zero or less prints no risk section.
    const char* level = entry.risk_score >= 0.7f ? "high" : entry.risk_score >= 0.4f ? "medium" : "low";
    out += fmt::format("\nRisk score: {:.2f} ({})\n", entry.risk_score, level);
  }
  return out;
}

base::Status inspect_cmd(const fs::path& root, std::string_view file) {
  const fs::path dir = index::index_dir(root);
  // Checked before any list is read, so that a project without an index gets the advice to
  // generate one instead of a read error.
  if (!index::files::has_project(dir)) return base::error("No index found \u2014 run morvex generate first");
  auto files = required(index::files::read_file_entries(dir));
  if (!files.ok()) return files.error();
  const auto symbols = index::files::or_empty(index::files::read_symbols(dir));
  auto quality_rows = required(index::files::read_quality(dir));
  if (!quality_rows.ok()) return quality_rows.error();
  // Keys and values both refer into quality_rows, which must stay alive and unchanged while the
  // map is used. If a file has two rows, the later one wins.
  std::unordered_map<std::string_view, const index::QualityEntry*> quality;
  for (const index::QualityEntry& q : *quality_rows) quality[q.file] = &q;
  const index::FileEntry* entry = index::resolve_file_entry(file, *files);
  if (entry == nullptr) return base::error(fmt::format("'{}' not found in index \u2014 run morvex generate first", file));
  auto project = required(index::files::read_project(dir));
  if (!project.ok()) return project.error();
  // Uses the resolved entry's path, since the argument may be only part of it. The check comes
  // before the report is built and written.
  index::freshness::print_freshness_warning(index::freshness::check_file_freshness(root, entry->path, *project));
  // A file without a quality row is not an error; render_report receives a null pointer and adapts
  // its quality section.
  const auto row = quality.find(entry->path);
  const std::string out = render_report(*entry, symbols, row == quality.end() ? nullptr : row->second);
  (void)std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::inspect_cmd
