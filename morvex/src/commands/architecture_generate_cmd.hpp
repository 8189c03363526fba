#pragma once
// The architecture bundle: the Markdown pages rendered from the architecture model,
// the manifest that records what a bundle was made from, the writer that puts both on
// disk, and the commands that generate, check, print and show a bundle. The pages are
// pure functions of (model, profile); the manifest reader and the check hold no
// front-end code, since the product links them for its governance export.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/json/codec.hpp"
#include "base/src/result.hpp"
#include "morvex/src/index.hpp"
#include "morvex/src/types.hpp"

namespace morvex::commands::architecture_generate_cmd {

inline constexpr std::string_view kDocsSchema = "morvex-architecture-docs/1";

// ----- profiles and formats ---------------------------------------------------------

struct RenderProfile {
  enum Value : std::uint8_t { Ai, Human, Reference };
  Value value = Ai;
  // Trimmed and ASCII-lower-cased, then one of "ai", "human", "reference".
  static base::Result<RenderProfile> parse(std::string_view text);
  std::string_view name() const;
  friend bool operator==(const RenderProfile&, const RenderProfile&) = default;
};

struct BundleFormat {
  enum Value : std::uint8_t { Markdown, Json, Both };
  Value value = Markdown;
  static base::Result<BundleFormat> parse(std::string_view text);
  std::string_view name() const;
  friend bool operator==(const BundleFormat&, const BundleFormat&) = default;
};

// ----- pages ------------------------------------------------------------------------

struct Page {
  std::string name;
  std::string text;
  friend bool operator==(const Page&, const Page&) = default;
};

// README, SYSTEM, DEPENDENCIES, FLOWS, HEALTH, then one page per subsystem in model
// order; two subsystems can give pages of one name.
std::vector<Page> ordered_markdown_pages(const types::ArchitectureData& model, RenderProfile profile);

// A subsystem's page file stem: ASCII letters, digits and "_" kept, every other code
// point one "-"; "subsystem" for an empty name.
std::string safe_page_name(std::string_view name);

void render_fact(std::string& page, const types::ArchitectureFact& fact);
void render_facts_or_missing(std::string& page, const std::vector<types::ArchitectureFact>& facts,
                             std::string_view label);
void render_fact_section(std::string& page, std::string_view heading,
                         const std::vector<types::ArchitectureFact>& facts, std::string_view label);

// Whether a curated flow touches a symbol: a node naming it in its place, or a fact
// anchored over its lines. The trigger is not consulted.
bool flow_mentions_symbol(const types::ArchitectureFlow& flow, const types::ArchitectureSymbol& symbol);

// ----- the manifest ---------------------------------------------------------------------

struct ManifestInput {
  std::string path;
  std::string digest;
  friend bool operator==(const ManifestInput&, const ManifestInput&) = default;
};

struct ManifestDocument {
  std::string path;
  std::string sha256;
  friend bool operator==(const ManifestDocument&, const ManifestDocument&) = default;
};

struct DocumentationHealthSummary {
  std::uint64_t authored_fresh = 0;
  std::uint64_t authored_stale = 0;
  std::uint64_t authored_unavailable = 0;
  std::uint64_t authored_unsupported = 0;
  std::uint64_t production_files = 0;
  std::uint64_t unassigned_production_files = 0;
  std::uint64_t proposed_descriptions = 0;
  friend bool operator==(const DocumentationHealthSummary&, const DocumentationHealthSummary&) = default;
};

// The documentation health of the model a bundle was made from, and the commit whose
// history it was read at. While the bundle is fresh and no commit since touched one of
// its inputs, the history says the same of every input, and a check reports these.
struct RecordedHealth {
  std::string commit;
  DocumentationHealthSummary summary;
  friend bool operator==(const RecordedHealth&, const RecordedHealth&) = default;
};

struct ArchitectureManifest {
  std::string schema;
  std::string architecture_schema;
  std::string source_commit;
  std::string morvex_version;
  std::string extractor_version;
  std::string profile;
  std::string format;
  std::vector<ManifestInput> inputs;
  std::vector<ManifestDocument> documents;
  std::optional<RecordedHealth> documentation_health;  // absent from older bundles
  friend bool operator==(const ArchitectureManifest&, const ArchitectureManifest&) = default;
};

// Bundle-relative path to file bytes, ordered bytewise by path.
using DocumentSet = std::map<std::string, std::string>;

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256(std::string_view bytes);

// Non-empty, relative, and every component an ordinary name: a leading ".", any "..",
// or a root make it unsafe; repeated or trailing separators and a later "." are ignored.
bool is_safe_generated_path(std::string_view path);

// The root-relative paths a bundle produces inside the root: always "MORVEX.md", and,
// when the bundle directory lies textually under the root, each safe document path and
// "manifest.json" joined to it.
std::set<std::string> projection_output_paths(const std::filesystem::path& root, const std::filesystem::path& bundle_dir,
                                              const std::vector<std::string>& document_paths);

ArchitectureManifest manifest_for(const types::ArchitectureData& model, const index::ProjectIndex& project,
                                  BundleFormat format, RenderProfile profile, const DocumentSet& documents,
                                  const std::set<std::string>& projection_paths);

// The inputs of a bundle made now from the index: every fingerprint of the project
// record (left-out files too) but the bundle's own paths, in path order.
std::vector<ManifestInput> manifest_inputs(const index::ProjectIndex& project, const std::set<std::string>& projection_paths);

// The pretty text of a manifest, no final newline.
base::Result<std::string> manifest_json(const ArchitectureManifest& manifest);

// "failed to read architecture manifest {}: {}" or "failed to parse architecture
// manifest {}: {}". Read without blocking: a FIFO is refused.
base::Result<ArchitectureManifest> read_manifest(const std::filesystem::path& path);

// The manifest's contract problems against the expected profile as typed.
std::vector<std::string> manifest_contract_problems(const ArchitectureManifest& manifest,
                                                    std::string_view expected_profile);

// `<root>/.morvex/project.json` exactly: a linked worktree's borrowed index does not
// describe this tree.
base::Result<index::ProjectIndex> load_project_index(const std::filesystem::path& root);

// A hidden temporary file beside the target, one rename, no sync. A planted entry of
// the temporary name is unlinked first and the file created exclusively, never
// through a link. The error is the system's text.
base::Status write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Removes the files the prior manifest declared that `new_paths` no longer holds; only
// regular files or links reached through real directories, never through a link.
base::Status clean_orphans(const std::filesystem::path& bundle_dir, const std::set<std::string>& new_paths);

// ----- generate -------------------------------------------------------------------------

struct ArchitectureGenerateOptions {
  std::string profile = "ai";
  std::string format = "markdown";
  bool clean = false;
};

struct ArchitectureGenerateReport {
  std::filesystem::path output_dir;
  std::string source_commit;
  std::vector<std::string> written;
  friend bool operator==(const ArchitectureGenerateReport&, const ArchitectureGenerateReport&) = default;
};

std::filesystem::path resolve_output_dir(const std::filesystem::path& root, const std::filesystem::path& out);

DocumentSet render_documents(const types::ArchitectureData& model, std::string_view json, BundleFormat format,
                             RenderProfile profile);

base::Result<ArchitectureGenerateReport> architecture_generate(const std::filesystem::path& root,
                                                               const std::filesystem::path& out,
                                                               const ArchitectureGenerateOptions& options);

base::Status architecture_generate_cmd(const std::filesystem::path& root, const std::filesystem::path& out,
                                       const ArchitectureGenerateOptions& options);

// ----- check ----------------------------------------------------------------------------

struct ArchitectureCheckOptions {
  std::string profile = "ai";
  bool fail_on_stale_docs = false;
  bool fail_on_unassigned = false;
};

struct ArchitectureCheckReport {
  std::filesystem::path manifest;
  std::uint64_t inputs = 0;
  std::uint64_t documents = 0;
  friend bool operator==(const ArchitectureCheckReport&, const ArchitectureCheckReport&) = default;
};

struct ArchitectureCheckError {
  enum Kind : std::uint8_t { Usage, Stale };
  Kind kind = Usage;
  std::string message;
  friend bool operator==(const ArchitectureCheckError&, const ArchitectureCheckError&) = default;
};


namespace outcome {
struct Fresh {
  ArchitectureCheckReport report;
  DocumentationHealthSummary summary;
  friend bool operator==(const Fresh&, const Fresh&) = default;
};
struct Stale {
  std::string message;
  friend bool operator==(const Stale&, const Stale&) = default;
};
struct PolicyFailed {
  std::vector<std::string> violations;
  DocumentationHealthSummary summary;
  friend bool operator==(const PolicyFailed&, const PolicyFailed&) = default;
};
}  // namespace outcome

using ArchitectureCheckOutcome = std::variant<outcome::Fresh, outcome::Stale, outcome::PolicyFailed>;

// Reads only the manifest, the inputs, the current file list and the documents.
std::variant<ArchitectureCheckReport, ArchitectureCheckError> architecture_check(
    const std::filesystem::path& root, const std::filesystem::path& out, const ArchitectureCheckOptions& options);

DocumentationHealthSummary documentation_health_summary(const types::ArchitectureData& model);

// The verification, then for a fresh bundle the model and its policies.
base::Result<ArchitectureCheckOutcome> architecture_check_evaluate(const std::filesystem::path& root,
                                                                   const std::filesystem::path& out,
                                                                   const ArchitectureCheckOptions& options);

std::string render_documentation_health(const DocumentationHealthSummary& summary);
std::string render_fresh_check(const ArchitectureCheckReport& report, const DocumentationHealthSummary& summary);

// Ends the process with 3 (stale) or 4 (policy failed) after writing its texts.
base::Status architecture_check_cmd(const std::filesystem::path& root, const std::filesystem::path& out,
                                    const ArchitectureCheckOptions& options);

// ----- print and manifest ---------------------------------------------------------------

struct ArchitecturePrintOptions {
  std::string profile = "ai";
  std::optional<std::string> subsystem;
};

base::Result<std::string> architecture_print(const std::filesystem::path& root, const ArchitecturePrintOptions& options);
base::Status architecture_print_cmd(const std::filesystem::path& root, const ArchitecturePrintOptions& options);
base::Status architecture_manifest_cmd(const std::filesystem::path& root, const std::filesystem::path& out,
                                       std::string_view profile);

}  // namespace morvex::commands::architecture_generate_cmd

namespace base::json::codec {
#define MORVEX_BUNDLE_RECORD(R)                                        \
  template <>                                                          \
  struct RecordSpec<morvex::commands::architecture_generate_cmd::R> {  \
    static const StructDesc& desc();                                   \
  };
MORVEX_BUNDLE_RECORD(ManifestInput)
MORVEX_BUNDLE_RECORD(ManifestDocument)
MORVEX_BUNDLE_RECORD(DocumentationHealthSummary)
MORVEX_BUNDLE_RECORD(RecordedHealth)
MORVEX_BUNDLE_RECORD(ArchitectureManifest)
#undef MORVEX_BUNDLE_RECORD
}  // namespace base::json::codec
