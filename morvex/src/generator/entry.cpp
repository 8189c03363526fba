/*
 * Builds the map entry of one source file from its text and its already extracted facts.
 * create_entry_for_record unpacks a cached record for create_entry, which gathers exports,
 * semantic badges and what a paired header says, and from these fills in the description, tags,
 * analysis and one-line summary. The order matters: badges lose their test code before the
 * description and tags read them, language-specific tags go in before the general tag pass, and
 * the summary is worded last from the finished tags. Test, benchmark and example files skip the
 * tag pass, and with it evidence lines from badges and quality tags.
 */
#include "morvex/src/generator/entry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <set>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/cpp_inference.hpp"
#include "morvex/src/export_rank.hpp"
#include "morvex/src/exports.hpp"
#include "morvex/src/exports/go.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/generator_cpp.hpp"
#include "morvex/src/generator_go.hpp"
#include "morvex/src/inference.hpp"
#include "morvex/src/inference/layer.hpp"
#include "morvex/src/lang_rust.hpp"
#include "morvex/src/stereotype.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::generator::entry {

namespace {

using base::text_match::equals_any;
using file_classify::FileCategory;
using stereotype::Stereotype;
using tarnwick::error_handling::model::ErrorHandlingCategory;
using tarnwick::error_handling::model::ErrorHandlingSite;
using tarnwick::facts::Facts;
using tarnwick::taxonomy::SemanticBadges;
using types::BehaviorTag;
using types::QualityTag;
using types::SurfaceTag;

// The most evidence lines kept for one file. A line that counts the rest may follow, so a list can
// hold nine.
constexpr std::size_t kEvidenceLimit = 8;

bool overlaps(LineSpan a, LineSpan b) { return a.first <= b.second && b.first <= a.second; }

// One shared line with a test span is enough, so code that only partly lies in a test counts as
// test code. Without test spans the answer is false.
bool in_test_code(LineSpan span, const std::vector<LineSpan>& tests) {
  return std::any_of(tests.begin(), tests.end(), [&](const LineSpan& t) { return overlaps(span, t); });
}

// The behaviours production_semantic_badges keeps only while a remaining function still shows
// them. Other behaviours are not checked against the functions.
bool is_error_behavior(std::string_view name) {
  return equals_any(
      name, {"panic-on-error", "swallows-errors", "propagates-errors", "logs-and-continues", "returns-nil-on-error"});
}

// Looks a badge up by its exact name; a name outside the table gives nothing and tag_pass drops
// it. "logs" and "observes" share one tag, so a file with both badges needs push_unique to list it
// once.
std::optional<BehaviorTag> behavior_tag_of_badge(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, BehaviorTag>, 13> kTable = {{
      {"logs", BehaviorTag::Observes},
      {"observes", BehaviorTag::Observes},
      {"async", BehaviorTag::Async},
      {"mutates", BehaviorTag::Mutates},
      {"renders", BehaviorTag::Renders},
      {"dispatches", BehaviorTag::Dispatches},
      {"spawns-worker", BehaviorTag::SpawnsWorker},  // the badge the taxonomy gives
      {"panic-on-error", BehaviorTag::PanicsOnError},
      {"sync-primitives", BehaviorTag::SyncPrimitives},
      {"swallows-errors", BehaviorTag::SwallowsErrors},
      {"propagates-errors", BehaviorTag::PropagatesErrors},
      {"logs-and-continues", BehaviorTag::LogsAndContinues},
      {"returns-nil-on-error", BehaviorTag::ReturnsNilOnError},
  }};
  for (const auto& [badge, tag] : kTable) {
    if (badge == name) return tag;
  }
  return std::nullopt;
}

// Only these four badges become surface tags. Filesystem, shell and clipboard have phrases in
// surface_phrase but no badge here, so tag_pass never adds them.
std::optional<SurfaceTag> surface_tag_of_badge(std::string_view name) {
  if (name == "database") return SurfaceTag::Database;
  if (name == "template") return SurfaceTag::Template;
  if (name == "http-handler") return SurfaceTag::HttpHandler;
  if (name == "external-api") return SurfaceTag::ExternalApi;
  return std::nullopt;
}

// The wording of a behaviour badge in an evidence line. A badge without a phrase gives no line.
std::optional<std::string_view> evidence_phrase(std::string_view badge) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTable = {{
      {"logs", "observer/logging pattern"},
      {"observes", "observer/logging pattern"},
      {"async", "async/await usage"},
      {"mutates", "mutation signal"},
      {"renders", "rendering call"},
      {"persists", "persistence pattern"},
      {"dispatches", "dispatch pattern"},
      {"spawns-worker", "worker spawn"},
      {"panic-on-error", "panic-on-error site"},
      {"sync-primitives", "synchronization primitive"},
      {"swallows-errors", "swallowed-error site"},
      {"propagates-errors", "error propagation site"},
      {"logs-and-continues", "log-and-continue site"},
      {"returns-nil-on-error", "nil-on-error return"},
  }};
  for (const auto& [name, phrase] : kTable) {
    if (name == badge) return phrase;
  }
  return std::nullopt;
}

