/*
 * Prints the project's summary from its index, preceded by a staleness notice where one is due.
 * summary needs a readable project record, while the subsystem, file and symbol lists fill in
 * details. stale_notice combines parse_generated_at for the age with a git run and
 * parse_commit_count for the distance to HEAD, and gives no text as soon as one of them is
 * unknown. The declared names are read from morvex.toml on each run, so the authorship tags follow
 * that file and not the index.
 */
#include "morvex/src/commands/summary_cmd.hpp"

#include <array>
#include <charconv>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/src/datetime.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/cat_cmd.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/config/load.hpp"
#include "morvex/src/index/files.hpp"
#include "morvex/src/index/git.hpp"
#include "morvex/src/provenance.hpp"

namespace morvex::commands::summary_cmd {

namespace fs = std::filesystem;
namespace files = index::files;
using file_views::kComputed;

namespace {

constexpr std::uint32_t kStaleCommits = 20;
// Seven days of 86400 seconds.
constexpr std::int64_t kStaleSeconds = 604800;
// Even at this bound the seconds come to about 3.2e15, far inside the 64-bit range.
constexpr std::int64_t kMaxYear = 100'000'000;

template <class T>
std::optional<T> whole_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit, so the end must be checked as well:
  // "12x" would otherwise pass as 12. Empty text and a value too large for T are refused through
  // ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exactly three integer fields split at `sep`.
std::optional<std::array<std::int64_t, 3>> three_fields(std::string_view text, char sep) {
  std::array<std::int64_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // The third field takes all the text that is left, so a fourth one makes it fail: in "1-2-3-4"
    // the last field is "3-4", which is no whole number.
    const std::size_t cut = i < 2 ? text.find(sep) : std::string_view::npos;
    if (i < 2 && cut == std::string_view::npos) return std::nullopt;
    const auto field = whole_number<std::int64_t>(text.substr(0, cut));
    if (!field) return std::nullopt;
    out[i] = *field;
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
  }
  return out;
}

std::string size_text(std::uint64_t lines) {
  // The division drops the rest: 1999 lines are shown as "1k lines", 999 as "999 lines".
  return lines >= 1000 ? fmt::format("{}k lines", lines / 1000) : fmt::format("{} lines", lines);
}

}  // namespace

SubsystemNames declared_subsystem_names(const fs::path& root) {
  SubsystemNames out;
  const fs::path path = root / "morvex.toml";
  auto text = config::load::read_text_file(path);
  if (!text) return out;
  auto doc = config::load::parse_toml_file(*text, path.string());
  if (!doc) return out;
  const auto* subsystem = doc->find("subsystem");
  if (subsystem == nullptr || !subsystem->is_table()) return out;
  // Only the keys matter here; the values under them are not checked, so an odd entry still counts
  // as declared.
  for (const auto& entry : subsystem->table()->entries) out.insert(entry.key);
  return out;
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  return base::datetime::days_from_civil(year, month, day);
}

