// The architecture bundle's commands: generate, check, print and manifest.

#include "morvex/src/commands/architecture_generate_cmd.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <iostream>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/src/parallel.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/architecture_generate_cmd_files.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/diff_impact_cmd.hpp"
#include "morvex/src/commands/generate_cmd.hpp"
#include "morvex/src/index/freshness.hpp"
#include "morvex/src/index/git.hpp"

namespace morvex::commands::architecture_generate_cmd {

namespace fs = std::filesystem;
namespace ch = chapters_cmd;

namespace {

// The position of a word in this table is its RenderProfile::Value: parse casts the index to the
// enum and name() indexes with it. "human" sits at 1 because Human is 1, so a reordering or a new
// profile has to be made in both places.
constexpr std::string_view kProfiles[] = {"ai", "human", "reference"};
// Paired with BundleFormat::Value in the same way: "both" at index 2 is Both.
constexpr std::string_view kFormats[] = {"markdown", "json", "both"};

void write_stream(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

// The same model in two forms: the JSON text, which goes into the bundle as architecture.json, and
// its decoded value, from which the pages, the manifest and the health counts are made.
struct Model {
  std::string json;
  types::ArchitectureData data;
};

// The architecture model of the root as the builder writes it, validated and decoded.
base::Result<Model> build_model(const fs::path& root) {
  auto json = ch::render_data_json(root, std::nullopt, ch::Document::ArchitectureData);
  if (!json) return json.error();
  // The text is validated before it is decoded, so a broken model is reported by the validator's
  // own message and the decoder sees only text that passed.
  if (base::Status valid = ch::validate_architecture_data_json(*json); !valid) return valid.error();
  auto data = base::json::codec::from_json<types::ArchitectureData>(*json);
  if (!data) return base::error("typed architecture data could not be loaded: " + data.message());
  return Model{std::move(*json), std::move(*data)};
}

// Only the exact schema string passes. The error text spells out the expected name by hand, so it
// has to change together with kArchitectureSchema.
base::Status supported_schema(const types::ArchitectureData& data) {
  if (data.schema == types::kArchitectureSchema) return {};
  return base::error(
      fmt::format("unsupported architecture data schema '{}' \u2014 expected morvex-architecture/1", data.schema));
}

// A relative output directory is taken from the root, not from the working directory: root "/r"
// and out "docs/arch" give "/r/docs/arch".
fs::path bundle_dir_of(const fs::path& root, const fs::path& out) { return out.is_absolute() ? out : root / out; }

// For messages only: a path's bytes need not be valid UTF-8, so the result must not be used to
// open a file.
std::string displayed(const fs::path& path) { return base::unicode::to_valid_utf8(path.string()); }

// The head has to bring the first bullet itself, since only later findings get a separator:
// "failed:\n- " with "a" and "b" gives "failed:\n- a\n- b".
std::string joined_findings(std::string_view head, const std::vector<std::string>& findings) {
  std::string out(head);
  for (std::size_t i = 0; i < findings.size(); ++i) out.append(i ? "\n- " : "").append(findings[i]);
  return out;
}

}  // namespace

// The index of the matching word becomes the value: " Human " is reduced to "human", found at 1.
// Empty text matches no word and is an error, and the error quotes the reduced word, not the text
// as typed.
base::Result<RenderProfile> RenderProfile::parse(std::string_view text) {
  const std::string word = base::unicode::ascii_lower(base::unicode::trim(text));
  for (std::size_t i = 0; i < std::size(kProfiles); ++i) {
    if (word == kProfiles[i]) return RenderProfile{static_cast<Value>(i)};
  }
  return base::error(fmt::format("unsupported architecture profile '{}' \u2014 expected ai, human, or reference", word));
}

// No bounds check is made: the value has to be one of the enumerators.
std::string_view RenderProfile::name() const { return kProfiles[value]; }

base::Result<BundleFormat> BundleFormat::parse(std::string_view text) {
  const std::string word = base::unicode::ascii_lower(base::unicode::trim(text));
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (word == kFormats[i]) return BundleFormat{static_cast<Value>(i)};
  }
  return base::error(fmt::format("unsupported architecture format '{}' \u2014 expected markdown, json, or both", word));
}

std::string_view BundleFormat::name() const { return kFormats[value]; }

// ----- generate -------------------------------------------------------------------------

fs::path resolve_output_dir(const fs::path& root, const fs::path& out) { return bundle_dir_of(root, out); }

// The set is keyed by page name, so when two subsystems give one name the later page in model
// order replaces the earlier. "a b" and "a-b" both become "a-b.md".
DocumentSet render_documents(const types::ArchitectureData& model, std::string_view json, BundleFormat format,
                             RenderProfile profile) {
  DocumentSet docs;
  // Both tests exclude the opposite format instead of naming their own, which lets Both pass
  // through each of them.
  if (format.value != BundleFormat::Json) {
    for (Page& page : ordered_markdown_pages(model, profile)) docs[page.name] = std::move(page.text);
  }
  if (format.value != BundleFormat::Markdown) {
    std::string text(json);
    // The file ends in a newline even when the model text does not; the manifest's digest is of
    // these final bytes, not of the text passed in.
    if (text.empty() || !text.ends_with('\n')) text.push_back('\n');
    docs["architecture.json"] = std::move(text);
  }
  return docs;
}

// The options are parsed before the model is built, so a mistyped word costs nothing. All pages
// and the manifest text are then made in memory, and the bundle directory is created and written
// only once they are complete.
base::Result<ArchitectureGenerateReport> architecture_generate(const fs::path& root, const fs::path& out,
                                                               const ArchitectureGenerateOptions& options) {
  auto profile = RenderProfile::parse(options.profile);
  if (!profile) return profile.error();
  auto format = BundleFormat::parse(options.format);
  if (!format) return format.error();
  auto model = build_model(root);
  if (!model) return model.error();
  if (base::Status s = supported_schema(model->data); !s) return s.error();
  auto project = load_project_index(root);
  if (!project) return project.error();
  const fs::path dir = resolve_output_dir(root, out);
  const DocumentSet docs = render_documents(model->data, model->json, *format, *profile);
  std::vector<std::string> paths;
  std::set<std::string> new_paths;
  // The list becomes the report, the set tells clean_orphans what to keep. Neither holds
  // "manifest.json" yet, as it is no document with a digest of its own.
  for (const auto& [path, _] : docs) {
    paths.push_back(path);
    new_paths.insert(path);
  }
  // The bundle's own paths are passed so that they stay out of the recorded inputs. Otherwise a
  // bundle written under the root would change its own inputs and be stale as soon as it was made.
  ArchitectureManifest manifest =
      manifest_for(model->data, *project, *format, *profile, docs, projection_output_paths(root, dir, paths));
  // Without a commit there is no point in history to tie the health to, so none is recorded and a
  // later check builds the model again to get it.
  if (std::string head = generate_cmd::head_commit(root); !head.empty()) {
    manifest.documentation_health = RecordedHealth{std::move(head), documentation_health_summary(model->data)};
  }
  auto text = manifest_json(manifest);
  if (!text) return base::error("failed to serialize architecture manifest: " + text.message());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", displayed(dir), ec.message()));
  // Has to come before the new manifest is written: the files to remove are those the prior
  // manifest declared, and that list is lost once it is replaced.
  if (options.clean) {
    if (base::Status s = clean_orphans(dir, new_paths); !s) return s.error();
  }
  // The documents go first and the manifest last. If a write fails between them, the prior
  // manifest is still there and a check finds the replaced documents not matching its digests.
  for (const auto& [path, bytes] : docs) {
    if (base::Status s = write_atomic(dir / path, bytes); !s) {
      return base::error(fmt::format("failed to write {}: {}", path, s.message()));
    }
  }
  if (base::Status s = write_atomic(dir / "manifest.json", *text); !s) {
    return base::error("failed to write manifest.json: " + s.message());
  }
  // Added after the write, so the count shown to the user includes the manifest: five pages are
  // reported as 6 documents.
  paths.emplace_back("manifest.json");
  return ArchitectureGenerateReport{dir, model->data.project.source_commit, std::move(paths)};
}

base::Status architecture_generate_cmd(const fs::path& root, const fs::path& out,
                                       const ArchitectureGenerateOptions& options) {
  auto report = architecture_generate(root, out, options);
  if (!report) return report.error();
  const std::string commit =
      report->source_commit.empty() ? std::string("(no git history at index generation)") : report->source_commit;
  write_stream(stdout, fmt::format("Wrote {} architecture document(s) to {} (source commit: {})\n",
                                   report->written.size(), displayed(report->output_dir), commit));
  return {};
}

// ----- check ----------------------------------------------------------------------------

namespace {

// The verification, with the manifest it read for the evaluation. The inputs, the
// documents and the walk for new files are read on the process's workers; the findings
// keep their order.
std::variant<ArchitectureCheckReport, ArchitectureCheckError> verify_bundle(const fs::path& root, const fs::path& out,
                                                                            const ArchitectureCheckOptions& options,
                                                                            ArchitectureManifest& manifest_out) {
  using Error = ArchitectureCheckError;
  // A word that is no profile at all is a usage error. A valid one goes on, as typed, to
  // manifest_contract_problems, whose answers count as findings and so make the bundle stale.
  if (auto profile = RenderProfile::parse(options.profile); !profile) return Error{Error::Usage, profile.message()};
  const fs::path dir = bundle_dir_of(root, out);
  const fs::path manifest_path = dir / "manifest.json";
  auto manifest = read_manifest(manifest_path);
  // A manifest that cannot be read is a usage error, not staleness, so the command returns an
  // ordinary error for it and does not exit with 3.
  if (!manifest) return Error{Error::Usage, manifest.message()};

  // Contract problems do not stop the check; they open the list, and the digests are still
  // compared so that one run shows every finding.
  std::vector<std::string> findings = manifest_contract_problems(*manifest, options.profile);
  const std::vector<ManifestInput>& input_list = manifest->inputs;
  const std::vector<ManifestDocument>& document_list = manifest->documents;
  // Each input and document: its finding, if any, computed on a worker.
  std::vector<std::optional<std::string>> input_findings(input_list.size());
  // One slot for each entry: a worker writes only the slot of its own index, which needs no lock
  // and keeps manifest order whatever order the tasks finish in.
  std::vector<std::optional<std::string>> document_findings(document_list.size());
  // These flags are packed bits, where neighbours share a byte. They are therefore set on this
  // thread before the workers start and only read by them.
  std::vector<bool> input_read(input_list.size(), false);
  std::vector<bool> document_read(document_list.size(), false);
  // Which entries are read: a safe path, met for the first time.
  const auto sort_out = [](const auto& list, std::string_view duplicate, std::vector<std::optional<std::string>>& found,
                           std::vector<bool>& read, std::set<std::string>& seen) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& path = list[i].path;
      // The paths come from a file on disk and are joined to a directory below. One such as "../x"
      // would lead out of it, so it becomes a finding and is not opened.
      if (!is_safe_generated_path(path)) {
        found[i] = fmt::format("unsafe generated path in prior manifest: '{}'", path);
      } else if (!seen.insert(path).second) {
        // Only the repeat is reported; the first entry of that path is still read. For "a", "a"
        // slot 0 is compared and slot 1 holds the duplicate finding.
        found[i] = fmt::format("{}: {}", duplicate, path);
      } else {
        read[i] = true;
      }
    }
  };
  // Besides catching duplicates, this set later tells which indexable files the manifest already
  // knows.
  std::set<std::string> inputs;
  std::set<std::string> documents;
  sort_out(input_list, "duplicate manifest input", input_findings, input_read, inputs);
  sort_out(document_list, "duplicate generated document", document_findings, document_read, documents);
  std::vector<std::string> document_paths;
  for (const ManifestDocument& doc : document_list) document_paths.push_back(doc.path);
  std::vector<std::string> indexable;
  // Task 0 is the walk, then come the inputs, then the documents. With 2 inputs and 3 documents
  // there are 6 tasks: task 2 is input 1, and task 3 is document 3 - 1 - 2 = 0.
  const std::size_t tasks = 1 + input_list.size() + document_list.size();
  // The tasks write to locals by reference and the results are used right after, so the call must
  // not return before every task is done.
  base::parallel::for_each_index(tasks, 0, [&](std::size_t task) {
    if (task == 0) {
      indexable = index::freshness::current_indexable_files(root);
      return;
    }
    if (task <= input_list.size()) {
      const std::size_t i = task - 1;
      if (!input_read[i]) return;
      const ManifestInput& input = input_list[i];
      const std::optional<std::string> digest = index::freshness::hash_current_file(root / input.path);
      // No digest means the file could not be hashed, and it is reported as missing.
      if (!digest) {
        input_findings[i] = fmt::format("changed input: {} (missing)", input.path);
      } else if (*digest != input.digest) {
        input_findings[i] = fmt::format("changed input: {} (digest mismatch)", input.path);
      }
      return;
    }
    const std::size_t i = task - 1 - input_list.size();
    if (!document_read[i]) return;
    const ManifestDocument& doc = document_list[i];
    // The text of the read has two meanings: the file's bytes on success, the reason when the
    // state is Failed. The state has to be looked at before the text is hashed.
    const BundleRead read = read_bundle_file(dir / doc.path);
    if (read.state == BundleRead::Missing) {
      document_findings[i] = fmt::format("modified document: {} (missing)", doc.path);
    } else if (read.state == BundleRead::Failed) {
      document_findings[i] = fmt::format("modified document: {} (could not read: {})", doc.path, read.text);
    } else if (sha256(read.text) != doc.sha256) {
      document_findings[i] = fmt::format("modified document: {} (digest mismatch)", doc.path);
    }
  });
  // Findings are gathered in a fixed order: contract, inputs, new files, documents.
  for (auto& f : input_findings) {
    if (f) findings.push_back(std::move(*f));
  }
  const std::set<std::string> excluded = projection_output_paths(root, dir, document_paths);
  for (const std::string& path : indexable) {
    // The bundle's own files are not inputs, and a path in the manifest was judged above. A
    // changed "a.cpp" is thus listed once, as a digest mismatch, and not again as new.
    if (excluded.contains(path) || inputs.contains(path)) continue;
    findings.push_back(fmt::format("changed input: {} (new indexable file)", path));
  }
  for (auto& f : document_findings) {
    if (f) findings.push_back(std::move(*f));
  }

