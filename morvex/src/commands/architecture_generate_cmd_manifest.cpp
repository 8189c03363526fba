// The bundle's manifest and the file operations of generation: safe paths, the paths a
// bundle produces, the atomic writer and the removal of orphans.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "morvex/src/commands/architecture_generate_cmd_files.hpp"
#include "morvex/src/version.hpp"
#include "tarnwick/src/capability.hpp"

namespace morvex::commands::architecture_generate_cmd {

namespace fs = std::filesystem;

namespace {

// A path's components as path parsing forms them: a leading "/" as the root, empty
// components and every "." after the first dropped.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into the caller's text and live no longer than it does. An empty path gives no
  // components.
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.emplace_back("/");
  std::size_t at = 0;
  bool first = true;
  while (at <= path.size()) {
    // A missing slash is clamped to the path's size, so the last part is taken whole; `at` then
    // becomes size + 1 and ends the loop.
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    // A leading "." stays only where nothing, not even the root, precedes it: "./a" gives "." and
    // "a", while "/./a" gives "/" and "a", and "a//./b" gives "a" and "b". is_safe_generated_path
    // relies on seeing that first ".".
    if (!part.empty() && (part != "." || (first && out.empty()))) out.push_back(part);
    if (!part.empty()) first = false;
    at = end + 1;
  }
  return out;
}

// Copied into a string because a later strerror call may overwrite the buffer it returns.
std::string system_text(int err) { return std::strerror(err); }

}  // namespace

// Asks for the capability manifest once, on the first call, and returns a reference that stays
// good for the rest of the run. manifest_for records this value and manifest_contract_problems
// compares against it, so both must keep using this one source.
const std::string& extractor_version() {
  static const std::string version = tarnwick::capability::manifest_v1().version;
  return version;
}

BundleRead read_bundle_file(const fs::path& path) {
  struct stat st {};
  // Only ENOENT is settled here; after any other stat failure the read below goes ahead and
  // supplies the failure text. stat follows links, so a link to a file that is gone also counts as
  // Missing.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return BundleRead{BundleRead::Missing, {}};
  base::Result<std::string> read = base::atomic_file::read_regular_file(path);
  if (read) return BundleRead{BundleRead::Read, std::move(*read)};
  std::string cause = read.message();
  // The callers put the path in their own messages, so the reader's prefix is cut off to keep it
  // from appearing twice. If the wording of that prefix changes, the full message stays in and the
  // ENOENT comparison below no longer matches.
  const std::string prefix = "Failed to read " + path.string() + ": ";
  if (cause.starts_with(prefix)) cause.erase(0, prefix.size());
  // Covers a file that disappears between the stat and the read: what is left of the message is
  // then the system's ENOENT text.
  if (cause == system_text(ENOENT)) return BundleRead{BundleRead::Missing, {}};
  return BundleRead{BundleRead::Failed, std::move(cause)};
}

std::string sha256(std::string_view bytes) { return base::sha256::hex_digest(bytes); }