// Unlike evidence_phrase this has a fallback, so every surface badge of a function gives an
// evidence line, an unlisted one as "integration surface".
std::string_view surface_label(std::string_view badge) {
  if (badge == "database") return "database";
  if (badge == "template") return "template";
  if (badge == "http-handler") return "HTTP handler";
  if (badge == "external-api") return "external API";
  return "integration";
}

// A span of one line is written "L12", a longer one "L12-L15".
std::string span_text(std::uint64_t start, std::uint64_t end) {
  return start == end ? fmt::format("L{}", start) : fmt::format("L{}-L{}", start, end);
}

template <class Tag>
bool has(const std::vector<Tag>& tags, Tag tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Keeps the first occurrence and its place, which lets tag_pass add to a list that language
// inference has already filled.
template <class Tag>
void push_unique(std::vector<Tag>& tags, Tag tag) {
  if (!has(tags, tag)) tags.push_back(tag);
}

// Two classifiers decide the label: the path category first rules out whole groups of files, then
// the stereotype read from path and source picks ENTRY, TYPE, CORE or UTIL. The bench and example
// check reads the relative path, everything after it the local one. No label is a normal result.
std::optional<std::string> stereotype_text(std::string_view relative_path, std::string_view local_path,
                                           std::string_view source, std::string_view extension) {
  if (file_classify::is_in_bench_or_example_dir(relative_path)) return std::nullopt;
  const FileCategory category = file_classify::classify(local_path);
  if (category != FileCategory::Test && category != FileCategory::Vendor && category != FileCategory::Source) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  switch (stereotype::classify(local_path, source)) {
    case Stereotype::Entry:
      text = "ENTRY";
      break;
    case Stereotype::Types:
      text = "TYPE";
      break;
    case Stereotype::Service:
    case Stereotype::Persistence:
    case Stereotype::WebFramework:
      text = "CORE";
      break;
    case Stereotype::Utility:
    case Stereotype::Parser:
    case Stereotype::Formatter:
      text = "UTIL";
      break;
    case Stereotype::Config:
    case Stereotype::Error:
    case Stereotype::Cli:
    case Stereotype::Test:
    case Stereotype::Unknown:
      // These stereotypes have no label of their own, so only the path and extension can still
      // give one. The path is lowered first, which makes the match independent of its case.
      if (inference::layer::is_entrypoint(base::unicode::to_lower(local_path), extension)) text = "ENTRY";
      break;
  }
  // Vendored code is never shown as ENTRY, TYPE or CORE: a vendored service goes from CORE to UTIL
  // here. One that got no label stays without.
  if (text && category == FileCategory::Vendor) text = "UTIL";
  return text;
}

std::uint64_t count_of(const std::vector<ErrorHandlingSite>& sites, ErrorHandlingCategory category) {
  return static_cast<std::uint64_t>(
      std::count_if(sites.begin(), sites.end(), [&](const ErrorHandlingSite& s) { return s.category == category; }));
}

// Empty when the facts record no Rust test spans; then nothing is filtered out as test code.
std::vector<LineSpan> test_spans_of(const Facts& facts) {
  return std::vector<LineSpan>(facts.rust_test_spans.begin(), facts.rust_test_spans.end());
}

// The behaviour and surface tags the file's badges give, then its evidence lines.
void tag_pass(types::FileEntry& entry, const Facts& facts, const SemanticBadges& badges) {
  // The entry may already carry tags from the C++ metadata or the Go annotation, so badges add to
  // the lists and do not replace them.
  for (const std::string& name : badges.behaviors) {
    if (const auto tag = behavior_tag_of_badge(name)) push_unique(entry.behavior_tags, *tag);
  }
  for (const std::string& name : badges.surface) {
    if (const auto tag = surface_tag_of_badge(name)) push_unique(entry.surface_tags, *tag);
  }
  // Sorting by enum value makes the order independent of whether inference or a badge added a tag
  // first. The words of the surface part of the summary follow this order.
  std::stable_sort(entry.behavior_tags.begin(), entry.behavior_tags.end());
  std::stable_sort(entry.surface_tags.begin(), entry.surface_tags.end());
  entry.evidence_lines = evidence_lines(facts, badges);
}

}  // namespace

