/*
 * Finds the header that belongs to a C or C++ source and reads from it the symbol and description
 * to show for that source. pairing filters the path, find_header looks beside the file and then in
 * an `include` folder further up, and read_pairing extracts the result from the header's text. The
 * search runs on each call, while the reading is skipped when the caller hands back a PairedHeader
 * whose path and stamp still match. State lives with the caller, who passes the `now` of one call
 * as the `before` of a later one.
 */
#include "morvex/src/generator_cpp.hpp"

#include <sys/stat.h>

#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/inference.hpp"
#include "morvex/src/inference/describe.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::generator_cpp {

namespace {

namespace fs = std::filesystem;

// The order is the preference when several headers share a stem.
constexpr const char* kHeaderExts[] = {"hpp", "hh", "hxx", "h"};

// Whether anything is there, a link followed (a dangling link is nothing).
bool exists_on_disk(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

bool is_folder(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tests presence only; whether the match is a regular file is settled when pairing reads it.
std::optional<fs::path> header_in(const fs::path& dir, std::string_view stem) {
  for (const char* ext : kHeaderExts) {
    fs::path candidate = dir / (std::string(stem) + "." + ext);
    if (exists_on_disk(candidate)) return candidate;
  }
  return std::nullopt;
}

// The stem without a platform's suffix ("subprocess" of "subprocess-posix"), or none.
std::optional<std::string_view> without_platform(std::string_view stem) {
  // The size test keeps the remaining stem from being empty. No suffix here ends with another one,
  // so their order does not matter.
  for (std::string_view suffix : {"-win32", "-posix", "_win32", "_posix", "_win", "_windows", "_unix", "_linux",
                                  "_mac", "_darwin", "-win", "-windows", "-unix", "-linux", "-mac", "-darwin"}) {
    if (stem.size() > suffix.size() && stem.ends_with(suffix)) return stem.substr(0, stem.size() - suffix.size());
  }
  return std::nullopt;
}

// The header of the source `path` below `root`.
std::optional<fs::path> find_header(const fs::path& root, const fs::path& path, std::string_view stem) {
  const fs::path parent = path.parent_path();
  if (auto beside = header_in(parent, stem)) return beside;
  // One platform's implementation of a header's declarations.
  if (const auto common = without_platform(stem)) {
    if (auto beside = header_in(parent, *common)) return beside;
  }
  const std::string& top = root.native();
  // Climbs from the source's folder to the root. The nearest `include` folder settles the search
  // even when it holds no match. For lib/src/format.cc, lib/include is tried before the root's
  // include.
  for (fs::path dir = parent; dir.native().size() >= top.size() && dir.native().starts_with(top); dir = dir.parent_path()) {
    const fs::path include = dir / "include";
    if (is_folder(include)) {
      if (auto direct = header_in(include, stem)) return direct;
      std::vector<fs::path> found;
      std::error_code ec;
      for (fs::directory_iterator it(include, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, so linked folders need the second test to be left out.
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        if (auto inner = header_in(it->path(), stem)) found.push_back(std::move(*inner));
      }
      // Two subfolders with a header of this name leave no way to tell which is meant, so the
      // answer is none.
      return found.size() == 1 ? std::optional<fs::path>(std::move(found.front())) : std::nullopt;
    }
    if (dir.native().size() == top.size() || !dir.has_parent_path() || dir.parent_path() == dir) break;
  }
  return std::nullopt;
}

Pairing read_pairing(const fs::path& header, std::string_view text) {
  Pairing out;
  out.symbol = lang_cpp::primary_symbol(text, header.native());
  out.description = inference::authored_description(header.native(), text);
  // Set before the fallback below, so documentation taken from the symbol does not count as
  // authored.
  out.authored = out.description.has_value();
  if (!out.description && out.symbol) out.description = inference::describe::named_symbol_doc(header.native(), text, *out.symbol);
  return out;
}

}  // namespace

std::optional<Pairing> pairing(const fs::path& root, const fs::path& path) {
  std::optional<PairedHeader> unused;
  return pairing(root, path, nullptr, unused);
}

std::optional<Pairing> pairing(const fs::path& root, const fs::path& path, const PairedHeader* before,
                               std::optional<PairedHeader>& now) {
  // Cleared first, so every early return leaves the caller nothing to reuse.
  now.reset();
  const std::string& text = path.native();
  if (!lang_cpp::is_cpp_path(text) || lang_cpp::is_header_path(text)) return std::nullopt;
  const std::string_view stem = tarnwick::semantic_language::stem_of(text);
  if (stem.empty() || !base::unicode::is_valid_utf8(stem) || !path.has_parent_path()) return std::nullopt;
  const std::optional<fs::path> candidate = find_header(root, path, stem);
  if (!candidate) return std::nullopt;
  // Stamped before the read, to be compared with a second stamp after it; a header that changes in
  // between must not be remembered under the wrong stamp.
  const std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(*candidate);
  if (before != nullptr && stamp && before->header == candidate->native() && before->stamp == *stamp) {
    now = *before;
    return before->pairing;
  }
  const std::int64_t read_at = base::file_stamp::now_ns();
  // A FIFO or a device named like the header must neither block nor run on without end.
  auto header = base::atomic_file::read_regular_file(*candidate);
  if (!header || !base::unicode::is_valid_utf8(*header)) return std::nullopt;
  Pairing out = read_pairing(*candidate, *header);
  // When the stamps do not vouch for the text, the result is still returned but `now` stays empty,
  // so the next call reads the header again.
  if (stamp && base::file_stamp::stands_for_read(*stamp, base::file_stamp::stamp_of(*candidate), read_at,
                                                 base::file_stamp::racy_window_ns)) {
    now = PairedHeader{candidate->native(), *stamp, out};
  }
  return out;
}

}  // namespace morvex::generator_cpp
