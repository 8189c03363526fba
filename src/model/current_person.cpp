/*
 * Remembers one person id in a small TOML file below the project root and gives it back later.
 * Storing cleans the id, matches it against the workspace's people, makes the folder, renders the
 * text and writes it, stopping at the first error. Loading reads and parses the same file but
 * turns a failure into an absent value, so a caller cannot tell a damaged file from a missing one.
 */
#include "src/model/current_person.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/toml/record_codec.hpp"
#include "base/src/unicode.hpp"
#include "src/model/linked_projects.hpp"
#include "src/model/workspace.hpp"

namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::current_person::CurrentPersonFile> {
  static const StructDesc& desc() {
    using R = olvet::model::current_person::CurrentPersonFile;
    // The description is allocated once and never freed, so the reference stays valid even for
    // code that runs while static objects are destroyed at exit.
    static const StructDesc& d = *new StructDesc("CurrentPersonFile", {field<&R::user_id>("user_id", Need::Defaulted, Omit::Never)});
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace olvet::model::current_person {

namespace fs = std::filesystem;
namespace record_codec = base::toml::record_codec;

base::Result<std::string> render_current_person_file(const CurrentPersonFile& file) {
  return record_codec::to_toml_text(file);
}

base::Result<CurrentPersonFile> parse_current_person_file(std::string_view text) {
  return linked_projects::local_file::from_text<CurrentPersonFile>(text);
}

namespace {

// One whole-file write in place: the file is per machine and rewritten whole each time.
base::Status write_in_place(const fs::path& file, std::string_view text) {
  if (auto written = base::atomic_file::write_file_in_place(file, text); !written) {
    return base::reworded(written.error(), fmt::format("Failed to write {}: {}", file.string(), written.message()));
  }
  return base::ok();
}

}  // namespace

base::Result<std::string> set_current_person(const workspace::Workspace& workspace, std::string_view user_id) {
  const std::string trimmed = base::unicode::trim(user_id);
  if (trimmed.empty()) return base::error("Person user_id must not be empty");
  // The match below is exact, so a registered id must equal this lowered form: " Ann " becomes
  // "ann" and finds a person stored as "ann".
  const std::string id = base::unicode::ascii_lower(trimmed);
  bool registered = false;
  for (const auto& person : workspace.people) registered = registered || person.user_id == id;
  if (!registered) {
    return base::error(fmt::format("Person '{}' not found — register with `olvet people add` first", id));
  }
  const fs::path file = workspace.root / kCurrentPersonFile;
  std::error_code ec;
  // A folder that already exists is no error; the write below needs the parent to be there.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return base::error(fmt::format("Failed to create {}: {}", file.parent_path().string(), ec.message()));
  auto text = render_current_person_file(CurrentPersonFile{id});
  if (!text.ok()) return base::reworded(text.error(), fmt::format("Failed to serialize current person: {}", text.message()));
  if (auto written = write_in_place(file, *text); !written.ok()) return written.error();
  return id;
}

std::optional<std::string> load_current_person(const fs::path& root) {
  auto text = linked_projects::local_file::read(root / kCurrentPersonFile);
  // Two layers: the read may fail, or succeed with no text. Both mean nobody is set.
  if (!text.ok() || !*text) return std::nullopt;
  auto file = parse_current_person_file(**text);
  if (!file.ok()) return std::nullopt;
  std::string id = base::unicode::trim(file->user_id);
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace olvet::model::current_person