  // One finding is enough to make the bundle stale, and manifest_out is then left as the caller
  // passed it.
  if (!findings.empty()) return Error{Error::Stale, joined_findings("architecture bundle check failed:\n- ", findings)};
  // The counts are taken before the manifest is moved out on the next line.
  ArchitectureCheckReport report{manifest_path, manifest->inputs.size(), manifest->documents.size()};
  manifest_out = std::move(*manifest);
  return report;
}

}  // namespace

// Only the profile is read from the options here; the two policy flags take effect in
// architecture_check_evaluate. The manifest is dropped.
std::variant<ArchitectureCheckReport, ArchitectureCheckError> architecture_check(
    const fs::path& root, const fs::path& out, const ArchitectureCheckOptions& options) {
  ArchitectureManifest manifest;
  return verify_bundle(root, out, options, manifest);
}

DocumentationHealthSummary documentation_health_summary(const types::ArchitectureData& model) {
  const auto& docs = model.freshness.authored_documentation;
  const auto& coverage = model.coverage;
  DocumentationHealthSummary s;
  s.authored_fresh = docs.fresh;
  s.authored_stale = docs.stale;
  s.authored_unavailable = docs.unavailable;
  s.authored_unsupported = docs.unsupported;
  s.production_files = coverage.production_files;
  // The comparison keeps the unsigned result from wrapping: 10 production files with 7 assigned
  // give 3, while 5 with 7 assigned give 0.
  s.unassigned_production_files = coverage.production_files > coverage.assigned_production_files
                                      ? coverage.production_files - coverage.assigned_production_files
                                      : 0;
  for (const auto& subsystem : model.subsystems) {
    // The comparison adds 1 or 0. A file listed under two subsystems is counted under each.
    for (const auto& file : subsystem.files) s.proposed_descriptions += file.description.provenance == "proposed";
  }
  return s;
}