void production_semantic_badges(SemanticBadges& badges, const std::vector<LineSpan>& test_spans) {
  std::erase_if(badges.functions, [&](const tarnwick::taxonomy::FunctionSemanticBadges& f) {
    return in_test_code({f.start_line, f.end_line}, test_spans);
  });
  std::erase_if(badges.behaviors, [&](const std::string& name) {
    // A behaviour that is not about errors stays even when no remaining function shows it.
    if (!is_error_behavior(name)) return false;
    return std::none_of(badges.functions.begin(), badges.functions.end(), [&](const auto& f) {
      return std::find(f.behaviors.begin(), f.behaviors.end(), name) != f.behaviors.end();
    });
  });
}

// Keeps the remaining sites in their order. Sites are judged by their own lines, not by the
// function around them.
std::vector<ErrorHandlingSite> summarize_error_handling(const std::vector<ErrorHandlingSite>& sites,
                                                        const std::vector<LineSpan>& test_spans) {
  std::vector<ErrorHandlingSite> out;
  for (const ErrorHandlingSite& site : sites) {
    if (!in_test_code({site.start_line, site.end_line}, test_spans)) out.push_back(site);
  }
  return out;
}

// A tag without a phrase is left out of the summary text, though it stays on the entry.
std::optional<std::string_view> surface_phrase(SurfaceTag tag) {
  switch (tag) {
    case SurfaceTag::Filesystem:
      return "filesystem";
    case SurfaceTag::Shell:
      return "shell";
    case SurfaceTag::Clipboard:
      return "clipboard";
    case SurfaceTag::HttpHandler:
      return "HTTP handler";
    case SurfaceTag::Database:
      return "database";
    case SurfaceTag::ExternalApi:
      return "external API";
    case SurfaceTag::Template:
      return "template";
    default:
      return std::nullopt;
  }
}

// Appends at most one phrase. The order of the table decides, not that of the tags: a file that
// both panics and propagates errors only "panics on error".
std::string append_error_behavior(std::string_view text, const std::vector<BehaviorTag>& tags) {
  static constexpr std::array<std::pair<BehaviorTag, std::string_view>, 5> kPhrases = {{
      {BehaviorTag::PanicsOnError, "panics on error"},
      {BehaviorTag::SwallowsErrors, "swallows errors"},
      {BehaviorTag::PropagatesErrors, "propagates errors"},
      {BehaviorTag::LogsAndContinues, "logs and continues"},
      {BehaviorTag::ReturnsNilOnError, "returns nil on error"},
  }};
  for (const auto& [tag, phrase] : kPhrases) {
    if (has(tags, tag)) return fmt::format("{} that {}", text, phrase);
  }
  return std::string(text);
}

