/*
 * Builds a ranked text report of absent, weak or outdated documentation from a project's stored
 * index, and can write a draft of subsystem declarations first. gaps_report reads the index,
 * collects gaps from the manifest, the declarations, the file entries, the symbol docs and the doc
 * histories, and hands them to render_report for sorting and printing. One table of per-file
 * signals feeds both the symbol items and the file rollups, so the two are weighed alike. The
 * histories loaded by staleness_gaps are passed on to the health card, so the staleness step has
 * to run before it.
 */
#include "morvex/src/commands/gaps_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/file_meaning.hpp"
#include "morvex/src/commands/summary_cmd.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::commands::gaps_cmd {

namespace fs = std::filesystem;
namespace files = index::files;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;
using doc_population::PopulationRecord;

namespace {

constexpr std::string_view kNoIndex = "No index found - run morvex generate first";
// The text ends in an empty line and its other lines start with `#`, so the draft still parses as
// TOML.
constexpr std::string_view kDraftTemplate =
    "# Draft subsystem declarations from computed MORVEX clusters.\n"
    "# Review, edit, and copy accepted blocks into morvex.toml.\n\n";
constexpr std::size_t kNamesShown = 6;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturated(std::uint64_t value) { return value > kMax ? kMax : static_cast<std::uint32_t>(value); }
// Product that stops at kMax. Dividing first finds the overflow without computing it: for a = 3
// and b = 2^31, kMax / b is 1 and 3 > 1, so the result is kMax. The test for zero guards the
// division.
std::uint32_t times(std::uint32_t a, std::uint64_t b) { return saturated(b != 0 && a > kMax / b ? kMax : a * b); }

// Whatever is not Missing counts as weak, so a new alternative in DocGap would be ranked and
// labelled as a weak doc.
bool weak(const DocGap& gap) { return !std::holds_alternative<DocGap::Missing>(gap.value); }

// A file without a signal is shown as synthesized, in line with the impact functions, which give
// it the same weight as a file whose description is not authored.
std::string_view marker(const std::optional<FileDocSignal>& signal) {
  return signal && signal->description_authored ? "desc=authored" : "desc=synthesized";
}

// "1 {word}" or "{n} {word}s".
std::string counted(std::uint64_t n, std::string_view word) {
  return n == 1 ? fmt::format("1 {}", word) : fmt::format("{} {}s", n, word);
}

// The last return is reached for RestatesName alone, since the two other alternatives have
// returned by then.
std::string reason(const DocGap& gap) {
  if (std::holds_alternative<DocGap::Missing>(gap.value)) return "missing doc comment";
  if (const auto* short_doc = std::get_if<DocGap::TooShort>(&gap.value)) {
    return fmt::format("weak doc comment: too short ({} words)", short_doc->words);
  }
  return "weak doc comment: restates symbol name";
}

// Only an absent doc comment is Missing; one that is present, even if empty, is judged by
// quality_gap. No value means that the symbol needs no item.
std::optional<DocGap> doc_gap_of(const index::SymbolEntry& symbol) {
  if (!symbol.doc_comment) return DocGap{DocGap::Missing{}};
  const auto gap = doc_health::quality_gap(symbol);
  if (!gap) return std::nullopt;
  if (const auto* short_doc = std::get_if<doc_health::QualityGap::TooShort>(&gap->value)) {
    return DocGap{DocGap::TooShort{short_doc->words}};
  }
  return DocGap{DocGap::RestatesName{}};
}

// The overload with an error code returns false instead of throwing, so a path that cannot be
// examined counts as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// At most one gap for the first manifest found at the root.
std::optional<Gap> manifest_gap(const fs::path& root) {
  struct Manifest {
    std::string_view file;
    std::optional<generator::ProjectMetadata> (*read)(const fs::path&);
    std::string_view detail;
  };
  // The order is the precedence. The first manifest present settles the matter either way: with a
  // described Cargo.toml, a package.json without a description is not looked at.
  static const Manifest kManifests[] = {
      {"Cargo.toml", generator::read_cargo_metadata, "missing [package].description"},
      {"pyproject.toml", generator::read_pyproject_metadata, "missing [project].description"},
      {"package.json", generator::read_package_json_metadata, "missing top-level description"},
      {"CMakeLists.txt", generator::read_cmake_metadata, "missing project DESCRIPTION"},
      {"go.mod", nullptr, "go.mod has no description field; add README or morvex purpose"},
  };
  for (const Manifest& m : kManifests) {
    if (!entry_exists(root / m.file)) continue;
    // A manifest with no reader falls through to the gap whenever it exists. So does one whose
    // reader returns nothing, which is reported like a blank description.
    if (m.read != nullptr) {
      const auto metadata = m.read(root);
      if (metadata && !base::unicode::is_blank(metadata->description)) return std::nullopt;
    }
    return Gap{std::string(m.file), std::string(m.detail), kManifestDescription, 0, 0, 0};
  }
  return std::nullopt;
}

// Reports a gap only when the index has subsystems and no declared name is found for the root. The
// total comes from the project record and the number with purposes from the subsystem records,
// which are separate lists.
std::optional<Gap> declarations_gap(const fs::path& root, const index::ProjectIndex& project,
                                    const std::vector<index::SubsystemIndex>& subsystems) {
  if (project.subsystems.empty() || !summary_cmd::declared_subsystem_names(root).empty()) return std::nullopt;
  const auto with_purpose = std::count_if(subsystems.begin(), subsystems.end(), [](const index::SubsystemIndex& s) {
    return !base::unicode::is_blank(s.purpose);
  });
  // A sorted copy makes the shown names independent of the index's order. With eight subsystems
  // the first six are printed, followed by ", ...".
  std::vector<std::string> names = project.subsystems;
  std::sort(names.begin(), names.end());
  const bool more = names.size() > kNamesShown;
  if (more) names.resize(kNamesShown);
  // With impact and fan-in at 0 this item sorts behind the file-meaning items of the same
  // priority: even one with zeros wins on the category name.
  return Gap{"morvex.toml",
             fmt::format("0 declared subsystems; {} auto-detected ({} with generated purposes): {}{}",
                         project.subsystems.size(), with_purpose, fmt::join(names, ", "), more ? ", ..." : ""),
             kSubsystemDeclarations,
             0,
             0,
             1};
}

// Groups the documented symbols by file so that a file's history is loaded once, not once per
// symbol. Symbols without a doc comment are skipped, as they are already reported as missing.
void staleness_gaps(const fs::path& root, const std::vector<const PopulationRecord*>& counted,
                    doc_health::LoadedHistories& loaded, std::vector<Gap>& out) {
  std::map<std::string_view, std::vector<const index::SymbolEntry*>> by_file;
  for (const PopulationRecord* r : counted) {
    if (r->symbol->doc_comment) by_file[r->symbol->file].push_back(r->symbol);
  }
  for (const auto& [file, symbols] : by_file) {
    // A failed load is kept as well, as a result without a value. Each documented symbol of that
    // file then gets its own item with the load's message.
    const auto& history =
        loaded.emplace(std::string(file), doc_staleness::FileDocHistory::load(root, file)).first->second;
    for (const index::SymbolEntry* s : symbols) {
      // The item starts out as unavailable, and only the stale verdict changes its category.
      // Priority 3 puts both kinds behind the other findings.
      Gap gap{fmt::format("{}::{}", s->file, s->name), {}, kDocStalenessUnavailable, 0, 0, 3};
      if (!history) {
        gap.detail = fmt::format("staleness unavailable: {}", history.message());
      } else {
        const doc_staleness::DocFreshness verdict = history->assess(*s);
        if (std::holds_alternative<doc_staleness::DocFreshness::Fresh>(verdict.value)) continue;
        if (std::holds_alternative<doc_staleness::DocFreshness::Stale>(verdict.value)) {
          gap.detail = "symbol source changed after its exact attached documentation span";
          gap.category = kDocStaleness;
        } else {
          // std::get throws if the variant holds anything but Unavailable, so a further verdict
          // would need its own branch before this one.
          gap.detail = fmt::format("staleness unavailable: {}",
                                   std::get<doc_staleness::DocFreshness::Unavailable>(verdict.value).reason);
        }
      }
      out.push_back(std::move(gap));
    }
  }
}

}  // namespace

