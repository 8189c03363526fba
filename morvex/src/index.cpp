#include "morvex/src/index.hpp"

#include <system_error>

#include "base/src/process.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/walk.hpp"

namespace morvex::index {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ----- finding the index --------------------------------------------------------

bool has_index(const fs::path& root) {
  std::error_code ec;
  return fs::is_regular_file(root / kIndexDirName / "project.json", ec);
}

fs::path index_dir(const fs::path& root) {
  if (has_index(root)) return root / kIndexDirName;
  if (auto main = borrowed_index_root(root)) return *main / kIndexDirName;
  return root / kIndexDirName;
}

std::optional<std::string> main_worktree_of_listing(std::string_view listing) {
  constexpr std::string_view kPrefix = "worktree ";
  while (!listing.empty()) {
    const std::size_t lf = listing.find('\n');
    std::string_view line = listing.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= kPrefix.size() && line.substr(0, kPrefix.size()) == kPrefix) {
      return base::unicode::trim(line.substr(kPrefix.size()));
    }
    if (lf == std::string_view::npos) break;
    listing.remove_prefix(lf + 1);
  }
  return std::nullopt;
}

namespace {

struct ParsedPath {
  bool absolute = false;
  std::vector<std::string_view> parts;
  friend bool operator==(const ParsedPath&, const ParsedPath&) = default;
};

ParsedPath parse_path(std::string_view p) {
  ParsedPath out;
  out.absolute = !p.empty() && p.front() == '/';
  bool first = true;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t slash = p.find('/', start);
    const std::string_view part = p.substr(start, slash == std::string_view::npos ? p.size() - start : slash - start);
    // Only a relative path keeps a "." that stands first.
    const bool leading_dot = first && start == 0 && !out.absolute;
    if (!part.empty() && (part != "." || leading_dot)) out.parts.push_back(part);
    first = false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

bool same_parsed_path(std::string_view a, std::string_view b) { return parse_path(a) == parse_path(b); }

std::optional<fs::path> borrowed_index_root(const fs::path& root) {
  if (has_index(root)) return std::nullopt;
  const std::string& root_text = root.native();
  if (!base::unicode::is_valid_utf8(root_text)) return std::nullopt;
  // These would make git answer for another repository than the root's.
  base::process::Options options;
  options.timeout = 10s;
  options.unset_env = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR"};
  auto run = base::process::run({"git", "-C", root_text, "worktree", "list", "--porcelain"}, options);
  if (!run.ok() || !run->success()) return std::nullopt;
  const auto candidate = main_worktree_of_listing(walk::lossy_utf8(run->out));
  if (!candidate) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(*candidate, ec)) return std::nullopt;
  if (same_parsed_path(*candidate, root_text)) return std::nullopt;
  if (!has_index(*candidate)) return std::nullopt;
  return fs::path(*candidate);
}

std::string normalize_lookup_path(std::string_view path) {
  std::string slashed(path);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  return base::unicode::to_lower(slashed);
}

}  // namespace morvex::index

// ----- record tables ---------------------------------------------------------------

namespace base::json::codec {

using namespace morvex::index;

const StructDesc& RecordSpec<ProjectIndex>::desc() {
  using R = ProjectIndex;
  constexpr Absent E = Absent::Error;
  static const StructDesc d(
      "ProjectIndex", {
                          field<&R::name>("name", E, E, Omit::Never),
                          field<&R::one_liner>("one_liner", E, E, Omit::Never),
                          field<&R::language_primary>("language_primary", E, E, Omit::Never),
                          field<&R::languages>("languages", E, E, Omit::Never),
                          field<&R::total_files>("total_files", E, E, Omit::Never),
                          field<&R::total_lines>("total_lines", E, E, Omit::Never),
                          field<&R::subsystems>("subsystems", E, E, Omit::Never),
                          field<&R::entry_points>("entry_points", E, E, Omit::Never),
                          field<&R::generated_at>("generated_at", E, E, Omit::Never),
                          field<&R::tarnwick_version>("tarnwick_version", E, E, Omit::Never),
                          field<&R::flat_repo_note>("flat_repo_note", Absent::Default, E, Omit::WhenEmpty),
                          field<&R::file_hashes>("file_hashes", E, E, Omit::Never),
                          field<&R::generated_at_commit>("generated_at_commit", E, E, Omit::Never),
                      });
  return d;
}

}  // namespace base::json::codec