// Builds the phrase from up to four parts: one concurrency word, one role, the surfaces and one
// error behaviour. Async, Mutates, Dispatches and PropagatesErrors with the surfaces Database and
// Template give "async stateful orchestration with database/template surface that propagates
// errors".
std::optional<std::string> semantic_summary(const std::vector<BehaviorTag>& b, const std::vector<SurfaceTag>& s) {
  if (b.empty() && s.empty()) return std::nullopt;
  std::vector<std::string_view> words;
  // Only the strongest of the three is named: an async file that also spawns workers and takes
  // locks is just "async".
  if (has(b, BehaviorTag::Async)) {
    words.push_back("async");
  } else if (has(b, BehaviorTag::SpawnsWorker)) {
    words.push_back("concurrent");
  } else if (has(b, BehaviorTag::SyncPrimitives)) {
    words.push_back("synchronized");
  }
  // Changes the wording of dispatch and persistence only; the later branches test the two tags one
  // by one.
  const bool stateful = has(b, BehaviorTag::OwnsState) || has(b, BehaviorTag::Mutates);
  // The first match wins, so the order of the branches is a ranking. A file that owns state and
  // mutates it reads "mutable static evidence", not "mutating module".
  if (has(b, BehaviorTag::Dispatches)) {
    words.push_back(stateful ? "stateful orchestration" : "orchestration");
  } else if (has(b, BehaviorTag::Persists)) {
    words.push_back(stateful ? "mutating persistence" : "persistence");
  } else if (has(b, BehaviorTag::OwnsState)) {
    words.push_back("mutable static evidence");
  } else if (has(b, BehaviorTag::OwnsConstState)) {
    words.push_back("module-level constants");
  } else if (has(b, BehaviorTag::Mutates)) {
    words.push_back("mutating module");
  } else if (has(b, BehaviorTag::Renders)) {
    words.push_back("rendering");
  } else if (has(b, BehaviorTag::Observes)) {
    words.push_back("observer");
  }
  std::string surfaces;
  for (SurfaceTag tag : s) {
    const auto phrase = surface_phrase(tag);
    if (!phrase) continue;
    if (!surfaces.empty()) surfaces += '/';
    surfaces += *phrase;
  }
  // This also holds when no word was chosen before: a file with nothing but a database tag reads
  // "with database surface".
  if (!surfaces.empty()) {
    words.push_back("with");
    return append_error_behavior(fmt::format("{} {} surface", fmt::join(words, " "), surfaces), b);
  }
  if (!words.empty()) return append_error_behavior(fmt::format("{}", fmt::join(words, " ")), b);
  // Reached when no tag gave a word or a surface phrase. The error behaviour then stands alone and
  // needs its own wording, since there is nothing for "that ..." to follow. With no error tag
  // either, there is no summary.
  static constexpr std::array<std::pair<BehaviorTag, std::string_view>, 5> kAlone = {{
      {BehaviorTag::PanicsOnError, "panics on error"},
      {BehaviorTag::SwallowsErrors, "error-swallowing"},
      {BehaviorTag::PropagatesErrors, "error-propagating"},
      {BehaviorTag::LogsAndContinues, "logs and continues"},
      {BehaviorTag::ReturnsNilOnError, "returns nil on error"},
  }};
  for (const auto& [tag, phrase] : kAlone) {
    if (has(b, tag)) return std::string(phrase);
  }
  return std::nullopt;
}