namespace {

// A run that did not finish, or finished with a failure, gives false and leaves `out` untouched.
bool git_succeeds(const fs::path& root, const std::vector<std::string>& args, std::string* out = nullptr) {
  const base::process::Outcome outcome = index::git::run(root, args, std::chrono::seconds(30));
  const auto* finished = std::get_if<base::process::Finished>(&outcome);
  if (finished == nullptr || !finished->success()) return false;
  if (out != nullptr) *out = finished->out;
  return true;
}

// The documentation health a fresh bundle recorded, when it still holds: the index
// describes the bundle's inputs, and the history of every input reads as it did (the
// recorded commit is the current one, or an ancestor of it that no later commit
// changed an input from). Otherwise none, and the model is built again.
std::optional<DocumentationHealthSummary> recorded_health(const fs::path& root, const fs::path& out,
                                                          const ArchitectureManifest* manifest) {
  const fs::path dir = bundle_dir_of(root, out);
  if (!manifest->documentation_health) return std::nullopt;
  auto project = load_project_index(root);
  if (!project) return std::nullopt;
  std::vector<std::string> document_paths;
  for (const ManifestDocument& doc : manifest->documents) document_paths.push_back(doc.path);
  // verify_bundle compared the files on disk with the manifest; this compares the index with it.
  // Paths, digests and order all have to agree, so an index behind the files sends the caller to a
  // new model.
  if (manifest_inputs(*project, projection_output_paths(root, dir, document_paths)) != manifest->inputs) {
    return std::nullopt;
  }
  // One look at the commits on either side of the recorded one and HEAD: a commit only
  // the recorded one reaches means it is no ancestor; a commit since that names an input
  // (merges against each parent) means that input's history moved.
  // The manifest is outside input: only an object name goes to git, after the options.
  const std::string& then = manifest->documentation_health->commit;
  // Accepts only a full object name, 40 or 64 lower-case hexadecimal digits. "HEAD", a shortened
  // name or anything starting with "-" is refused, at the cost of building the model again.
  if ((then.size() != 40 && then.size() != 64) ||
      !std::all_of(then.begin(), then.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  std::string since;
  // Three dots select the commits that only one side reaches, and %m marks them "<" for HEAD's
  // side and ">" for the recorded one. Without rename detection a moved file is listed under its
  // old name too, so moving an input away is noticed. When both commits are the same the output is
  // empty and the record holds.
  if (!git_succeeds(root, {"log", "--left-right", "-m", "--no-renames", "--name-only", "-z", "--format=%x01%m",
                           "--end-of-options", "HEAD..." + then, "--"},
                    &since)) {
    return std::nullopt;
  }
  std::set<std::string_view> inputs;
  for (const ManifestInput& input : manifest->inputs) inputs.insert(input.path);
  for (const std::string& token : diff_impact_cmd::changed_files(since)) {
    // The recorded commit's side has a commit HEAD does not reach, as after a rebase or a reset.
    if (token == "\x01>") return std::nullopt;
    if (token == "\x01<") continue;
    // A commit's first name follows the line of its mark.
    const std::string_view name = std::string_view(token).substr(token.starts_with('\n') ? 1 : 0);
    if (inputs.contains(name)) return std::nullopt;
  }
  return manifest->documentation_health->summary;
}

}  // namespace

// A usage error becomes the error of the result, while staleness is an outcome. Health and
// policies are looked at only for a bundle that passed the verification, so a stale one is never
// also reported as a policy failure.
base::Result<ArchitectureCheckOutcome> architecture_check_evaluate(const fs::path& root, const fs::path& out,
                                                                   const ArchitectureCheckOptions& options) {
  ArchitectureManifest manifest;
  auto verified = verify_bundle(root, out, options, manifest);
  if (auto* e = std::get_if<ArchitectureCheckError>(&verified)) {
    if (e->kind == ArchitectureCheckError::Usage) return base::error(e->message);
    return ArchitectureCheckOutcome{outcome::Stale{e->message}};
  }
  DocumentationHealthSummary summary;
  // The recorded summary saves building the whole model; both branches give the same kind of
  // counts, and the policies below do not know which was taken.
  if (auto recorded = recorded_health(root, out, &manifest)) {
    summary = *recorded;
  } else {
    auto model = build_model(root);
    if (!model) return model.error();
    summary = documentation_health_summary(model->data);
  }
  std::vector<std::string> violations;
  // Both policies are tested before returning, so one run can report two violations. A count above
  // zero without its flag is only shown.
  if (options.fail_on_stale_docs && summary.authored_stale != 0) {
    violations.push_back(fmt::format(
        "--fail-on-stale-docs: {} authored documentation comment(s) are stale (unavailable and unsupported "
        "evidence is not counted)",
        summary.authored_stale));
  }
  if (options.fail_on_unassigned && summary.unassigned_production_files != 0) {
    violations.push_back(
        fmt::format("--fail-on-unassigned: {} of {} production file(s) are not assigned to a declared subsystem",
                    summary.unassigned_production_files, summary.production_files));
  }
  if (!violations.empty()) return ArchitectureCheckOutcome{outcome::PolicyFailed{std::move(violations), summary}};
  return ArchitectureCheckOutcome{outcome::Fresh{std::get<ArchitectureCheckReport>(verified), summary}};
}

// Ends without a newline, which the callers add. The unassigned files come before the total:
// "3/10" means 3 of 10 have no subsystem.
std::string render_documentation_health(const DocumentationHealthSummary& s) {
  return fmt::format(
      "Documentation health (advisory unless a --fail-on-* flag is set):\n- Authored docs: {} fresh, {} stale, {} "
      "unavailable, {} unsupported\n- Production files unassigned to a subsystem: {}/{}\n- Proposed (heuristic) "
      "file descriptions: {}",
      s.authored_fresh, s.authored_stale, s.authored_unavailable, s.authored_unsupported,
      s.unassigned_production_files, s.production_files, s.proposed_descriptions);
}

std::string render_fresh_check(const ArchitectureCheckReport& report, const DocumentationHealthSummary& summary) {
  return fmt::format("Architecture bundle is fresh: {} input(s), {} document(s), manifest {}\n{}", report.inputs,
                     report.documents, displayed(report.manifest), render_documentation_health(summary));
}

namespace {

// Ends the process from this thread once both streams, C++ and C, are flushed: no
// envelope of the front end follows.
[[noreturn]] void end_process(int code) {
  // std::_Exit runs no destructors or exit handlers and need not write out buffered text, so
  // anything still held in a stream has to be flushed here.
  std::cout.flush();
  std::cerr.flush();
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

// Returns only for a fresh bundle or an error. The other two outcomes end the process, which is
// why nothing is returned after the last line.
base::Status architecture_check_cmd(const fs::path& root, const fs::path& out, const ArchitectureCheckOptions& options) {
  auto evaluated = architecture_check_evaluate(root, out, options);
  if (!evaluated) return evaluated.error();
  if (const auto* fresh = std::get_if<outcome::Fresh>(&*evaluated)) {
    write_stream(stdout, render_fresh_check(fresh->report, fresh->summary) + "\n");
    return {};
  }
  if (const auto* stale = std::get_if<outcome::Stale>(&*evaluated)) {
    write_stream(stderr, fmt::format("architecture check: projection is STALE (exit {}) \u2014 regenerate with "
                                     "`morvex architecture generate`\n{}\n",
                                     3, stale->message));
    end_process(3);
  }
  // Fresh has returned and Stale has ended the process by now, so this is the one alternative
  // left. The health counts go to standard output and the violations to standard error.
  const auto& failed = std::get<outcome::PolicyFailed>(*evaluated);
  write_stream(stdout, render_documentation_health(failed.summary) + "\n");
  std::string err = fmt::format("architecture check: documentation-health policy FAILED (exit {})\n", 4);
  for (const std::string& v : failed.violations) err += "- " + v + "\n";
  write_stream(stderr, err);
  end_process(4);
}

// ----- print and manifest ---------------------------------------------------------------

base::Result<std::string> architecture_print(const fs::path& root, const ArchitecturePrintOptions& options) {
  auto profile = RenderProfile::parse(options.profile);
  if (!profile) return profile.error();
  auto model = build_model(root);
  if (!model) return model.error();
  if (base::Status s = supported_schema(model->data); !s) return s.error();
  std::vector<Page> pages = ordered_markdown_pages(model->data, *profile);
  if (options.subsystem) {
    // Names are compared as page stems, so "my core" also finds a subsystem called "my-core".
    const std::string stem = safe_page_name(*options.subsystem);
    // The model is asked, not the page list: "README" has a page but is an unknown subsystem
    // unless one is declared by that name.
    const bool known = std::any_of(model->data.subsystems.begin(), model->data.subsystems.end(),
                                   [&](const auto& s) { return safe_page_name(s.name) == stem; });
    if (!known) {
      return base::error(
          fmt::format("unknown subsystem '{}' \u2014 not present in the architecture model", *options.subsystem));
    }
    std::erase_if(pages, [&](const Page& p) { return p.name != stem + ".md"; });
  }
  std::string text;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Every page already ends in a newline, so the rule gets a blank line above it. Directly under
    // a line of text, Markdown would read "---" as a heading underline.
    if (i) text += "\n---\n\n";
    text += pages[i].text;
    if (text.empty() || !text.ends_with('\n')) text += '\n';
  }
  return text;
}

base::Status architecture_print_cmd(const fs::path& root, const ArchitecturePrintOptions& options) {
  auto text = architecture_print(root, options);
  if (!text) return text.error();
  write_stream(stdout, *text);
  return {};
}

// Looks at the manifest alone; no input or document is read, so a stale bundle can still be shown.
// What is printed is the decoded manifest written anew, not the file's own bytes.
base::Status architecture_manifest_cmd(const fs::path& root, const fs::path& out, std::string_view profile) {
  if (auto parsed = RenderProfile::parse(profile); !parsed) return parsed.error();
  auto manifest = read_manifest(bundle_dir_of(root, out) / "manifest.json");
  if (!manifest) return manifest.error();
  const std::vector<std::string> problems = manifest_contract_problems(*manifest, profile);
  if (!problems.empty()) return base::error(joined_findings("invalid architecture manifest:\n- ", problems));
  auto text = manifest_json(*manifest);
  if (!text) return base::error("failed to serialize architecture manifest: " + text.message());
  write_stream(stdout, *text + "\n");
  return {};
}

}  // namespace morvex::commands::architecture_generate_cmd
