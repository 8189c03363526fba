// The pipeline that reads the index and renders either document, the two commands that
// print them, and the schema check of the architecture data.

#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "base/src/enum_words.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/provenance.hpp"
#include "morvex/src/version.hpp"

namespace morvex::commands::chapters_cmd {

namespace fs = std::filesystem;
namespace files = index::files;
namespace mt = config::morvex_toml;

namespace {

// A required index file into `into`, or the message that ends the call.
template <class T>
base::Status take(T& into, files::Read<T> read) {
  // Undecodable content is reported as "failed to parse", whatever else went wrong as "failed to
  // read"; both messages name the path and the cause.
  if (auto* failure = std::get_if<files::ReadFailure>(&read)) {
    const char* verb = failure->kind == files::FailureKind::Undecodable ? "parse" : "read";
    return base::error(fmt::format("failed to {} {}: {}", verb, failure->path.string(), failure->cause));
  }
  // Reached after a successful read only, so on failure `into` keeps what it held before.
  into = std::move(std::get<T>(read));
  return base::ok();
}

// Failed writes are ignored.
void write_stream(std::FILE* stream, std::string_view text, std::string_view end = {}) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  if (!end.empty()) (void)std::fwrite(end.data(), 1, end.size(), stream);
  (void)std::fflush(stream);
}

// The text and one line feed on standard output.
void print_document(std::string_view text) { write_stream(stdout, text, "\n"); }

// Joins the names with ", " in the order of the vector. The unknown-subsystem message relies on
// the caller having sorted it.
std::string subsystem_names(const std::vector<index::SubsystemIndex>& subsystems) {
  std::string out;
  for (const index::SubsystemIndex& s : subsystems) {
    if (!out.empty()) out += ", ";
    out += s.name;
  }
  return out;
}

types::ArchitectureCoverage coverage_of(const doc_health::DocumentationHealth& h) {
  // The values are matched to the fields by position, so this order must follow the declaration of
  // ArchitectureCoverage. Swapping two counts could still compile and would put them under the
  // wrong names.
  return {h.public_symbol_presence.numerator,
          h.public_symbol_presence.denominator,
          h.public_symbol_quality.numerator,
          h.public_symbol_quality.denominator,
          h.authored_file_meaning.numerator,
          h.authored_file_meaning.denominator,
          h.production_file_accounting.numerator,
          h.exclusions.total};
}

}  // namespace

base::Result<IndexRecords> read_index_records(const fs::path& root) {
  const fs::path dir = index::index_dir(root);
  std::error_code ec;
  // The error_code overload reports a failed status call through `ec` instead of throwing. Such a
  // failure ends in the same message as an absent project file.
  const fs::file_status project_status = fs::status(dir / files::kProjectFile, ec);
  if (ec || !fs::exists(project_status)) return base::error("No index found \u2014 run morvex generate first");

  IndexRecords out;
  // In this order, each only after the one before it has read.
  base::Status read = take(out.project, files::read_project(dir));
  // Once one read fails, `read` stays false and the later files are not opened, so the error
  // returned is that of the first failure.
  if (read) read = take(out.subsystems, files::read_subsystems(dir));
  if (read) read = take(out.files, files::read_file_entries(dir));
  if (read) read = take(out.symbols, files::read_symbols(dir));
  if (!read) return read.error();

  // Without edges both documents go on, but a damaged file must not pass for an
  // architecture without dependencies.
  auto edges = files::read_edges(dir);
  // Three outcomes: a list is taken over, an absent file leaves `edges` empty without a word, and
  // any other failure does the same but warns.
  if (auto* edge_list = std::get_if<std::vector<index::EdgeRecord>>(&edges)) {
    out.edges = std::move(*edge_list);
  } else if (const auto& failure = std::get<files::ReadFailure>(edges); failure.kind != files::FailureKind::Missing) {
    // The warning goes to standard error so that the JSON document on standard output stays
    // parseable.
    write_stream(stderr, fmt::format("warning: ignoring {}: {}; dependencies are missing until `morvex generate` "
                                     "rewrites it\n",
                                     failure.path.string(), failure.cause));
  }
  return out;
}