// A section is set only when there is something to report, so a missing section means "none found"
// and readers must test it first. Functions, types, calls and concurrency count the whole file,
// test code included; error handling and guards leave out what overlaps a test span.
types::FileAnalysis analysis_summary(const Facts& facts, std::uint64_t documented, std::uint64_t undocumented) {
  using Visibility = tarnwick::visibility::Visibility;
  types::FileAnalysis a;
  const std::vector<LineSpan> tests = test_spans_of(facts);
  if (!facts.functions.empty()) {
    types::FunctionSummary f;
    f.total = facts.functions.size();
    std::uint64_t sum = 0;
    for (const auto& fn : facts.functions) {
      if (fn.visibility == Visibility::Public) ++f.public_count;
      f.max_cognitive_complexity = std::max(f.max_cognitive_complexity, fn.cognitive_complexity);
      sum += fn.cognitive_complexity;
    }
    // The check for an empty function list above keeps the divisor from being zero.
    f.avg_cognitive_complexity = sum / f.total;
    a.functions = f;
  }
  if (!facts.types.empty()) {
    types::TypeSummary t;
    t.total = facts.types.size();
    t.public_count = static_cast<std::uint64_t>(std::count_if(
        facts.types.begin(), facts.types.end(), [](const auto& ty) { return ty.visibility == Visibility::Public; }));
    a.types = t;
  }
  if (!facts.calls.calls.empty()) {
    a.calls = types::CallSummary{facts.calls.calls.size(), facts.calls.resolved_count, facts.calls.unresolved_count,
                                 facts.calls.resolution_rate};
  }
  if (!facts.control_flow.empty()) {
    a.control_flow = types::ControlFlowSummary{facts.max_nesting_depth, facts.cognitive_complexity};
  }
  // Filtered before the check for emptiness, so a file whose error sites all lie in tests gets no
  // section. The total covers every production site, the three counts only their own category.
  const std::vector<ErrorHandlingSite> production = summarize_error_handling(facts.error_handling, tests);
  if (!production.empty()) {
    a.error_handling = types::ErrorSummary{production.size(), count_of(production, ErrorHandlingCategory::Panic),
                                           count_of(production, ErrorHandlingCategory::Swallowed),
                                           count_of(production, ErrorHandlingCategory::Propagated)};
  }
  if (const auto& sites = facts.concurrency.sites; !sites.empty()) {
    using K = tarnwick::concurrency::model::ConcurrencyKind;
    // Whether at least one site is of one of the given kinds; it turns the list of sites into the
    // three flags that quality_tags adds up.
    auto any = [&](std::initializer_list<K> kinds) {
      return std::any_of(sites.begin(), sites.end(), [&](const auto& site) {
        return std::find(kinds.begin(), kinds.end(), site.kind) != kinds.end();
      });
    };
    a.concurrency = types::ConcurrencySummary{sites.size(), any({K::AsyncFunction, K::Await}), any({K::Lock}),
                                              any({K::TaskSpawn, K::ThreadSpawn})};
  }
  if (documented != 0 || undocumented != 0) a.docs = types::DocSummary{documented, undocumented};
  if (!facts.syntax_errors.empty()) {
    types::SyntaxSummary s;
    // The conditional picks which counter to increase, so each syntax error counts once, as
    // missing or as error. Only the error count can lead to SyntaxDegraded.
    for (const auto& e : facts.syntax_errors) ++(e.missing ? s.missing_count : s.error_count);
    a.syntax = s;
  }
  if (!facts.activation.sites.empty()) {
    a.activation = types::ActivationSummary{facts.activation.sites.size(), facts.activation.kinds};
  }
  const auto& guards = facts.guards.sites;
  const auto production_guards =
      static_cast<std::uint64_t>(std::count_if(guards.begin(), guards.end(), [&](const auto& g) {
        return !in_test_code({g.start_line, g.end_line}, tests);
      }));
  if (production_guards != 0) a.guards = types::GuardSummary{production_guards};
  return a;
}

// Reads only the finished analysis. The limits are inclusive, so a complexity of exactly 15 gives
// ComplexFlow, and an unset section gives no tag.
std::vector<QualityTag> quality_tags(const types::FileAnalysis& a) {
  std::vector<QualityTag> out;
  if (a.docs && a.docs->undocumented_public >= 3) out.push_back(QualityTag::Undocumented);
  if (a.functions && a.functions->max_cognitive_complexity >= 15) out.push_back(QualityTag::ComplexFlow);
  if (a.error_handling && a.error_handling->total_sites >= 5) out.push_back(QualityTag::ErrorBoundary);
  // Needs two of the three flags: locks together with spawning qualify, many lock sites alone do
  // not.
  if (a.concurrency &&
      int(a.concurrency->has_async) + int(a.concurrency->has_locks) + int(a.concurrency->has_spawn) >= 2) {
    out.push_back(QualityTag::ConcurrencyHeavy);
  }
  if (a.syntax && a.syntax->error_count >= 1) out.push_back(QualityTag::SyntaxDegraded);
  return out;
}

// Collects the lines in a set, which removes repeats and sorts them by text. The result is
// therefore the same whatever order the detectors reported in, and the limit keeps the first lines
// by text, not by importance.
std::vector<std::string> evidence_lines(const Facts& facts, const SemanticBadges& badges) {
  std::set<std::string> facts_seen;
  for (const auto& s : facts.statics) {
    // Const is tested first, so a const is never called a mutable static.
    const std::string_view kind = s.is_const     ? "module-level const"
                                  : s.is_mutable ? "module-level mutable static"
                                                 : "module-level static";
    facts_seen.insert(fmt::format("{} `{}` ({})", kind, s.name, span_text(s.span.start_line, s.span.end_line)));
  }
  for (const auto& f : badges.functions) {
    const std::string span = span_text(f.start_line, f.end_line);
    for (const std::string& name : f.behaviors) {
      // "logs" and "observes" share a phrase, so a function with both gives the same line twice
      // and the set keeps one.
      if (const auto phrase = evidence_phrase(name))
        facts_seen.insert(fmt::format("{} in `{}` ({})", *phrase, f.name, span));
    }
    for (const std::string& name : f.surface) {
      facts_seen.insert(fmt::format("{} surface in `{}` ({})", surface_label(name), f.name, span));
    }
  }
  std::vector<std::string> out;
  for (const std::string& line : facts_seen) {
    if (out.size() == kEvidenceLimit) break;
    out.push_back(line);
  }
  // With 11 distinct lines, 8 are listed and this one says "3 more detector facts omitted from
  // MORVEX.md".
  if (facts_seen.size() > kEvidenceLimit) {
    out.push_back(fmt::format("{} more detector facts omitted from MORVEX.md", facts_seen.size() - kEvidenceLimit));
  }
  return out;
}

