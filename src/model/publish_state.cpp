#include "src/model/publish_state.hpp"

#include "base/src/datetime.hpp"
#include "src/model/git_remote/claims_worktree.hpp"
#include "src/model/git_remote/integration.hpp"
#include "src/model/git_remote/runtime.hpp"
#include "src/model/linked_projects.hpp"

// The file's tables, read and written by the shared TOML record layer.
namespace base::toml::record_codec {

template <>
struct RecordSpec<olvet::model::publish_state::RefWatermark> {
  static const StructDesc& desc();
};
template <>
struct RecordSpec<olvet::model::publish_state::PublishWatermarks> {
  static const StructDesc& desc();
};

}  // namespace base::toml::record_codec

namespace olvet::model::publish_state {

namespace fs = std::filesystem;
namespace local_file = linked_projects::local_file;

namespace {

fs::path file_of(const fs::path& root) { return root / watermark_file; }

// The current UTC time in whole seconds and the shortest fraction; empty when it
// cannot be formatted.
std::string now_text() {
  const auto now = base::datetime::now_utc();
  auto text = base::datetime::format_utc(now.unix_seconds, now.nanos);
  return text.ok() ? *text : std::string();
}

}  // namespace

PublishWatermarks load_watermarks(const fs::path& root) { return local_file::load<PublishWatermarks>(file_of(root)); }

base::Status write_watermarks(const fs::path& root, const PublishWatermarks& watermarks) {
  return local_file::save(file_of(root), watermarks, "publish watermarks");
}

void record_published(const fs::path& root, const std::vector<std::string>& refspecs, std::string_view at) {
  PublishWatermarks watermarks = load_watermarks(root);
  std::optional<std::optional<std::string>> push_url;  // read once, when first needed
  for (const std::string& refspec : refspecs) {
    const std::string source = refspec.substr(0, refspec.find(':'));
    const auto sha = git_remote::integration::rev_parse(root, source);
    if (!sha) continue;
    if (!push_url) push_url = git_remote::claims_worktree::remote_get_url(root, true);
    RefWatermark mark{*sha, std::string(at), *push_url};
    if (source.find("heads/main") != std::string::npos || source == "main") {
      watermarks.main = std::move(mark);
    } else if (source == "refs/olvet/store") {
      watermarks.store = std::move(mark);
    }
  }
  (void)write_watermarks(root, watermarks);
}

void record_store_fetch(const fs::path& root, std::string_view fetched_tip) {
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  PublishWatermarks watermarks = load_watermarks(canonical);
  watermarks.store_fetch =
      RefWatermark{std::string(fetched_tip), now_text(), git_remote::claims_worktree::remote_get_url(canonical, false)};
  (void)write_watermarks(canonical, watermarks);
}

StoreRemoteEvidence store_remote_evidence(const fs::path& root) {
  namespace cw = git_remote::claims_worktree;
  const fs::path canonical = git_remote::runtime::canonical_workspace_root(root);
  const PublishWatermarks w = load_watermarks(canonical);
  const auto push_url = cw::remote_get_url(canonical, true);
  if (w.store && w.store->url && push_url && *push_url == *w.store->url && !w.store->sha.empty()) {
    return StoreRemoteEvidence::Confirmed;
  }
  const auto fetch_url = cw::remote_get_url(canonical, false);
  if (w.store_fetch && w.store_fetch->url && fetch_url && *fetch_url == *w.store_fetch->url) {
    return w.store_fetch->sha.empty() ? StoreRemoteEvidence::Absent : StoreRemoteEvidence::Confirmed;
  }
  const auto unaddressed = [](const std::optional<RefWatermark>& mark) {
    return mark && !mark->url && !mark->sha.empty();
  };
  if (unaddressed(w.store) || unaddressed(w.store_fetch)) return StoreRemoteEvidence::Unconfirmed;
  return StoreRemoteEvidence::Absent;
}

}  // namespace olvet::model::publish_state

namespace base::toml::record_codec {

namespace publish_state = olvet::model::publish_state;

const StructDesc& RecordSpec<publish_state::RefWatermark>::desc() {
  using R = publish_state::RefWatermark;
  static const StructDesc d("RefWatermark", {
                                                field<&R::sha>("sha", Need::Required, Omit::Never),
                                                field<&R::at>("at", Need::Required, Omit::Never),
                                                field<&R::url>("url", Need::Defaulted, Omit::WhenDefault),
                                            });
  return d;
}

const StructDesc& RecordSpec<publish_state::PublishWatermarks>::desc() {
  using R = publish_state::PublishWatermarks;
  static const StructDesc d("PublishWatermarks",
                            {
                                field<&R::main>("main", Need::Defaulted, Omit::WhenDefault),
                                field<&R::store>("store", Need::Defaulted, Omit::WhenDefault),
                                field<&R::store_fetch>("store_fetch", Need::Defaulted, Omit::WhenDefault),
                            });
  return d;
}

}  // namespace base::toml::record_codec
