#include "morvex/src/generator_cpp.hpp"

#include <sys/stat.h>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/lang_cpp.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::generator_cpp {

namespace {

// Whether anything is there, a link followed (a dangling link is nothing).
bool exists_on_disk(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> paired_symbol(const std::filesystem::path& path) {
  std::optional<PairedHeader> unused;
  return paired_symbol(path, nullptr, unused);
}

std::optional<std::string> paired_symbol(const std::filesystem::path& path, const PairedHeader* before,
                                         std::optional<PairedHeader>& now) {
  now.reset();
  const std::string& text = path.native();
  if (!lang_cpp::is_cpp_path(text) || lang_cpp::is_header_path(text)) return std::nullopt;
  const std::string_view stem = tarnwick::semantic_language::stem_of(text);
  if (stem.empty() || !base::unicode::is_valid_utf8(stem) || !path.has_parent_path()) return std::nullopt;
  const std::filesystem::path parent = path.parent_path();
  for (const char* ext : {"hpp", "hh", "hxx", "h"}) {
    const std::filesystem::path candidate = parent / (std::string(stem) + "." + ext);
    if (!exists_on_disk(candidate)) continue;
    const std::optional<base::file_stamp::FileStamp> stamp = base::file_stamp::stamp_of(candidate);
    if (before != nullptr && stamp && before->header == candidate.native() && before->stamp == *stamp) {
      now = *before;
      return before->symbol;
    }
    const std::int64_t read_at = base::file_stamp::now_ns();
    // A FIFO or a device named like the header must neither block nor run on without end.
    auto header = base::atomic_file::read_regular_file(candidate);
    if (!header || !base::unicode::is_valid_utf8(*header)) return std::nullopt;
    std::optional<std::string> symbol = lang_cpp::primary_symbol(*header, candidate.native());
    if (stamp && base::file_stamp::stands_for_read(*stamp, base::file_stamp::stamp_of(candidate), read_at,
                                                   base::file_stamp::racy_window_ns)) {
      now = PairedHeader{candidate.native(), *stamp, symbol};
    }
    return symbol;
  }
  return std::nullopt;
}

}  // namespace morvex::generator_cpp
