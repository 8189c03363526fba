// The chapters and architecture data documents built from index records parsed out of
// arbitrary bytes, in a root that holds no sources. The bytes are up to five texts
// separated by NUL bytes: project.json, subsystems.json, files.json, symbols.json and
// edges.json; a text that does not read leaves its records empty. Without a filter both
// documents render; the chapters are JSON; the architecture data passes the schema check
// and reads back to the same bytes; a filter naming a subsystem keeps exactly the
// subsystems of that name, and one naming none fails with the unknown-subsystem message.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"

namespace {

namespace ch = morvex::commands::chapters_cmd;
namespace codec = base::json::codec;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

const std::filesystem::path& empty_root() {
  static const std::filesystem::path root = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "morvex-architecture-documents-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) finding("no temporary folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(empty_root(), ec);
    });
    return std::filesystem::path(dir);
  }();
  return root;
}

template <class T>
void read_into(T& out, std::string_view text) {
  if (auto read = codec::from_json<T>(text); read.ok()) out = std::move(*read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view parts[5];
  for (std::string_view& part : parts) {
    const std::size_t nul = bytes.find('\0');
    part = bytes.substr(0, nul);
    bytes = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
  }
  ch::IndexRecords records;
  read_into(records.project, parts[0]);
  read_into(records.subsystems, parts[1]);
  read_into(records.files, parts[2]);
  read_into(records.symbols, parts[3]);
  read_into(records.edges, parts[4]);
  const std::filesystem::path& root = empty_root();

  const auto chapters = ch::render_records(root, records, std::nullopt, ch::Document::Chapters);
  if (!chapters.ok()) finding("the chapters fail without a filter");
  if (!nlohmann::json::accept(*chapters)) finding("the chapters are not JSON");

  const auto text = ch::render_records(root, records, std::nullopt, ch::Document::ArchitectureData);
  if (!text.ok()) finding("the architecture data fails without a filter");
  if (!ch::validate_architecture_data_json(*text).ok()) finding("the architecture data fails its schema check");
  auto again = codec::from_json<morvex::types::ArchitectureData>(*text);
  if (!again.ok() || codec::to_json(*again) != *text) finding("the architecture data does not read back the same");

  std::string absent = "absent";
  const auto named = [&](const std::string& name) {
    return static_cast<std::size_t>(std::count_if(records.subsystems.begin(), records.subsystems.end(),
                                                  [&](const auto& s) { return s.name == name; }));
  };
  while (named(absent) != 0) absent += '?';
  const auto unknown = ch::render_records(root, records, absent, ch::Document::Chapters);
  if (unknown.ok() || !unknown.message().starts_with("unknown subsystem 'absent")) {
    finding("a filter naming no subsystem does not fail as unknown");
  }
  if (!records.subsystems.empty()) {
    const std::string name = records.subsystems.back().name;
    const auto filtered = ch::render_records(root, records, name, ch::Document::ArchitectureData);
    if (!filtered.ok()) finding("a filter naming a subsystem fails");
    auto doc = codec::from_json<morvex::types::ArchitectureData>(*filtered);
    if (!doc.ok() || doc->subsystems.size() != named(name) ||
        !std::all_of(doc->subsystems.begin(), doc->subsystems.end(), [&](const auto& s) { return s.name == name; })) {
      finding("a filter keeps other subsystems than those of its name");
    }
  }
  return 0;
}