// The floor of 1 keeps the products below from becoming 0: a missing doc in a file with no fan-in
// still gets 1 × 3 = 3.
std::uint32_t reach(const std::optional<FileDocSignal>& signal) {
  if (!signal) return 1;
  return std::max<std::uint32_t>({signal->fan_in, signal->weighted_fan_in, 1});
}

// For a fan-in of 4 and a weighted fan-in of 6, reach is 6: a missing doc scores 18, or 6 if the
// file's description is authored, and a weak one scores 12 in both cases. A weak doc therefore
// outranks a missing one where the file is described.
std::uint32_t symbol_impact(const std::optional<FileDocSignal>& signal, const DocGap& gap) {
  const std::uint32_t weight = weak(gap) ? 2 : (signal && signal->description_authored ? 1 : 3);
  return times(reach(signal), weight);
}

// Two missing docs and one weak one in a file with reach 5 and no authored description give 2 × 3
// + 1 × 2 = 8, then 40. The terms are capped at 32 bits and added in 64, so the sum cannot wrap
// before it is capped too.
std::uint32_t file_impact(const std::optional<FileDocSignal>& signal, std::uint64_t missing, std::uint64_t weak_count) {
  // This must stay equal to the weight in symbol_impact, or rollups and symbol items would rank
  // the same file differently.
  const std::uint32_t missing_weight = signal && signal->description_authored ? 1 : 3;
  const std::uint32_t sum = saturated(std::uint64_t{times(saturated(missing), missing_weight)} +
                                      std::uint64_t{times(saturated(weak_count), 2)});
  return times(reach(signal), std::max<std::uint32_t>(1, sum));
}

