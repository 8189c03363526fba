// Feeds arbitrary bytes to the rules the architecture facts apply to outside input: the
// four manifest scans, the blame reader, the first-paragraph, path and language rules
// and the name-restatement test. The first byte selects the rule. None may crash; every
// recorded name is non-empty, every line at least 1, and the collected dependencies are
// sorted without a package twice in one manifest.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/file_meaning.hpp"

namespace {

namespace ch = morvex::commands::chapters_cmd;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_records(const ch::ExternalDependencies& list, std::string_view file) {
  for (const auto& d : list) {
    check(!d.name.empty());
    check(d.source.file == file);
    check(d.source.start_line >= 1 && d.source.start_line == d.source.end_line);
    check(d.source.source_hash == std::string("digest"));
    check(d.provenance == "computed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (selector % 6) {
    case 0: {
      ch::ExternalDependencies all;
      const std::pair<std::string_view, ch::ExternalDependencies> scans[] = {
          {"Cargo.toml", ch::cargo_toml_dependencies(text, "digest")},
          {"package.json", ch::package_json_dependencies(text, "digest")},
          {"pyproject.toml", ch::pyproject_dependencies(text, "digest")},
          {"go.mod", ch::go_mod_dependencies(text, "digest")},
      };
      for (const auto& [file, list] : scans) {
        check_records(list, file);
        all.insert(all.end(), list.begin(), list.end());
      }
      // package.json lists its keys in byte order, once each.
      const auto& json = scans[1].second;
      check(std::adjacent_find(json.begin(), json.end(),
                               [](const auto& a, const auto& b) { return !(a.name < b.name); }) == json.end());
      const auto sorted = ch::sorted_external_dependencies(all);
      for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto& a = sorted[i - 1];
        const auto& b = sorted[i];
        check(a.name < b.name || (a.name == b.name && a.source.file < b.source.file));
      }
      break;
    }
    case 1:
      for (const std::string& id : morvex::commands::doc_staleness::blame_line_commits(text)) {
        check(id.size() == 40 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos);
      }
      break;
    case 2: {
      const std::string paragraph = ch::first_paragraph(text);
      check(paragraph.find('\n') == std::string::npos);
      break;
    }
    case 3:
      (void)ch::is_test_path(text);
      (void)ch::is_module_facade(text);
      (void)morvex::commands::doc_population::language_for_path(text);
      check(!morvex::commands::file_meaning::authored_input(text).empty());
      break;
    default: {
      // A name, a NUL, the first sentence.
      const std::size_t nul = text.find('\0');
      const std::string_view name = text.substr(0, nul);
      const std::string_view sentence = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
      (void)morvex::commands::doc_health::is_name_restatement(name, sentence);
      break;
    }
  }
  return 0;
}