// Takes a path relative to the bundle directory. Besides staying inside, it needs at least one
// component and no ".." anywhere, so "a/../b" is refused although it would end up inside. "./a" is
// refused too, but "a/./b" passes because components drops the inner ".".
bool is_safe_generated_path(std::string_view path) {
  if (!base::repo_paths::stays_inside(path)) return false;
  const std::vector<std::string_view> parts = components(path);
  if (parts.empty()) return false;
  for (const std::string_view part : parts) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// Gives the paths relative to the root, in the form manifest_inputs compares with the index's
// paths. For root /r, bundle /r/docs/arch and document "a/./b.md" the entry is "docs/arch/a/b.md".
// Document paths that fail is_safe_generated_path are left out without an error.
std::set<std::string> projection_output_paths(const fs::path& root, const fs::path& bundle_dir,
                                              const std::vector<std::string>& document_paths) {
  std::set<std::string> out{"MORVEX.md"};
  const std::string root_text = root.string();
  const std::string bundle_text = bundle_dir.string();
  const std::optional<std::string> below = base::repo_paths::below(bundle_text, root_text);
  // A bundle outside the root has no path relative to it, so none of its documents can be named
  // here and the root page stands alone.
  if (!below) return out;
  // When the bundle directory is the root itself the prefix must stay empty, or every entry would
  // start with "/" and match nothing.
  const std::string prefix = below->empty() ? std::string() : *below + "/";
  auto add = [&](std::string_view doc) {
    if (!is_safe_generated_path(doc)) return;
    std::string joined = prefix;
    const std::vector<std::string_view> parts = components(doc);
    for (std::size_t i = 0; i < parts.size(); ++i) joined.append(i ? "/" : "").append(parts[i]);
    // Backslashes become slashes so that an entry has one spelling when compared as plain text.
    for (char& c : joined) c = c == '\\' ? '/' : c;
    out.insert(base::unicode::to_valid_utf8(joined));
  };
  for (const std::string& doc : document_paths) add(doc);
  // The manifest is not among the documents passed in by its callers' digest list, yet it is
  // written into the bundle, so it is added by name.
  add("manifest.json");
  return out;
}

// Fills every field but documentation_health, which keeps its default here. The digests are taken
// over the bytes in `documents`, not over files on disk, so those same bytes have to be the ones
// written.
ArchitectureManifest manifest_for(const types::ArchitectureData& model, const index::ProjectIndex& project,
                                  BundleFormat format, RenderProfile profile, const DocumentSet& documents,
                                  const std::set<std::string>& projection_paths) {
  ArchitectureManifest m;
  m.schema = std::string(kDocsSchema);
  m.architecture_schema = model.schema;
  m.source_commit = model.project.source_commit;
  m.morvex_version = std::string(version::morvex_version);
  m.extractor_version = extractor_version();
  m.profile = std::string(profile.name());
  m.format = std::string(format.name());
  m.inputs = manifest_inputs(project, projection_paths);
  for (const auto& [path, bytes] : documents) m.documents.push_back({path, sha256(bytes)});
  return m;
}

// Leaves out the paths that generation itself writes; otherwise writing the bundle would change
// the digests of its own inputs. The map also sorts the list by path, which keeps the result the
// same for the same project.
std::vector<ManifestInput> manifest_inputs(const index::ProjectIndex& project, const std::set<std::string>& projection_paths) {
  // Files the map left out are inputs too: their change may change the map.
  std::map<std::string, std::string> inputs = project.skipped_files;
  // A path found in both maps appears once, with the digest from file_hashes.
  for (const auto& [path, digest] : project.file_hashes) inputs.insert_or_assign(path, digest);
  std::vector<ManifestInput> out;
  for (const auto& [path, digest] : inputs) {
    if (!projection_paths.contains(path)) out.push_back({path, digest});
  }
  return out;
}

base::Result<std::string> manifest_json(const ArchitectureManifest& manifest) {
  return base::json::codec::to_json(manifest);
}

// Unlike clean_orphans, treats a missing manifest as an error, the same as an unreadable one.
base::Result<ArchitectureManifest> read_manifest(const fs::path& path) {
  BundleRead read = read_bundle_file(path);
  // Missing comes with an empty text, so the system's wording is filled in for the message below.
  if (read.state == BundleRead::Missing) read.text = system_text(ENOENT);
  if (read.state != BundleRead::Read) {
    return base::error(fmt::format("failed to read architecture manifest {}: {}", path.string(), read.text));
  }
  auto decoded = base::json::codec::from_json<ArchitectureManifest>(read.text);
  if (!decoded) {
    return base::error(fmt::format("failed to parse architecture manifest {}: {}", path.string(), decoded.message()));
  }
  return std::move(*decoded);
}

// Gathers every disagreement instead of stopping at the first, so one run can show them all; an
// empty result means the manifest meets the contract. It looks only at the manifest's own fields
// and compares no digest with a file.
std::vector<std::string> manifest_contract_problems(const ArchitectureManifest& manifest,
                                                    std::string_view expected_profile) {
  std::vector<std::string> out;
  auto shown = [](const std::string& v) { return v.empty() ? std::string("(missing)") : v; };
  if (manifest.schema != kDocsSchema) {
    out.push_back(fmt::format("manifest schema mismatch: found '{}', expected {}", manifest.schema, kDocsSchema));
  }
  if (manifest.architecture_schema != types::kArchitectureSchema) {
    out.push_back(fmt::format("architecture schema mismatch: found '{}', expected morvex-architecture/1",
                              manifest.architecture_schema));
  }
  if (manifest.morvex_version != version::morvex_version) {
    out.push_back(fmt::format("generator version policy mismatch: manifest '{}', current '{}'",
                              shown(manifest.morvex_version), version::morvex_version));
  }
  if (manifest.extractor_version != extractor_version()) {
    out.push_back(fmt::format("extractor version policy mismatch: manifest '{}', current '{}'",
                              shown(manifest.extractor_version), extractor_version()));
  }
  // The expected profile is trimmed and compared without regard to ASCII case, so " Foo " accepts
  // a manifest's "foo". The manifest's own value is not trimmed.
  const std::string expected = base::unicode::trim(expected_profile);
  if (!base::unicode::ascii_iequals(manifest.profile, expected)) {
    out.push_back(fmt::format("rendering profile mismatch: manifest '{}', expected '{}'", manifest.profile,
                              base::unicode::ascii_lower(expected)));
  }
  // The format only has to parse; it is not compared with a requested one.
  if (auto format = BundleFormat::parse(manifest.format); !format) {
    out.push_back("invalid manifest format: " + format.message());
  }
  if (manifest.inputs.empty()) out.emplace_back("manifest contains no source/config input digests");
  if (manifest.documents.empty()) out.emplace_back("manifest contains no generated document digests");
  return out;
}

// A missing and an unreadable index both end in the message that tells the user to run generate;
// one that is read but does not decode gets the parse message instead.
base::Result<index::ProjectIndex> load_project_index(const fs::path& root) {
  const fs::path path = root / ".morvex" / "project.json";
  BundleRead read = read_bundle_file(path);
  if (read.state == BundleRead::Missing) read.text = system_text(ENOENT);
  if (read.state != BundleRead::Read) {
    return base::error(
        fmt::format("failed to read Morvex project index {}: {} \u2014 run morvex generate", path.string(), read.text));
  }
  auto decoded = base::json::codec::from_json<index::ProjectIndex>(read.text);
  if (!decoded) {
    return base::error(fmt::format("failed to parse Morvex project index {}: {}", path.string(), decoded.message()));
  }
  return std::move(*decoded);
}

base::Status write_atomic(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.parent_path();
  // A bare file name has an empty parent, and there is no directory to create for it. For a parent
  // that exists already create_directories reports no error.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return base::error(ec.message());
  }
  // Generated pages, made again at will: not flushed.
  return base::atomic_file::replace_file_atomic(target, bytes,
                                                {.new_file_mode = 0644, .owner_only = false, .flush = false});
}