namespace {

// The root a collected file lies below, from its path and its path below the root.
std::filesystem::path root_of(const std::filesystem::path& file, std::string_view relative) {
  // Cuts the relative path and the slash before it off the end: "/repo/src/a.cc" with "src/a.cc"
  // gives "/repo". The slash check rejects a match inside a name, as in "/x/mysrc/a.cc", and the
  // size check keeps its index in range.
  const std::string& text = file.native();
  if (!relative.empty() && text.size() > relative.size() && text.ends_with(relative) &&
      text[text.size() - relative.size() - 1] == '/') {
    return std::filesystem::path(text.substr(0, text.size() - relative.size() - 1));
  }
  // Used when the relative path is empty or is not a literal tail of the file's path, for example
  // because its bytes were rewritten for the map.
  return file.parent_path();
}

}  // namespace

// Takes its input by value because the sub-project is moved out of it. Export lists, pairing and
// metadata are optional throughout, and an absent one is passed on as absent where the callee can
// tell it from an empty one.
types::FileEntry create_entry(EntryInput in) {
  const std::string path_text = in.file_path.native();
  const std::optional<std::vector<std::string>> exports = exports::extract_exports_from_content(path_text, in.source);
  const std::string ext = tarnwick::semantic_language::extension_of(path_text);
  const bool go = ext == "go";
  const bool rust = ext == "rs";

  // The fingerprint has no notion of absent exports and gets an empty list instead. It must be
  // complete before the taxonomy evaluates it.
  tarnwick::harvester::SemanticFingerprint fingerprint =
      in.facts.fingerprint.with_exports(exports.value_or(std::vector<std::string>{}));
  SemanticBadges badges = in.taxonomy.evaluate_source(path_text, in.source, fingerprint);
  const std::vector<LineSpan> tests = test_spans_of(in.facts);
  // The check is needed: even without test spans the call would drop error behaviours that no
  // single function shows.
  if (!tests.empty()) production_semantic_badges(badges, tests);

  // Stays unset when no export list could be had, so the entry keeps "no list" apart from "an
  // empty list".
  std::optional<std::vector<std::string>> ranked;
  if (exports) {
    const std::string_view raw_stem = tarnwick::semantic_language::stem_of(path_text);
    // A stem that is empty or not valid UTF-8 is replaced by "file", so the ranking gets usable
    // text.
    const std::string stem =
        raw_stem.empty() || !base::unicode::is_valid_utf8(raw_stem) ? std::string("file") : std::string(raw_stem);
    std::vector<std::string> pinned;
    if (go) {
      // The set hands the interface names over sorted and without repeats.
      const std::set<std::string> names = exports::go::capture_exported_interface_names(in.source);
      pinned.assign(names.begin(), names.end());
    }
    ranked = export_rank::filter_and_rank_exports_pinned(*exports, stem, pinned);
  }

  // A null pointer means the caller has not looked for a paired header, so it is looked up here. A
  // pointer to an empty optional means the caller looked and found none, and the search is not
  // repeated.
  const std::optional<generator_cpp::Pairing> looked_up =
      in.pairing == nullptr ? generator_cpp::pairing(root_of(in.file_path, in.relative_path), in.file_path)
                            : std::nullopt;
  // Binds to one of two existing optionals without a copy, so looked_up has to stay alive as long
  // as this is used.
  const std::optional<generator_cpp::Pairing>& pairing = in.pairing == nullptr ? looked_up : *in.pairing;
  const std::optional<cpp_inference::CppFileMetadata> cpp = cpp_inference::infer_metadata(
      in.local_path, path_text, in.source, pairing ? pairing->symbol : std::nullopt);
  const std::optional<inference::PairedDoc> paired =
      pairing ? std::optional<inference::PairedDoc>({pairing->symbol, pairing->description, pairing->authored})
              : std::nullopt;
  // The description sees the full export list, not the ranked one, and the badges after test code
  // was taken out.
  inference::Description description =
      inference::describe_file(in.local_path, path_text, in.source, exports ? &*exports : nullptr, &badges, in.layer,
                               cpp, paired ? &*paired : nullptr);

  types::FileEntry entry;
  entry.path = std::string(in.relative_path);
  entry.description = std::move(description.text);
  entry.exports = std::move(ranked);
  entry.subproject = std::move(in.subproject);
  entry.has_file_doc = in.has_file_doc;
  entry.description_authored = description.authored;
  entry.stereotype = stereotype_text(in.relative_path, in.local_path, in.source, ext);
  if (in.layer != 4 && rust && lang_rust::has_inline_tests(in.source)) {
    entry.touch = "Contains inline Rust tests alongside runtime code.";
  }
  // Moved only now, since the taxonomy needed it above.
  entry.fingerprint = std::move(fingerprint);
  // Copied, not moved, because tag_pass still reads the badges below.
  entry.badges = badges;

  // Classified by the relative path, whereas stereotype_text uses the local path for its category.
  const FileCategory category = file_classify::classify(in.relative_path);
  // A C++ test keeps its role but gets no tags; a benchmark or example gets neither.
  if (cpp && category != FileCategory::BenchmarkOrExample) {
    entry.role = cpp->role;
    if (category != FileCategory::Test) {
      entry.behavior_tags = cpp->behavior_tags;
      entry.surface_tags = cpp->surface_tags;
    }
  }

  const bool bench_or_example_dir = file_classify::is_in_bench_or_example_dir(in.relative_path);
  const bool test_like = category == FileCategory::Test || category == FileCategory::BenchmarkOrExample;
  bool run_tag_pass = false;
  // Go tests outside bench and example folders are still annotated but skip the tag pass. The
  // annotation has to come first, so that the pass can merge badge tags into what it set and sort
  // the whole.
  if (go) {
    if (!bench_or_example_dir) {
      generator_go::annotate_entry(entry, in.source);
      run_tag_pass = !test_like;
    }
  } else {
    run_tag_pass = !bench_or_example_dir && !test_like;
  }
  if (run_tag_pass) tag_pass(entry, in.facts, badges);

  // Computed for every file, tests and examples included; only the quality tags drawn from it
  // depend on the tag pass. They must be read before the analysis is moved into the entry.
  types::FileAnalysis analysis = analysis_summary(in.facts, in.documented_symbols, in.undocumented_public);
  if (run_tag_pass) entry.quality_tags = quality_tags(analysis);
  entry.analysis = std::move(analysis);
  // Has to follow every step that adds tags, because the text is worded from the final lists.
  entry.semantic_summary = semantic_summary(entry.behavior_tags, entry.surface_tags);
  return entry;
}

// Adapts a cached record to create_entry, deriving the two documentation counts from it. The
// pairing pointer is passed on as it is, so null still asks for a lookup.
types::FileEntry create_entry_for_record(std::string_view relative_path, std::string_view local_path,
                                         const std::filesystem::path& file_path, const CachedFileFacts& record,
                                         std::uint8_t layer, std::optional<std::string> subproject,
                                         const tarnwick::taxonomy::rules::Taxonomy& taxonomy,
                                         const std::optional<generator_cpp::Pairing>* pairing) {
  return create_entry(EntryInput{
      .relative_path = relative_path,
      .local_path = local_path,
      .file_path = file_path,
      .source = record.source,
      .facts = record.facts,
      .documented_symbols = documented_symbol_count(record),
      .undocumented_public = record.undocumented.size(),
      .has_file_doc = record.has_file_doc,
      .layer = layer,
      .subproject = std::move(subproject),
      .taxonomy = taxonomy,
      .pairing = pairing,
  });
}

}  // namespace morvex::generator::entry
