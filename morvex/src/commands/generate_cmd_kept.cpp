#include "morvex/src/commands/generate_cmd_kept.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/src/kept_file.hpp"
#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd {

namespace {

namespace fs = std::filesystem;

// The form's version: a reader of another layout never mistakes its bytes for its own.
const base::kept_file::Format kFormat{"MVXKEPT1", kMaxKeptAnalysisBytes, 1};

fs::path kept_path(const fs::path& root) { return root / index::kIndexDirName / kKeptAnalysisFile; }

// What a reader must match: the build, and the root as the run named it.
std::string key_of(const fs::path& root, std::string_view identity) {
  return fmt::format("{}\n{}", identity, root.native());
}

// Its parts one after the other, as the form writes a record's members. The binding
// names every member: one added and not written here stops the build.
void write_kept(base::binary_form::Writer& w, const KeptAnalysis& kept) {
  const auto& [facts, entries, graph, index] = kept;
  kept_form::write_part(w, facts);
  kept_form::write_part(w, entries);
  kept_form::write_part(w, graph);
  kept_form::write_part(w, index);
}

// The whole payload is one analysis.
bool read_kept(std::string_view payload, KeptAnalysis& kept) {
  auto& [facts, entries, graph, index] = kept;
  base::binary_form::Reader r(payload);
  return kept_form::read_part(r, facts) && kept_form::read_part(r, entries) && kept_form::read_part(r, graph) &&
         kept_form::read_part(r, index) && r.at_end();
}

}  // namespace

std::optional<KeptAnalysis> load_kept_analysis(const fs::path& root, std::string_view identity,
                                               std::optional<KeptOnDisk>* on_disk) {
  if (on_disk != nullptr) on_disk->reset();
  if (identity.empty()) return std::nullopt;
  const fs::path path = kept_path(root);
  std::optional<std::string> payload = base::kept_file::read(path, kFormat, key_of(root, identity));
  if (!payload) return std::nullopt;
  KeptAnalysis kept;
  if (!read_kept(*payload, kept)) return std::nullopt;
  if (on_disk != nullptr) {
    // Taken after the read: a file replaced meanwhile is another one, written again.
    if (std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(path)) {
      *on_disk = KeptOnDisk{base::sha256::digest(*payload), *stamp};
    }
  }
  return kept;
}

base::Status save_kept_analysis(const fs::path& root, std::string_view identity, const KeptAnalysis& kept,
                                std::optional<KeptOnDisk>* on_disk) {
  const fs::path path = kept_path(root);
  std::optional<KeptOnDisk> unused;
  std::optional<KeptOnDisk>& noted = on_disk != nullptr ? *on_disk : unused;
  const std::optional<KeptOnDisk> before = std::exchange(noted, std::nullopt);
  const auto forget = [&] {
    std::error_code ec;
    fs::remove(path, ec);
  };
  if (identity.empty()) {
    forget();
    return base::ok();
  }
  base::binary_form::Writer w;
  write_kept(w, kept);
  if (w.bytes().size() > kMaxKeptAnalysisBytes) {
    forget();
    return base::ok();
  }
  const base::sha256::Digest form = base::sha256::digest(w.bytes());
  if (before && before->form == form && base::file_stamp::stamp_of(path) == before->stamp) {
    noted = before;
    return base::ok();
  }
  if (base::Status s = base::kept_file::write(path, kFormat, key_of(root, identity), w.bytes()); !s) {
    forget();
    return base::error(fmt::format("Could not keep the analysis in {}: {}", path.string(), s.message()));
  }
  if (std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(path)) {
    noted = KeptOnDisk{form, *stamp};
  }
  return base::ok();
}

}  // namespace morvex::commands::generate_cmd