namespace {

// Whether the declared path may be removed: every directory between the bundle
// directory and the file a real directory, the last entry a regular file or a link.
bool removable(const fs::path& bundle_dir, std::string_view relative) {
  // For "a/b.md" this checks that bundle_dir/a is a directory and then that bundle_dir/a/b.md is a
  // file or a link. bundle_dir itself is not checked.
  const std::vector<std::string_view> parts = components(relative);
  fs::path at = bundle_dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    at /= std::string(parts[i]);
    struct stat st {};
    // lstat does not follow links, so a directory replaced by a link fails the directory test and
    // nothing behind it is removed. An entry that no longer exists also ends here.
    if (::lstat(at.c_str(), &st) != 0) return false;
    const bool last = i + 1 == parts.size();
    if (!last && !S_ISDIR(st.st_mode)) return false;
    // A link may go because unlink removes the link itself and leaves its target alone.
    if (last) return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
  }
  return false;
}

}  // namespace

// Removes the files that the manifest on disk lists and `new_paths` does not. It must run before
// the new manifest replaces the old one, since the old list exists nowhere else. Directories left
// empty stay in place.
base::Status clean_orphans(const fs::path& bundle_dir, const std::set<std::string>& new_paths) {
  const fs::path manifest_path = bundle_dir / "manifest.json";
  BundleRead read = read_bundle_file(manifest_path);
  // Without a readable earlier manifest nothing is known to have been generated, so nothing is
  // removed and the call succeeds.
  if (read.state != BundleRead::Read) return {};
  auto prior = base::json::codec::from_json<ArchitectureManifest>(read.text);
  if (!prior) {
    return base::error(
        fmt::format("cannot clean from invalid prior manifest {}: {}", manifest_path.string(), prior.message()));
  }
  // Under another schema the document list might not mean the same, so nothing is deleted on its
  // word.
  if (prior->schema != kDocsSchema) {
    return base::error(
        fmt::format("cannot clean from prior manifest schema '{}' \u2014 expected {}", prior->schema, kDocsSchema));
  }
  for (const ManifestDocument& doc : prior->documents) {
    // Both sides are relative to the bundle directory and compared as plain text, so `new_paths`
    // must spell a path just as the manifest does.
    if (new_paths.contains(doc.path)) continue;
    // Stops the whole cleaning at the first such entry; orphans listed before it have already been
    // removed by then.
    if (!is_safe_generated_path(doc.path)) {
      return base::error(fmt::format("unsafe generated path in prior manifest: '{}'", doc.path));
    }
    const fs::path joined = bundle_dir / doc.path;
    // Skipped, not an error: the file may be gone already. A path listed twice is removed the
    // first time and skipped here the second.
    if (!removable(bundle_dir, doc.path)) continue;
    if (::unlink(joined.c_str()) != 0) {
      return base::error(fmt::format("failed to remove orphan {}: {}", joined.string(), system_text(errno)));
    }
  }
  return {};
}

}  // namespace morvex::commands::architecture_generate_cmd