base::Result<std::string> render_subsystem_draft(const std::vector<index::SubsystemIndex>& subsystems) {
  std::vector<const index::SubsystemIndex*> sorted;
  sorted.reserve(subsystems.size());
  for (const auto& s : subsystems) sorted.push_back(&s);
  // Sorting pointers avoids copying the records. The sort has to be stable: records of one name
  // keep their input order, and that decides which of them is inserted last and wins.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  const auto strings = [](const std::vector<std::string>& list) {
    toml_value::Array out;
    out.reserve(list.size());
    for (const std::string& s : list) out.emplace_back(s);
    return out;
  };
  toml_value::Table tables;
  for (const index::SubsystemIndex* s : sorted) {
    toml_value::Table t;
    t.push_back("files", strings(s->files));
    t.push_back("interface", strings(s->interface_symbols));
    t.push_back("purpose", s->purpose);
    tables.insert_sorted(s->name, std::move(t));  // a later record of the name replaces it
  }
  // The tables are nested under one key, so a subsystem named `net` has the path subsystem.net.
  toml_value::Table doc;
  doc.push_back("subsystem", std::move(tables));
  auto text = toml_render::render_document(doc, toml_render::KeyOrder::Declared, toml_render::Form::Pretty,
                                           toml_render::Strings::PreferLiteral);
  if (!text) return base::error(fmt::format("failed to render subsystem draft: {}", text.message()));
  return std::string(kDraftTemplate) + *text;
}

base::Result<std::string> write_subsystem_draft(const fs::path& root,
                                                const std::vector<index::SubsystemIndex>& subsystems) {
  // With nothing to write, neither the directory nor an existing draft is touched, and the caller
  // gets a note instead of an error.
  if (subsystems.empty()) return std::string("Draft subsystem declarations: no subsystems to write");
  const fs::path dir = root / ".morvex";
  std::error_code ec;
  // A directory that already exists is not an error here, so repeated runs pass.
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", dir.string(), ec.message()));
  // Rendering comes before the write, so text that cannot be rendered leaves the earlier draft as
  // it was.
  auto text = render_subsystem_draft(subsystems);
  if (!text) return text.error();
  const fs::path file = dir / "subsystems.draft.toml";
  // A temporary file renamed over the draft: a failed write leaves the old draft whole,
  // and a link planted at the draft's name is replaced, not written through.
  base::atomic_file::AtomicWriteOptions options;
  options.flush = false;
  if (auto written = base::atomic_file::replace_file_atomic(file, *text, options); !written) {
    return base::error(fmt::format("failed to write {}: {}", file.string(), written.message()));
  }
  return "Draft subsystem declarations: " + file.string();
}

