#include "src/model/linked_projects.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/unicode.hpp"

namespace olvet::model::linked_projects {

namespace fs = std::filesystem;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;

namespace local_file {

namespace {

constexpr std::string_view kFixHint = "; fix the file or remove it, then run the command again";

}  // namespace

base::Result<toml_value::Value> parse(std::string_view text) {
  auto doc = toml_value::parse_document(text, toml_value::ParsedOrder::Document);
  if (!doc) return doc.error();
  return toml_value::Value(std::move(*doc));
}

base::Error unreadable(const fs::path& file, std::string_view why) {
  return base::error(fmt::format("Failed to read {}: {}{}", file.string(), why, kFixHint));
}

base::Result<std::optional<std::string>> read(const fs::path& file) {
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found) return std::optional<std::string>();
  if (ec) return unreadable(file, ec.message());
  // Regular files only: a FIFO or a device planted at the path (a link to /dev/zero
  // in a linked checkout) would block or never end.
  auto text = base::atomic_file::read_regular_file(file);
  if (!text) return base::error(text.message() + std::string(kFixHint));
  if (!base::unicode::is_valid_utf8(*text)) return unreadable(file, "it is not valid UTF-8 text");
  return std::optional<std::string>(std::move(*text));
}

base::Status write(const fs::path& file, const base::Result<toml_value::Table>& doc, std::string_view what) {
  const fs::path parent = file.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return base::error(fmt::format("Failed to create {}: {}", parent.string(), ec.message()));
  }
  if (!doc) return base::reworded(doc.error(), fmt::format("Failed to serialize {}: {}", what, doc.message()));
  auto text = toml_render::render_document(*doc, toml_render::KeyOrder::Declared, toml_render::Form::Pretty);
  if (!text) return base::reworded(text.error(), fmt::format("Failed to serialize {}: {}", what, text.message()));
  // Replaced, not rewritten in place: a torn write cannot leave half a file, and a
  // symbolic link planted at the path is replaced rather than written through.
  return base::atomic_file::write_file_atomic(file, *text);
}

}  // namespace local_file

base::Result<LocalResolutionMap> LocalResolutionMap::from_toml_text(std::string_view text) {
  return local_file::from_text<LocalResolutionMap>(text);
}

LocalResolutionMap LocalResolutionMap::load(const fs::path& root) {
  return local_file::load<LocalResolutionMap>(root / kLocalMapFile);
}

base::Result<LocalResolutionMap> LocalResolutionMap::load_checked(const fs::path& root) {
  return local_file::load_checked<LocalResolutionMap>(root / kLocalMapFile);
}

base::Status LocalResolutionMap::save(const fs::path& root) const {
  return local_file::save(root / kLocalMapFile, *this, "local map");
}

void LocalResolutionMap::set_path(std::string_view key, const fs::path& path) {
  std::erase_if(paths, [key](const LocalPath& p) { return p.key == key; });
  paths.push_back(LocalPath{std::string(key), path});
}

base::Result<LinkedProjectRegistry> LinkedProjectRegistry::from_toml_text(std::string_view text) {
  return local_file::from_text<LinkedProjectRegistry>(text);
}

LinkedProjectRegistry LinkedProjectRegistry::load(const fs::path& root) {
  return local_file::load<LinkedProjectRegistry>(root / kRegistryFile);
}

base::Result<LinkedProjectRegistry> LinkedProjectRegistry::load_checked(const fs::path& root) {
  return local_file::load_checked<LinkedProjectRegistry>(root / kRegistryFile);
}

base::Status LinkedProjectRegistry::save(const fs::path& root) const {
  return local_file::save(root / kRegistryFile, *this, "registry");
}

base::Status LinkedProjectRegistry::add_project(LinkedProject project) {
  for (const LinkedProject& p : projects) {
    if (p.key == project.key) {
      return base::error(fmt::format("A linked project with key '{}' already exists", project.key));
    }
  }
  if (projects.size() >= kMaxLinkedProjects) {
    return base::error(fmt::format("Cannot add more than {} linked projects", kMaxLinkedProjects));
  }
  projects.push_back(std::move(project));
  return base::ok();
}

std::vector<LinkedProjectState> LinkedProjectRegistry::resolve(const LocalResolutionMap& map) const {
  std::vector<LinkedProjectState> out;
  out.reserve(projects.size());
  for (const LinkedProject& p : projects) {
    LinkedProjectState s{p.key, p.label, p.project_id, LinkedProjectState::Unresolved{}};
    auto local = std::find_if(map.paths.begin(), map.paths.end(), [&p](const LocalPath& l) { return l.key == p.key; });
    std::error_code ec;
    if (local != map.paths.end() && fs::is_directory(local->path, ec)) {
      s.state = LinkedProjectState::Resolved{local->path};
    } else if (p.repo) {
      s.state = LinkedProjectState::RemoteAvailable{*p.repo};
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace olvet::model::linked_projects

namespace base::toml::record_codec {

namespace linked_projects = olvet::model::linked_projects;

const StructDesc& RecordSpec<linked_projects::LinkedProject>::desc() {
  using R = linked_projects::LinkedProject;
  static const StructDesc& d = *new StructDesc("LinkedProject",
                            {
                                field<&R::key>("key", Need::Required, Omit::Never),
                                field<&R::label>("label", Need::Required, Omit::Never),
                                field<&R::portable_hint>("portable_hint", Need::Defaulted, Omit::WhenDefault),
                                field<&R::repo>("repo", Need::Defaulted, Omit::WhenDefault),
                                field<&R::project_id>("project_id", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LinkedProjectRegistry>::desc() {
  using R = linked_projects::LinkedProjectRegistry;
  static const StructDesc& d = *new StructDesc("LinkedProjectRegistry", {
                                                         field<&R::projects>("projects", Need::Defaulted, Omit::Never),
                                                     });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LocalPath>::desc() {
  using R = linked_projects::LocalPath;
  static const StructDesc& d = *new StructDesc("LocalPath", {
                                             field<&R::key>("key", Need::Required, Omit::Never),
                                             field<&R::path>("path", Need::Required, Omit::Never),
                                         });
  return d;
}

const StructDesc& RecordSpec<linked_projects::LocalResolutionMap>::desc() {
  using R = linked_projects::LocalResolutionMap;
  static const StructDesc& d = *new StructDesc("LocalResolutionMap", {
                                                      field<&R::paths>("paths", Need::Defaulted, Omit::Never),
                                                  });
  return d;
}

}  // namespace base::toml::record_codec
