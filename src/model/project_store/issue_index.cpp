#include "src/model/project_store/issue_index.hpp"

#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/project_store/shard.hpp"

namespace olvet::model::project_store::issue_index {

namespace fs = std::filesystem;
using Json = nlohmann::json;
namespace file_stamp = base::file_stamp;

namespace {

constexpr int kVersion = 1;
constexpr std::int64_t kSecondNs = 1'000'000'000;

// How long after its last change the folder's times surely differ from those of any later
// change: well over a clock tick where times carry fractions of a second (short, so that
// a load soon after a change still writes the index); where they read
// whole seconds, more than the two seconds of the coarsest (FAT).
std::int64_t settled_after(const file_stamp::FileStamp& s) {
  return s.changed_ns % kSecondNs == 0 ? 3 * kSecondNs : kSecondNs / 10;
}

fs::path issues_folder(const fs::path& store_dir) {
  return store_dir / "records" / shard::record_kind_dir(shard::RecordKind::Issue);
}

fs::path index_path(const fs::path& store_dir) { return store_dir / "cache" / "issue-replacements.state"; }

// The stamp as the index file keeps it.
Json stamp_json(const file_stamp::FileStamp& s) {
  return Json::array({s.device, s.inode, s.modified_ns, s.changed_ns});
}

// Every record file of the folder belongs to exactly one loaded or set-aside issue.
bool files_match_ids(const fs::path& dir, const LoadedIssues& loaded) {
  std::unordered_set<std::string> expected;
  for (const std::string& id : loaded.ids) {
    if (!expected.insert(shard::safe_filename(id) + ".rec").second) return false;
  }
  for (const std::string& name : loaded.unreadable_files) {
    if (!expected.insert(name).second) return false;
  }
  std::size_t seen = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    const std::string name = it->path().filename().native();
    if (name.size() <= 4 || name.starts_with('.') || !name.ends_with(".rec")) continue;
    if (expected.count(name) == 0) return false;
    ++seen;
  }
  return seen == expected.size();
}

}  // namespace

std::optional<FolderLook> look_at_issues_folder(const fs::path& store_dir) {
  const std::int64_t looked_at = file_stamp::now_ns();
  auto stamp = file_stamp::folder_stamp_of(issues_folder(store_dir));
  if (!stamp) return std::nullopt;
  return FolderLook{*stamp, looked_at};
}

std::optional<Replacements> read_replacements(const fs::path& store_dir) {
  const auto stamp = file_stamp::folder_stamp_of(issues_folder(store_dir));
  if (!stamp) return std::nullopt;
  auto text = base::atomic_file::read_regular_file(index_path(store_dir), shard::max_record_bytes);
  if (!text) return std::nullopt;
  const Json doc = Json::parse(*text, nullptr, false);
  if (!doc.is_object() || doc.value("version", 0) != kVersion) return std::nullopt;
  const auto folder = doc.find("folder");
  if (folder == doc.end() || *folder != stamp_json(*stamp)) return std::nullopt;
  const auto replaced = doc.find("replaced");
  if (replaced == doc.end() || !replaced->is_array()) return std::nullopt;
  Replacements out;
  out.reserve(replaced->size());
  for (const Json& pair : *replaced) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

void write_replacements(const fs::path& store_dir, const FolderLook& before, const LoadedIssues& loaded) {
  const file_stamp::FileStamp& stamp = before.stamp;
  // The change time moves with every change of the entries and cannot be set back.
  const std::int64_t window = settled_after(stamp);
  if (!file_stamp::settled_before(stamp, before.looked_at_ns, window)) return;
  const fs::path dir = issues_folder(store_dir);
  if (!files_match_ids(dir, loaded) ||
      !file_stamp::stands_for_read(stamp, file_stamp::folder_stamp_of(dir), before.looked_at_ns, window)) {
    return;
  }
  Json replaced = Json::array();
  for (const auto& [id, by] : loaded.replacements) {
    if (!base::unicode::is_valid_utf8(id) || !base::unicode::is_valid_utf8(by)) return;
    replaced.push_back(Json::array({id, by}));
  }
  const Json doc = {{"version", kVersion}, {"folder", stamp_json(stamp)}, {"replaced", std::move(replaced)}};
  std::error_code ec;
  fs::create_directories(index_path(store_dir).parent_path(), ec);
  if (ec) return;
  (void)base::atomic_file::write_file_atomic(index_path(store_dir), doc.dump(),
                                             {.new_file_mode = 0666, .owner_only = false, .flush = false});
}

}  // namespace olvet::model::project_store::issue_index