base::Result<std::string> render_records(const fs::path& root, IndexRecords records,
                                         const std::optional<std::string>& subsystem, Document document) {
  const bool chapters_doc = document == Document::Chapters;
  const index::ProjectIndex& project = records.project;
  const FileHashes& hashes = project.file_hashes;
  // `records` was passed by value, so this sorts the function's own data. Chapters and the names
  // in the unknown-subsystem message both follow this order.
  sort_into_subsystem_order(records.subsystems);
  const summary_cmd::SubsystemNames declared = summary_cmd::declared_subsystem_names(root);
  // Membership here counts every subsystem of the index, while the ledger below counts only those
  // whose names are declared.
  const FileMembership membership = file_membership_map(records.subsystems);

  // What only one of the documents shows is computed only for it.
  CoverageLedger ledger;
  if (chapters_doc) {
    ledger = coverage_ledger(records.files, declared_membership_map(records.subsystems, declared), hashes);
  }
  doc_health::DocumentationHealth health =
      doc_health::DocumentationHealth::from_index(root, records.files, records.symbols, records.subsystems);
  // Built from the whole index, before any choice of one subsystem, so a single chapter is still
  // given the dependencies that cross into other subsystems.
  const SubsystemDependencyMap dependencies = subsystem_dependency_map(records.edges, membership, hashes);
  mt::ArchitectureIntentDecl intent;
  types::ArchitectureDependencyAnalysis analysis;
  // For the chapters document, `intent` and `analysis` stay empty and their declarations are not
  // loaded.
  if (!chapters_doc) {
    intent = mt::load_architecture_intent(root);
    analysis = architecture_dependency_analysis(root, records.edges, membership, hashes, dependencies,
                                                mt::load_architecture_dependency_rules(root));
  }

  // Without this check an unknown name would match nothing in the chapter loop and yield a
  // document with no chapters instead of an error.
  if (subsystem && std::none_of(records.subsystems.begin(), records.subsystems.end(),
                                [&](const index::SubsystemIndex& s) { return s.name == *subsystem; })) {
    return base::error(
        fmt::format("unknown subsystem '{}' \u2014 available: {}", *subsystem, subsystem_names(records.subsystems)));
  }

  // The lookups built from here on hold pointers into `records`, so its vectors must not be
  // resized or reordered while the chapters are being built.
  const FileEntryMap entries = file_entry_map(records.files);
  const auto population = doc_population::DocumentationPopulation::from_index(records.files, records.symbols);
  const SymbolsByFile by_file = symbols_by_file(population);
  std::vector<Chapter> chapters;
  for (const index::SubsystemIndex& s : records.subsystems) {
    // The choice narrows the chapter list alone. Health, the ledger and the dependency analysis
    // have already been computed over the whole index.
    if (subsystem && s.name != *subsystem) continue;
    chapters.push_back(build_chapter(s, declared, entries, by_file, hashes, dependencies));
  }

  const std::string purpose_provenance =
      std::string(base::enum_words::word(provenance::project_purpose(root, project.one_liner)));

  // The moves below are possible because this branch returns: nothing after it sees the emptied
  // `health`, `ledger` or `chapters`.
  if (chapters_doc) {
    ChaptersDoc doc;
    doc.project = {project.name,         project.one_liner,    purpose_provenance, project.language_primary,
                   project.languages,    project.generated_at, project.generated_at_commit};
    doc.file_meaning = file_meaning::FileMeaningCoverage::from_index(records.files);
    doc.documentation_health = std::move(health);
    doc.coverage_ledger = std::move(ledger);
    doc.chapters = std::move(chapters);
    return base::json::codec::to_json(doc);
  }

  types::ArchitectureData data;
  data.schema = std::string(types::kArchitectureSchema);
  // Filled by position like the chapters project above, but here the one-liner and its provenance
  // form a nested pair, and two version strings close the list.
  data.project = {project.name,
                  {project.one_liner, purpose_provenance},
                  project.language_primary,
                  project.languages,
                  project.generated_at,
                  project.generated_at_commit,
                  std::string(version::morvex_version),
                  project.tarnwick_version};
  // Both freshness values are asked for here: one is computed from the root, the files and the
  // project record, the other comes from the health object.
  data.freshness = {projection_freshness(root, records.files, project), health.architecture_freshness()};
  data.coverage = coverage_of(health);
  data.intent = architecture_intent(intent.system, records.symbols, hashes);
  for (Chapter& chapter : chapters) {
    // The lookup is a statement of its own because the call below moves the chapter away, and its
    // name has to be read before that. A subsystem without declared facts passes a null pointer.
    const auto declared_facts = intent.subsystem_non_responsibility.find(chapter.subsystem);
    data.subsystems.push_back(architecture_subsystem(
        std::move(chapter),
        declared_facts == intent.subsystem_non_responsibility.end() ? nullptr : &declared_facts->second,
        records.symbols, hashes));
  }
  data.dependency_analysis = std::move(analysis);
  // Declared flows are loaded from the root and computed ones derived from files and edges.
  // flow_lists takes both and returns the two lists that the document stores separately.
  FlowLists flows =
      flow_lists(mt::load_architecture_flows(root),
                 architecture_flows(root, records.files, hashes, records.edges, membership), records.symbols, hashes);
  data.flows = std::move(flows.flows);
  data.reference_flows = std::move(flows.reference_flows);
  return base::json::codec::to_json(data);
}

base::Result<std::string> render_data_json(const fs::path& root, const std::optional<std::string>& subsystem,
                                           Document document) {
  // The one place where reading and rendering are joined. A read failure is passed on unchanged,
  // and the records are moved so that render_records can reorder them without a copy.
  auto records = read_index_records(root);
  if (!records) return records.error();
  return render_records(root, std::move(*records), subsystem, document);
}

base::Status chapters_cmd(const fs::path& root, const std::optional<std::string>& subsystem) {
  auto text = render_data_json(root, subsystem, Document::Chapters);
  if (!text) return text.error();
  print_document(*text);
  return base::ok();
}

base::Status architecture_data_cmd(const fs::path& root, const std::optional<std::string>& subsystem, bool json) {
  // Checked before the index is touched, so a call without --json gets this message even where no
  // index exists.
  if (!json) return base::error("morvex architecture data currently requires --json");
  auto text = render_data_json(root, subsystem, Document::ArchitectureData);
  if (!text) return text.error();
  // The text is decoded again and checked before printing, so a document that fails leaves
  // standard output empty.
  if (base::Status valid = validate_architecture_data_json(*text); !valid) return valid;
  print_document(*text);
  return base::ok();
}

base::Status validate_architecture_data_json(std::string_view text) {
  auto data = base::json::codec::from_json<types::ArchitectureData>(text);
  // Decoding comes first, since the schema name can be compared only once the text has the
  // expected shape. Text that does not decode is "invalid"; text that decodes but carries another
  // schema name is "unsupported".
  if (!data) {
    return base::error(fmt::format("invalid {} document: {}", types::kArchitectureSchema, data.message()));
  }
  if (data->schema != types::kArchitectureSchema) {
    return base::error(
        fmt::format("unsupported architecture schema '{}' (expected {})", data->schema, types::kArchitectureSchema));
  }
  return base::ok();
}

}  // namespace morvex::commands::chapters_cmd
