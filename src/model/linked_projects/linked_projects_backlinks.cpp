/*
 * Keeps the list, stored inside a linked project, of the projects that link to it. `sync_backlink`
 * makes the origin canonical, derives its name, finds the target's root, and appends an entry only
 * after the target's registry has been read and searched for that path. Loading and saving go
 * through the `local_file` templates, which rely on the record descriptions at the end for the
 * TOML fields. Results of the final save and ignore step are dropped, so callers learn nothing of
 * them.
 */
#include "src/model/linked_projects/linked_projects_backlinks.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/src/unicode.hpp"
#include "src/model/model_paths.hpp"

namespace olvet::model::linked_projects::linked_projects_backlinks {

namespace fs = std::filesystem;

namespace {

// The `error_code` overload keeps `canonical` from throwing a filesystem error, for instance for a
// path that does not exist; such a path is used unchanged.
fs::path canonical_or_as_given(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// The path's components, without empty ones and without "." after the first.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const fs::path& part : p) {
    // A trailing slash yields an empty last part, so "/a/b/" and "/a/./b" both give "/", "a", "b".
    // A leading "." is kept, so "./a" and "a" stay different.
    if (part.empty() || (part == "." && !out.empty())) continue;
    out.push_back(part);
  }
  return out;
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// Passes an empty optional through, so the result of `parent_of` can be handed in directly. A name
// that is not valid UTF-8 counts as no name.
std::optional<std::string> utf8_last_component(const std::optional<fs::path>& p) {
  if (!p) return std::nullopt;
  auto name = model_paths::last_component(*p);
  if (!name || !base::unicode::is_valid_utf8(*name)) return std::nullopt;
  return name;
}

std::string normalized_name(std::string_view name) {
  std::string out = base::unicode::to_lower(name);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '_'; }, '-');
  return out;
}

}  // namespace

base::Result<LinkedFromRegistry> LinkedFromRegistry::from_toml_text(std::string_view text) {
  return local_file::from_text<LinkedFromRegistry>(text);
}

LinkedFromRegistry LinkedFromRegistry::load(const fs::path& root) {
  return local_file::load<LinkedFromRegistry>(root / kLinkedFromFile);
}

base::Result<LinkedFromRegistry> LinkedFromRegistry::load_checked(const fs::path& root) {
  return local_file::load_checked<LinkedFromRegistry>(root / kLinkedFromFile);
}

base::Status LinkedFromRegistry::save(const fs::path& root) const {
  return local_file::save(root / kLinkedFromFile, *this, "linked-from registry");
}

// The special folder names are compared before lower-casing, so "Docs" is not treated as "docs"
// and is named after itself. "/work/My_App/docs/issues" goes from "issues" to "docs" to "My_App"
// and gives "my-app"; "/work/My_App/issues" gives the same after one step.
std::string project_name_from_ws_root(const fs::path& root) {
  const std::string name = utf8_last_component(root).value_or("unknown");
  if (name == "docs") {
    auto parent = utf8_last_component(model_paths::parent_of(root));
    return parent ? normalized_name(*parent) : "docs";
  }
  if (name == "issues") {
    const auto parent_path = model_paths::parent_of(root);
    const std::string parent = utf8_last_component(parent_path).value_or("");
    if (parent == "docs") {
      auto grandparent = utf8_last_component(parent_path ? model_paths::parent_of(*parent_path) : std::nullopt);
      return grandparent ? normalized_name(*grandparent) : "issues";
    }
    return normalized_name(parent);
  }
  return normalized_name(name);
}

void sync_backlink(const fs::path& origin_root, const fs::path& target_path) {
  const fs::path origin = canonical_or_as_given(origin_root);
  const std::string name = project_name_from_ws_root(origin);
  const fs::path target = model_paths::discover_root(target_path);
  // The target is made canonical for this comparison alone; the registry is read and saved under
  // the root as discovered.
  if (same_path(origin, canonical_or_as_given(target))) return;

  // A target file that exists but does not read is left as it is: saving over it would
  // lose every origin it holds.
  auto registry = LinkedFromRegistry::load_checked(target);
  if (!registry) return;
  // The path alone identifies an origin, so an entry already there keeps its key and label even if
  // the derived name has changed.
  const bool known = std::any_of(registry->origins.begin(), registry->origins.end(),
                                 [&origin](const LinkedFromOrigin& o) { return same_path(o.ws_path, origin); });
  if (known) return;
  registry->origins.push_back(LinkedFromOrigin{origin, name, name});
  (void)registry->save(target);
  (void)model_paths::ensure_olvet_gitignore(target);
}

}  // namespace olvet::model::linked_projects::linked_projects_backlinks

namespace base::toml::record_codec {

namespace backlinks = olvet::model::linked_projects::linked_projects_backlinks;

const StructDesc& RecordSpec<backlinks::LinkedFromOrigin>::desc() {
  using R = backlinks::LinkedFromOrigin;
  // The description is allocated once, on first call, and never destroyed, so the reference stays
  // valid even while other static objects are torn down at exit.
  static const StructDesc& d = *new StructDesc("LinkedFromOrigin", {
                                                    field<&R::ws_path>("ws_path", Need::Required, Omit::Never),
                                                    field<&R::key>("key", Need::Required, Omit::Never),
                                                    field<&R::label>("label", Need::Required, Omit::Never),
                                                });
  return d;
}

const StructDesc& RecordSpec<backlinks::LinkedFromRegistry>::desc() {
  using R = backlinks::LinkedFromRegistry;
  static const StructDesc& d = *new StructDesc("LinkedFromRegistry", {
                                                      field<&R::origins>("origins", Need::Defaulted, Omit::Never),
                                                  });
  return d;
}

}  // namespace base::toml::record_codec
