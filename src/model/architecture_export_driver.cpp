// The export's own steps around the bundle check: keeping the overlay out of the bundle,
// reading and cross-checking the bundle's two files, and the link back to the bundle.

#include <algorithm>

#include <fmt/format.h>

#include "base/src/json/reader.hpp"
#include "base/src/repo_paths.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::architecture_export {

namespace fs = std::filesystem;

namespace {

// Decides whether a bundle may be used for an overlay and, if so, gathers what the renderer needs.
// Control runs from the separation test through the external bundle check into
// render_checked_bundle, and the first failure ends the run as an error. The manifest is validated
// before architecture.json is opened, and commits and plans are gathered after both files agree on
// the source commit. Path questions are answered on split path text, with one extra test against
// the file system. No state is kept between calls; the result comes back in memory.
constexpr std::string_view kBundleSchema = "morvex-architecture-docs/1";
constexpr std::string_view kArchitectureSchema = "morvex-architecture/1";

// Root and Current can only be the first component, because components() drops a later "." and
// reads a slash as the root only at the start.
enum class Kind { Root, Current, Parent, Name };

// The name is a view into the text given to components(), so that text must outlive the list. It
// is empty for every kind but Name.
struct Component {
  Kind kind;
  std::string_view name;

  bool operator==(const Component& other) const { return kind == other.kind && name == other.name; }
};

// The components of a path: repeated and trailing separators dropped, and every "."
// but a leading one of a relative path.
std::vector<Component> components(std::string_view text) {
  std::vector<Component> out;
  std::size_t i = 0;
  if (!text.empty() && text.front() == '/') {
    // A run of leading slashes counts as one root: "//a/b" gives Root, "a", "b".
    out.push_back({Kind::Root, {}});
    while (i < text.size() && text[i] == '/') ++i;
  }
  while (i < text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(i, end - i);
    if (part == ".") {
      // "./a" keeps its Current, while "a/./b" gives just "a" and "b", and "/./a" gives Root and
      // "a".
      if (out.empty()) out.push_back({Kind::Current, {}});
    } else if (part == "..") {
      // Kept as a component and not resolved here; lexical_normalize takes the preceding name
      // away.
      out.push_back({Kind::Parent, {}});
    } else if (!part.empty()) {
      out.push_back({Kind::Name, part});
    }
    // After the last part this is one past the size, which ends the loop.
    i = end + 1;
  }
  return out;
}

bool is_absolute(const std::vector<Component>& parts) { return !parts.empty() && parts.front().kind == Kind::Root; }

// Whole components: "a/b" starts with "a" and with "a/b", not with "a/bc".
bool starts_with(const fs::path& path, const fs::path& base) {
  return base::repo_paths::below(path.native(), base.native()).has_value();
}

// Tested both ways, since either folder may hold the other: "docs" and "docs/arch" overlap,
// "docs/gov" and "docs/arch" do not.
bool overlaps(const fs::path& a, const fs::path& b) { return starts_with(a, b) || starts_with(b, a); }

std::string link_text(std::string_view text) {
  std::string out = base::unicode::to_valid_utf8(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Puts the path before the loader's message, so that the user can tell which of the two bundle
// files failed.
base::Result<base::json::reader::PaddedText> read_bundle_file(const fs::path& path) {
  auto loaded = base::json::reader::load_file(path);
  if (!loaded.ok()) return base::reworded(loaded.error(), fmt::format("failed to read {}: {}", path.string(), loaded.message()));
  return loaded;
}

}  // namespace

// Works on the text alone and uses the names as a stack: "a/./b/../c" pushes "a" and "b", drops
// "b", then pushes "c" and gives "a/c". Symbolic links are not followed, which is why
// check_output_separation makes a second test.
fs::path lexical_normalize(const fs::path& path) {
  bool rooted = false;
  std::vector<std::string_view> names;
  const std::string& text = path.native();
  for (const Component& part : components(text)) {
    switch (part.kind) {
      case Kind::Root:
        rooted = true;
        names.clear();
        break;
      case Kind::Current:
        break;
      case Kind::Parent:
        // At the root there is no name left to drop, so "/../a" stays "/a".
        if (!names.empty()) names.pop_back();
        break;
      case Kind::Name:
        names.push_back(part.name);
        break;
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  return fs::path(out);
}

// Skips the components both paths share, climbs once for each name left in `from`, then descends
// the rest of `to`. From "docs/gov" to "docs/arch" the shared part is "docs", one climb leaves
// "gov", and the link is "../arch".
std::string relative_link(const fs::path& from, const fs::path& to) {
  const auto f = components(from.native());
  const auto t = components(to.native());
  std::size_t n = 0;
  while (n < f.size() && n < t.size() && f[n] == t[n]) ++n;
  if (n == 0 && is_absolute(f) && is_absolute(t)) return link_text(to.native());
  std::vector<std::string_view> parts;
  bool rooted = false;
  for (std::size_t i = n; i < f.size(); ++i) {
    if (f[i].kind == Kind::Name) parts.push_back("..");
  }
  for (std::size_t i = n; i < t.size(); ++i) {
    switch (t[i].kind) {
      case Kind::Root:
        // An absolute target seen from a relative folder has no common start, so the climbs
        // collected so far are dropped: from "gov" to "/x/arch" gives "/x/arch".
        parts.clear();
        rooted = true;
        break;
      case Kind::Current: parts.push_back("."); break;
      case Kind::Parent: parts.push_back(".."); break;
      case Kind::Name: parts.push_back(t[i].name); break;
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // Equal paths leave no parts; "." keeps the link from being empty, and a caller can still append
  // "/README.md" to it.
  return out.empty() ? std::string(".") : link_text(out);
}

// Turns the subsystems' file lists around for the commit walk. A file listed by two subsystems
// counts for the later one.
FileSubsystemMap subsystem_by_file(const std::vector<MorvexSubsystem>& subsystems) {
  FileSubsystemMap out;
  for (const auto& subsystem : subsystems) {
    for (const auto& file : subsystem.files) out.insert_or_assign(file.path, subsystem.name);
  }
  return out;
}

base::Status check_output_separation(const fs::path& bundle_dir, const fs::path& out_dir) {
  const auto refused = [&] {
    return base::error(fmt::format(
        "governance output must be separate from the canonical Morvex bundle (bundle: {}; output: {})",
        bundle_dir.string(), out_dir.string()));
  };
  // The textual test comes first because it needs neither folder to exist.
  if (overlaps(lexical_normalize(bundle_dir), lexical_normalize(out_dir))) return refused();
  // An output folder that is a link into the bundle, or under one, lands in it too.
  std::error_code bundle_error;
  std::error_code out_error;
  // weakly_canonical resolves the part of a path that exists and accepts a missing tail, so an
  // output folder that has not been created yet can be compared too.
  const fs::path bundle_real = fs::weakly_canonical(bundle_dir, bundle_error);
  const fs::path out_real = fs::weakly_canonical(out_dir, out_error);
  if (!bundle_error && !out_error && overlaps(lexical_normalize(bundle_real), lexical_normalize(out_real))) {
    return refused();
  }
  return base::ok();
}

// Both schema names must match exactly. The first mismatch is the one reported.
base::Status validate_bundle_manifest(const MorvexBundleManifest& manifest) {
  if (manifest.schema != kBundleSchema) {
    return base::error(
        fmt::format("unsupported Morvex bundle schema '{}' (expected {})", manifest.schema, kBundleSchema));
  }
  if (manifest.architecture_schema != kArchitectureSchema) {
    return base::error(fmt::format("unsupported Morvex architecture schema '{}' (expected {})",
                                   manifest.architecture_schema, kArchitectureSchema));
  }
  // The profile is compared without regard to ASCII case, so "AI" passes as well.
  if (!base::unicode::ascii_iequals(manifest.profile, "ai")) {
    return base::error(fmt::format("unsupported Morvex rendering profile '{}' (expected ai)", manifest.profile));
  }
  // This looks at the manifest's own list, not at the disk. The README written by
  // render_from_parts links to the first three of these documents.
  for (std::string_view required : {"README.md", "SYSTEM.md", "HEALTH.md", "architecture.json"}) {
    const bool listed = std::any_of(manifest.documents.begin(), manifest.documents.end(),
                                    [&](const MorvexBundleDocument& d) { return d.path == required; });
    if (!listed) return base::error(fmt::format("Morvex bundle manifest is missing required document '{}'", required));
  }
  return base::ok();
}

base::Result<ArchitectureExport> render_checked_bundle(const fs::path& root, const fs::path& bundle_dir,
                                                       const fs::path& out_dir, const workspace::Workspace& ws) {
  auto manifest_bytes = read_bundle_file(bundle_dir / "manifest.json");
  if (!manifest_bytes.ok()) return manifest_bytes.error();
  auto manifest = parse_bundle_manifest(manifest_bytes->view());
  if (!manifest.ok()) return base::reworded(manifest.error(), fmt::format("invalid Morvex bundle manifest: {}", manifest.message()));
  if (auto valid = validate_bundle_manifest(*manifest); !valid.ok()) return valid.error();

  const fs::path architecture_path = bundle_dir / "architecture.json";
  auto architecture_text = read_bundle_file(architecture_path);
  if (!architecture_text.ok()) return architecture_text.error();
  // Tested before parsing, so that bad bytes are reported as a read failure and not as a JSON
  // error.
  if (!base::unicode::is_valid_utf8(architecture_text->view())) {
    return base::error(
        fmt::format("failed to read {}: stream did not contain valid UTF-8", architecture_path.string()));
  }
  auto architecture = parse_architecture(architecture_text->view());
  if (!architecture.ok()) {
    return base::reworded(architecture.error(), fmt::format("Morvex bundle architecture.json is not valid JSON: {}", architecture.message()));
  }
  // The manifest's statement about this schema has already been tested; here the file has to say
  // the same of itself.
  if (architecture->schema != kArchitectureSchema) {
    return base::error(fmt::format("unsupported morvex architecture schema '{}' (expected {}) \u2014 upgrade morvex or olvet",
                                   architecture->schema, kArchitectureSchema));
  }
  // Guards against a manifest and an architecture.json from different generations, whose commit
  // the overlay would then state wrongly.
  if (manifest->source_commit != architecture->project.source_commit) {
    return base::error(fmt::format("Morvex bundle source commit mismatch: manifest '{}' != architecture.json '{}'",
                                   manifest->source_commit, architecture->project.source_commit));
  }

  // Neither call can fail the export: a failed git log gives no commits, and a failed revision
  // lookup leaves the store revision unset.
  const RecentCommits commits = recent_issue_commits(root, subsystem_by_file(architecture->subsystems));
  const GovernanceContext context = governance_context(root);
  // From the normalised paths, so that an output given as "docs/arch/../gov" links to the bundle.
  const std::string link = relative_link(lexical_normalize(out_dir), lexical_normalize(bundle_dir));
  return render_from_parts(*architecture, ws, commits, context, link);
}

base::Result<ArchitectureExport> render_architecture_export(const fs::path& root, const fs::path& bundle_dir,
                                                            const fs::path& out_dir, const workspace::Workspace& ws) {
  // Refused before the bundle is examined, so an overlapping output folder is reported even when
  // the bundle itself is unusable.
  if (auto separate = check_output_separation(bundle_dir, out_dir); !separate.ok()) return separate.error();
  namespace ag = morvex::commands::architecture_generate_cmd;
  // Asks for the same profile that validate_bundle_manifest later requires.
  const auto checked = ag::architecture_check(root, bundle_dir, ag::ArchitectureCheckOptions{"ai", false, false});
  if (const auto* failed = std::get_if<ag::ArchitectureCheckError>(&checked)) {
    return base::error("Morvex bundle is not consumable: " + failed->message);
  }
  return render_checked_bundle(root, bundle_dir, out_dir, ws);
}

}  // namespace olvet::model::architecture_export