std::optional<std::int64_t> parse_generated_at(std::string_view text) {
  if (!text.ends_with('Z')) return std::nullopt;
  text.remove_suffix(1);
  const std::size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const auto date = three_fields(text.substr(0, t), '-');
  const auto time = three_fields(text.substr(t + 1), ':');
  if (!date || !time) return std::nullopt;
  const auto [year, month, day] = *date;
  const auto [hour, minute, second] = *time;
  // Years far beyond any clock would overflow the seconds; such a text is no time.
  if (year < -kMaxYear || year > kMaxYear) return std::nullopt;
  // The fields are signed, so "12:-5:00" splits without error and is refused only here. The lower
  // bounds on month and day must also come before the casts to unsigned below.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  // Whole days first, then the time of day: "1970-01-02T00:00:01Z" gives 1 * 86400 + 1 = 86401.
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

std::optional<std::uint32_t> parse_commit_count(std::string_view output) {
  if (!base::unicode::is_valid_utf8(output)) return std::nullopt;
  // git ends the number with a line feed, which whole_number would refuse, so "21\n" has to be
  // trimmed to "21" first.
  const std::string_view trimmed = base::unicode::trim_view(output);
  if (trimmed.empty() || trimmed.front() == '-' || trimmed.front() == '+') return std::nullopt;
  return whole_number<std::uint32_t>(trimmed);
}

std::string stale_notice(const fs::path& root, std::string_view commit, std::string_view generated_at,
                         std::int64_t now_unix_seconds) {
  const std::string_view id = base::unicode::trim_view(commit);
  // An id that begins with a hyphen would reach git as an option.
  if (id.empty() || id.starts_with('-')) return {};
  // Without a time that parses no notice can follow: git is not asked then.
  const auto written = parse_generated_at(generated_at);
  if (!written || now_unix_seconds < 0) return {};
  // The range counts the commits reachable from HEAD but not from the index's commit. A run that
  // does not finish or does not succeed, as with an unknown commit, gives no notice.
  const auto outcome = index::git::run(root, {"rev-list", "--count", std::string(id) + "..HEAD"}, kGitLimit);
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  if (done == nullptr || !done->success()) return {};
  const auto count = parse_commit_count(done->out);
  if (!count) return {};
  // Both measures must be within their limits for silence, and the limits themselves still pass:
  // 20 commits at exactly seven days print nothing. An index eight days old gets the notice even
  // when the count is 0.
  if (*count <= kStaleCommits && now_unix_seconds - *written <= kStaleSeconds) return {};
  return fmt::format("[INDEX: {} commits stale \u2014 morvex generate recommended]\n", *count);
}

base::Status summary(const fs::path& root) {
  const fs::path dir = index::index_dir(root);
  if (!files::has_project(dir)) return base::error(std::string(file_views::kNoIndex));
  auto read = cat_cmd::read_project(dir);
  if (!read) return read.error();
  const index::ProjectIndex& project = *read;
  // The notice goes out before the lists are read, ahead of the rest of the summary.
  file_views::print(
      stale_notice(root, project.generated_at_commit, project.generated_at, base::datetime::now_utc().unix_seconds));

  const auto subsystems = files::or_empty(files::read_subsystems(dir));
  const auto entries = files::or_empty(files::read_file_entries(dir));
  const auto symbols = files::or_empty(files::read_symbols(dir));
  const SubsystemNames declared = declared_subsystem_names(root);
  const auto health = doc_health::DocumentationHealth::from_index(root, entries, symbols, subsystems);

  const provenance::Provenance purpose = provenance::project_purpose(root, project.one_liner);
  std::string out = fmt::format(
      "{} {} \u2014 {} ({} {}, {}, {} files)\n", project.name,
      purpose == provenance::Provenance::Authored ? file_views::kAuthored : file_views::kProposed, project.one_liner,
      kComputed, project.language_primary, size_text(project.total_lines), project.total_files);
  if (!project.subsystems.empty()) {
    std::unordered_map<std::string_view, std::string_view> purposes;
    // Each assignment overwrites the one before, so walking backwards leaves the first record's
    // purpose when a name occurs twice. The map holds views into subsystems, which must outlive
    // it.
    for (auto it = subsystems.rbegin(); it != subsystems.rend(); ++it) purposes[it->name] = it->purpose;
    std::size_t width = 0;
    for (const std::string& name : project.subsystems) width = std::max(width, name.size());
    std::size_t declared_count = 0;
    out += "\nSubsystems:\n";
    // The rows follow the project record's own list; the subsystem records only add purposes. A
    // name without a record, or with an empty purpose, ends after its tag.
    for (const std::string& name : project.subsystems) {
      const bool is_declared = declared.contains(name);
      declared_count += is_declared ? 1 : 0;
      out += fmt::format("  {}   {} [{}]", file_views::pad_right(name, width), file_views::authorship_tag(is_declared),
                         is_declared ? "declared" : "proposed");
      const auto found = purposes.find(name);
      if (found != purposes.end() && !found->second.empty()) out += fmt::format(" {}", found->second);
      out += '\n';
    }
    // Each name is counted as one or the other, so the two numbers add up to the rows above.
    out += fmt::format("\n{} Subsystem declarations: {} declared, {} proposed\n", kComputed, declared_count,
                       project.subsystems.size() - declared_count);
  }
  if (!project.entry_points.empty()) {
    out += fmt::format("\n{} Entry points: {}\n", kComputed, fmt::join(project.entry_points, ", "));
  }
  if (project.flat_repo_note) out += fmt::format("\n{} Note: {}\n", kComputed, *project.flat_repo_note);
  // The card's own trailing white space is cut so that the output ends with exactly one line feed.
  out += fmt::format("\n{} {}\n", kComputed, base::unicode::trim_end_view(doc_health::render_health_card(health)));
  file_views::print(out);
  return base::ok();
}

}  // namespace morvex::commands::summary_cmd
