// Putting the overlay into its folder: every refusal first, then the folder, then the
// removal of generated pages no longer produced, then the pages themselves.

#include <set>

#include <fmt/format.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "src/model/architecture_export.hpp"
#include "src/model/workspace.hpp"

namespace olvet::model::architecture_export {

namespace fs = std::filesystem;

namespace {

// The first character below U+0020 but the line feed, or from U+007F to U+009F, if any.
// Byte by byte: the C1 controls are the two bytes C2 80 to C2 9F, and C2 is never the
// continuation of another sequence.
std::optional<std::uint32_t> first_disallowed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7f) return b;
    if (b == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return next;
    }
  }
  return std::nullopt;
}

std::string_view page_stem(std::string_view name) {
  return name.ends_with(".md") ? name.substr(0, name.size() - 3) : name;
}

}  // namespace

base::Status refuse_unsafe_pages(const ArchitectureExport& overlay) {
  std::map<std::string_view, std::string_view> seen;
  for (const auto& [name, content] : overlay.pages) {
    if (const auto c = first_disallowed(content)) {
      return base::error(fmt::format(
          "refusing to write {}: governed output contains disallowed control character U+{:04X}", name, *c));
    }
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return base::error(fmt::format(
          "refusing to write {}: a page name may not hold \"/\" or NUL, so it would not land in the overlay "
          "folder; rename the subsystem '{}' in morvex.toml",
          base::unicode::quoted(name), base::unicode::quoted(page_stem(name))));
    }
    const auto [earlier, added] = seen.emplace(name, content);
    if (!added && earlier->second != content) {
      return base::error(fmt::format(
          "refusing to write {}: the page of subsystem '{}' would take the name of the overlay's own {}; rename the "
          "subsystem in morvex.toml",
          name, page_stem(name), name));
    }
  }
  return base::ok();
}

base::Result<std::vector<std::string>> write_architecture_export(const fs::path& out_dir,
                                                                 const ArchitectureExport& overlay) {
  if (auto refused = refuse_unsafe_pages(overlay); !refused.ok()) return refused.error();

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return base::error(fmt::format("failed to create {}: {}", out_dir.string(), ec.message()));

  std::set<std::string_view> current;
  for (const auto& page : overlay.pages) current.insert(page.first);
  const std::string_view banner = workspace::kGeneratedExportHeader;
  for (auto it = fs::directory_iterator(out_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = base::unicode::to_valid_utf8(it->path().filename().native());
    if (!name.ends_with(".md") || current.contains(name)) continue;
    // Only what the overlay generated goes: a file that cannot be read as text stays.
    auto text = base::atomic_file::read_regular_file(it->path());
    if (!text.ok() || !base::unicode::is_valid_utf8(*text) || !text->starts_with(banner)) continue;
    std::error_code removed;
    fs::remove(it->path(), removed);
    if (removed) return base::error(fmt::format("failed to remove stale page {}: {}", name, removed.message()));
  }

  std::vector<std::string> written;
  std::set<std::string_view> done;
  for (const auto& [name, content] : overlay.pages) {
    // Two subsystems of one name give one page (their texts are equal).
    if (!done.insert(name).second) continue;
    const base::atomic_file::AtomicWriteOptions page{.new_file_mode = 0666, .owner_only = false, .flush = false};
    if (auto s = base::atomic_file::replace_file_atomic(out_dir / name, content, page); !s.ok()) {
      return base::reworded(s.error(), fmt::format("failed to write {}: {}", name, s.message()));
    }
    written.push_back(name);
  }
  return written;
}

}  // namespace olvet::model::architecture_export
