// Arbitrary bytes through the readers of the user's release files and of the per-machine
// journal and project library. The first byte picks the reader; the rest is its input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/src/unicode.hpp"
#include "src/model/durability_events.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/service_release.hpp"

namespace {

namespace fs = std::filesystem;
namespace release = olvet::model::service_release;
using Kind = release::VersionSourceKind;

// Counts line feeds, plus one for an unended last line: "a\nb" and "a\nb\n" both give 2, empty
// text gives 0. Ending the last line therefore leaves the count unchanged, so callers can compare
// a rewritten file with its input.
std::size_t line_count(std::string_view text) {
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return breaks + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

// Reading and rewriting agree: what renders reads back as the target, every line ended.
void version_file(std::string_view text, Kind kind) {
  auto read = release::read_version_from_text(text, kind);
  // The blanks around the target are deliberate: the checks below expect a bare 2.0.0, so the
  // renderer has to trim it.
  auto rendered = release::render_version_contents("f", kind, " 2.0.0 ", text);
  if (!base::unicode::is_valid_utf8(text)) {
    if (rendered.ok()) std::abort();
    return;
  }
  // Plain text has no structure to search, so any valid UTF-8, even empty, must read, and the
  // rendered file is the target alone.
  if (kind == Kind::PlainText) {
    if (!rendered.ok() || *rendered != "2.0.0\n" || !read.ok()) std::abort();
    return;
  }
  if (rendered.ok() != read.ok()) std::abort();
  if (!rendered.ok()) return;
  if (!rendered->ends_with('\n') || line_count(*rendered) != line_count(text)) std::abort();
  auto again = release::read_version_from_text(*rendered, kind);
  if (!again.ok() || *again != "2.0.0") std::abort();
}

void package_name(std::string_view text) {
  auto name = release::extract_cargo_package_name(text);
  if (name.ok() && (name->empty() || name->front() == '"' || name->back() == '"')) std::abort();
}

void lock_entry(std::string_view text) {
  auto next = release::replace_cargo_lock_package_version(text, "core", "1.0.0", "1.1.0");
  if (!next) return;
  // The needle includes the line feed, so the new version must stand on an ended line even when
  // the input stops without one.
  if (line_count(*next) != line_count(text) || next->find("version = \"1.1.0\"\n") == std::string::npos) std::abort();
}

void versions(std::string_view text, bool semver) {
  auto numbers = release::parse_version_numbers(text);
  if (numbers && numbers->size() < 3) std::abort();
  if (!semver) return;
  auto triple = release::parse_semver(text);
  // The size test must come before std::equal, which takes no end for the second range and would
  // read past a shorter list.
  if (triple.ok() && (!numbers || numbers->size() != 3 || !std::equal(triple->begin(), triple->end(), numbers->begin())))
    std::abort();
}

void journal(std::string_view text) {
  namespace events = olvet::model::durability_events;
  for (const auto& e : events::parse_events(text)) {
    const auto back = events::parse_events(events::event_line(e));
    if (back.size() != 1 || back[0] != e) std::abort();
  }
}

void library(std::string_view text) {
  namespace registry = olvet::model::project_registry;
  // Runs once per process; later inputs overwrite the same file. mkdtemp fills in the X's in
  // place, hence the writable string.
  static const fs::path file = [] {
    std::string tmpl = "/tmp/olvet-fuzz-library.XXXXXX";
    return fs::path(::mkdtemp(tmpl.data())) / registry::kLibraryFile;
  }();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before load opens it.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  const auto loaded = registry::ProjectRegistry::load(file);
  // Compares each pair once: whatever the file repeats, no two loaded projects may have equal
  // paths.
  for (std::size_t i = 0; i < loaded.projects.size(); ++i) {
    for (std::size_t j = i + 1; j < loaded.projects.size(); ++j) {
      if (registry::paths_equal(loaded.projects[i].path, loaded.projects[j].path)) std::abort();
    }
  }
  if (loaded.list().size() != loaded.projects.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The remainder is 0 to 8, so default is reader 8: a first byte of 17 goes to library.
  switch (data[0] % 9) {
    case 0: version_file(text, Kind::Cargo); break;
    case 1: version_file(text, Kind::Npm); break;
    case 2: version_file(text, Kind::PlainText); break;
    case 3: package_name(text); break;
    case 4: lock_entry(text); break;
    case 5: versions(text, true); break;
    case 6: versions(text, false); break;
    case 7: journal(text); break;
    default: library(text); break;
  }
  return 0;
}