namespace base::json::codec {

using namespace shorthand;
namespace agc = morvex::commands::architecture_generate_cmd;

const StructDesc& RecordSpec<agc::ManifestInput>::desc() {
  using R = agc::ManifestInput;
  // Built on the first call and never freed, so the reference stays valid even while static
  // objects are being destroyed. The descriptors below follow the same pattern.
  static const StructDesc& d = *new StructDesc("ManifestInput", {
                                                   field<&R::path>("path", E, E, N),
                                                   field<&R::digest>("digest", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<agc::ManifestDocument>::desc() {
  using R = agc::ManifestDocument;
  static const StructDesc& d = *new StructDesc("ManifestDocument", {
                                                   field<&R::path>("path", E, E, N),
                                                   field<&R::sha256>("sha256", E, E, N),
                                               });
  return d;
}

const StructDesc& RecordSpec<agc::DocumentationHealthSummary>::desc() {
  using R = agc::DocumentationHealthSummary;
  static const StructDesc& d = *new StructDesc(
      "DocumentationHealthSummary", {
                                        field<&R::authored_fresh>("authored_fresh", E, E, N),
                                        field<&R::authored_stale>("authored_stale", E, E, N),
                                        field<&R::authored_unavailable>("authored_unavailable", E, E, N),
                                        field<&R::authored_unsupported>("authored_unsupported", E, E, N),
                                        field<&R::production_files>("production_files", E, E, N),
                                        field<&R::unassigned_production_files>("unassigned_production_files", E, E, N),
                                        field<&R::proposed_descriptions>("proposed_descriptions", E, E, N),
                                    });
  return d;
}

const StructDesc& RecordSpec<agc::RecordedHealth>::desc() {
  using R = agc::RecordedHealth;
  static const StructDesc& d = *new StructDesc("RecordedHealth", {
                                                   field<&R::commit>("commit", E, E, N),
                                                   field<&R::summary>("summary", E, E, N),
                                               });
  return d;
}

// Ties each member to its JSON key. manifest_json writes these keys and read_manifest and
// clean_orphans read them back, so renaming one affects manifests already on disk.
const StructDesc& RecordSpec<agc::ArchitectureManifest>::desc() {
  using R = agc::ArchitectureManifest;
  static const StructDesc& d = *new StructDesc("ArchitectureManifest",
                                               {
                                                   field<&R::schema>("schema", E, E, N),
                                                   field<&R::architecture_schema>("architecture_schema", E, E, N),
                                                   field<&R::source_commit>("source_commit", E, E, N),
                                                   field<&R::morvex_version>("morvex_version", D, E, N),
                                                   field<&R::extractor_version>("extractor_version", D, E, N),
                                                   field<&R::profile>("profile", E, E, N),
                                                   field<&R::format>("format", E, E, N),
                                                   field<&R::inputs>("inputs", D, E, N),
                                                   field<&R::documents>("documents", E, E, N),
                                                   field<&R::documentation_health>("documentation_health", D, D, W),
                                               });
  return d;
}

}  // namespace base::json::codec