std::string render_report(std::string_view health_card, const std::optional<std::string>& draft_note,
                          std::vector<Gap>& gaps, std::vector<FileRollup>& rollups) {
  // Priority outweighs impact: a P1 item with impact 0 comes before a P2 item with impact 500.
  // Items equal in every key stay in the order they were collected.
  std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.impact != b.impact) return a.impact > b.impact;
    if (a.fan_in != b.fan_in) return a.fan_in > b.fan_in;
    if (a.category != b.category) return a.category < b.category;
    return a.target < b.target;
  });
  std::stable_sort(rollups.begin(), rollups.end(),
                   [](const FileRollup& a, const FileRollup& b) { return a.file < b.file; });
  // Trailing blanks of the card are cut and one newline added, so the next line follows directly
  // however the card ends.
  std::string out = std::string(base::unicode::trim_end_view(health_card)) + "\n";
  if (draft_note) out += *draft_note + "\n";
  // This return also skips the rollups. Nothing is lost for gaps_report, where a file in the
  // rollups has at least one symbol item in the list.
  if (gaps.empty()) return out + "No meaning gaps found.\n";
  out += fmt::format("Meaning gaps ({} actionable targets):\n", gaps.size());
  // The ordered map prints the categories alphabetically, whatever the order of the queue.
  std::map<std::string_view, std::size_t> counts;
  for (const Gap& g : gaps) ++counts[g.category];
  std::vector<std::string> count_items;
  for (const auto& [category, n] : counts) count_items.push_back(fmt::format("{}={}", category, n));
  out += fmt::format("Category counts: {}\n", fmt::join(count_items, ", "));
  for (const Gap& g : gaps) out += fmt::format("P{} [{}] {} - {}\n", g.priority, g.category, g.target, g.detail);
  if (!rollups.empty()) {
    // The sum is 64 bits wide because a single rollup's count may already be at the 32-bit limit.
    std::uint64_t underlying = 0;
    for (const FileRollup& r : rollups) underlying += r.gap_count;
    out += fmt::format("\nFile rollups ({}, {} underlying public-symbol gaps):\n", counted(rollups.size(), "file"),
                       underlying);
    for (const FileRollup& r : rollups) out += fmt::format("[file-docs] {} - {}\n", r.file, r.detail);
  }
  return out;
}

