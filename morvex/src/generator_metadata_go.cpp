// The Go readers of project metadata: the module name of go.mod and the package
// documentation of the root's Go files.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "base/src/unicode.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/lang_go.hpp"
#include "morvex/src/walk.hpp"
#include "tarnwick/src/lines.hpp"

namespace morvex::generator {

namespace {

// "v" and an unsigned decimal that fits in 64 bits, optionally written "+N".
bool is_major_version_suffix(std::string_view piece) {
  if (!piece.starts_with('v')) return false;
  // Strips the sign by hand, since std::from_chars takes no leading "+" for an unsigned value;
  // "v+2" therefore counts just as "v2" does.
  std::string_view digits = piece.substr(1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole piece must be consumed: "v1.2" stops at the dot and "v2beta" at the "b", so neither
  // is a suffix. A number too large for 64 bits sets ec and fails as well.
  return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

// Only the first line starting with "module " decides. Its path is split at slashes and read from
// the back, passing over version suffixes: "example.com/tool/v2" gives "example.com", "tool",
// "v2", and the answer is "tool".
std::optional<std::string> parse_go_module_name(std::string_view text) {
  for (std::string_view line : tarnwick::lines::split_lines(text)) {
    if (!line.starts_with("module ")) continue;
    const std::string_view path = base::unicode::trim_view(line.substr(7));
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
      const std::size_t slash = path.find('/', start);
      pieces.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
      // An empty piece met before a name, as after a trailing slash or with no path at all, gives
      // no name rather than a piece further left.
      if (it->empty()) return std::nullopt;
      if (!is_major_version_suffix(*it)) return std::string(*it);
    }
    // Reached when every piece is a version suffix; a module called just "v2" keeps that name. The
    // split pushes at least one piece, so back() is valid.
    return std::string(pieces.back());
  }
  return std::nullopt;
}

std::optional<std::string> read_go_module_name(const std::filesystem::path& root) {
  auto text = read_source(root / "go.mod");
  if (!text) return std::nullopt;
  return parse_go_module_name(*text);
}

// The order of the sources matters: the first one with a doc wins, and docs are not merged.
std::optional<std::string> parse_go_package_description(const std::vector<std::string_view>& sources) {
  for (std::string_view source : sources) {
    if (auto doc = lang_go::extract_doc(source)) return doc;
  }
  return std::nullopt;
}

std::optional<std::string> read_go_package_description(const std::filesystem::path& root) {
  struct stat st {};
  // Without a go.mod entry the root is not searched, even if it holds Go files.
  if (::stat((root / "go.mod").c_str(), &st) != 0) return std::nullopt;
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = walk::lossy_utf8(it->path().filename().native());
    if (name.ends_with(".go") && !name.ends_with("_test.go")) files.push_back(it->path());
  }
  // Directory iteration has no specified order, so sorting by the bytes of the file name makes the
  // chosen doc the same on each run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().native() < b.filename().native();
  });
  for (const std::filesystem::path& file : files) {
    auto text = read_source(file);
    // An unreadable file is passed over, and later files can still supply the doc.
    if (!text) continue;
    if (auto doc = lang_go::extract_doc(*text)) return doc;
  }
  return std::nullopt;
}

}  // namespace morvex::generator