// Collects in a fixed order and leaves the ranking to render_report. An absent index, an
// unreadable project record or a failed draft ends it with an error and no partial report.
base::Result<std::string> gaps_report(const fs::path& root, bool draft) {
  const fs::path dir = index::index_dir(root);
  if (!files::has_project(dir)) return base::error(std::string(kNoIndex));
  auto read = cat_cmd::read_project(dir);
  if (!read) return read.error();
  const index::ProjectIndex& project = *read;
  const auto entries = files::or_empty(files::read_file_entries(dir));
  const auto symbols = files::or_empty(files::read_symbols(dir));
  const auto subsystems = files::or_empty(files::read_subsystems(dir));

  std::optional<std::string> draft_note;
  // The draft is written before any gap is collected, so its note is ready for the report; if
  // writing fails, that error is returned in place of the report.
  if (draft) {
    auto note = write_subsystem_draft(root, subsystems);
    if (!note) return note.error();
    draft_note = std::move(*note);
  }

  std::vector<Gap> gaps;
  if (auto g = manifest_gap(root)) gaps.push_back(std::move(*g));
  if (auto g = declarations_gap(root, project, subsystems)) gaps.push_back(std::move(*g));
  for (const index::FileEntry& f : entries) {
    // Only production files whose description nobody authored become items; files of other kinds
    // still give signals further down.
    if (f.file_kind != tarnwick::file_context::FileContextKind::Production || f.description_authored) continue;
    // The impact here is the bare weighted fan-in, or the plain one if the record has none. Unlike
    // reach it has no floor, so a file with no fan-in scores 0.
    gaps.push_back(Gap{f.path, std::string(file_meaning::authored_input(f.path)), kFileMeaning, f.fan_in,
                       f.weighted_fan_in.value_or(f.fan_in), 1});
  }

  // The keys are views into the paths of `entries`, which must stay unchanged while the map is in
  // use. If a path occurs twice, the later record wins.
  std::unordered_map<std::string_view, FileDocSignal> signals;
  for (const index::FileEntry& f : entries) {
    signals[f.path] = FileDocSignal{f.fan_in, f.weighted_fan_in.value_or(f.fan_in), f.description_authored};
  }
  const auto signal_of = [&](std::string_view file) -> std::optional<FileDocSignal> {
    const auto found = signals.find(file);
    return found == signals.end() ? std::nullopt : std::optional<FileDocSignal>(found->second);
  };
  const auto population = doc_population::DocumentationPopulation::from_index(entries, symbols);
  const std::vector<const PopulationRecord*> counted_records = population.counted_records();
  // One pass fills both the findings and the tallies, so the symbol items and the rollup counts
  // rest on the same judgement of each doc.
  std::vector<std::pair<const index::SymbolEntry*, DocGap>> findings;
  struct Tally {
    std::uint64_t missing = 0;
    std::uint64_t weak = 0;
  };
  std::map<std::string_view, Tally> tallies;
  for (const PopulationRecord* r : counted_records) {
    auto gap = doc_gap_of(*r->symbol);
    if (!gap) continue;
    Tally& t = tallies[r->symbol->file];
    // The conditional yields one of the two counters itself, not a copy, so the increment reaches
    // the tally.
    ++(weak(*gap) ? t.weak : t.missing);
    findings.emplace_back(r->symbol, std::move(*gap));
  }
  std::vector<FileRollup> rollups;
  for (const auto& [file, t] : tallies) {
    const auto signal = signal_of(file);
    std::vector<std::string> parts;
    // Two missing docs and one weak one read "3 public doc gaps: 2 missing docs, 1 weak doc"; a
    // count of zero is left out.
    if (t.missing != 0) parts.push_back(counted(t.missing, "missing doc"));
    if (t.weak != 0) parts.push_back(counted(t.weak, "weak doc"));
    const std::uint32_t gap_count = saturated(t.missing + t.weak);
    const std::string summary = fmt::format("{} public doc gaps: {}", gap_count, fmt::join(parts, ", "));
    const std::uint32_t impact = file_impact(signal, t.missing, t.weak);
    // The fan-in figures are left out when the plain fan-in is 0, even if the weighted one is not;
    // the impact still takes the weighted one into account.
    std::string detail = !signal || signal->fan_in == 0
                             ? fmt::format("{} (impact={}, {})", summary, impact, marker(signal))
                             : fmt::format("{} (impact={}, fan_in={}, weighted_fan_in={}, {})", summary, impact,
                                           signal->fan_in, signal->weighted_fan_in, marker(signal));
    rollups.push_back(FileRollup{std::string(file), std::move(detail), gap_count});
  }
  for (const auto& [symbol, gap] : findings) {
    const auto signal = signal_of(symbol->file);
    // The zeros are for display only. The impact is taken from the optional itself, so a missing
    // doc in a file without an index entry shows fan_in=0 and impact=3.
    const FileDocSignal shown = signal.value_or(FileDocSignal{});
    const std::uint32_t impact = symbol_impact(signal, gap);
    gaps.push_back(Gap{fmt::format("{}::{}", symbol->file, symbol->name),
                       fmt::format("{} (impact={}, fan_in={}, weighted_fan_in={}, {})", reason(gap), impact,
                                   shown.fan_in, shown.weighted_fan_in, marker(signal)),
                       weak(gap) ? kPublicSymbolWeakDoc : kPublicSymbolDoc, shown.fan_in, impact, 2});
  }

  doc_health::LoadedHistories histories;
  // Any entry named .git will do, a directory or the file that a linked worktree has. Without one
  // there are no staleness items and `histories` stays empty.
  if (entry_exists(root / ".git")) staleness_gaps(root, counted_records, histories, gaps);
  const auto health = doc_health::DocumentationHealth::from_index(root, entries, symbols, subsystems, &histories);
  return render_report(doc_health::render_health_card(health), draft_note, gaps, rollups);
}

// An error is returned before anything is printed. The report is written by its length, so percent
// signs or NUL bytes in a name go out as they are.
base::Status gaps_cmd(const fs::path& root, bool draft) {
  auto report = gaps_report(root, draft);
  if (!report) return report.error();
  (void)std::fwrite(report->data(), 1, report->size(), stdout);
  return base::ok();
}

}  // namespace morvex::commands::gaps_cmd
