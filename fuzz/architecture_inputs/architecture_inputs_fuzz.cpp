// Feeds arbitrary bytes to the rules the architecture facts apply to outside input: the
// four manifest scans, the blame reader, the first-paragraph, path and language rules
// and the name-restatement test, and the readers of a project's name and description in
// its Cargo.toml, CMakeLists.txt, pyproject.toml, package.json, go.mod, Go sources and
// README with their two value rules. The first byte selects the rule. None may crash;
// every recorded name is non-empty, every line at least 1, and the collected dependencies
// are sorted without a package twice in one manifest; a value taken as written stands in
// the text, no reader gives a name and a description both empty, and a Go module name is
// one non-empty piece of the module path.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/commands/doc_health.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/doc_staleness.hpp"
#include "morvex/src/commands/file_meaning.hpp"
#include "morvex/src/generator.hpp"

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

bool within(std::string_view part, std::string_view text) { return text.find(part) != std::string_view::npos; }

// Neither empty, and each text that is taken whole from one line stands in the text.
void check_metadata(const std::optional<morvex::generator::ProjectMetadata>& m, std::string_view text,
                    bool description_whole) {
  if (!m) return;
  check(!m->name.empty() || !m->description.empty());
  check(within(m->name, text));
  if (description_whole) check(within(m->description, text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (selector % 13) {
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
    case 5: {
      // A key, a NUL, the text.
      namespace gen = morvex::generator;
      const std::size_t nul = text.find('\0');
      const std::string_view key = text.substr(0, nul);
      const std::string_view rest = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
      if (const auto value = gen::toml_string_value(rest, key)) {
        check(rest.starts_with(key) && value->size() + 2 <= rest.size() - key.size() && within(*value, rest));
      }
      if (const auto value = gen::json_string_field(rest, key)) {
        check(!value->empty() && *value != "null" && within("\"" + *value + "\"", rest));
      }
      break;
    }
    case 6: check_metadata(morvex::generator::parse_cargo_metadata(text), text, false); break;
    case 7: check_metadata(morvex::generator::parse_cmake_metadata(text), text, false); break;
    case 8: check_metadata(morvex::generator::parse_pyproject_metadata(text), text, true); break;
    case 9: check_metadata(morvex::generator::parse_package_json_metadata(text), text, true); break;
    case 10:
      if (const auto line = morvex::generator::parse_readme_description(text)) {
        check(line->size() >= 20 && within(*line, text) && !within("badge", *line));
        check(!line->starts_with('>') && !line->starts_with('['));
      }
      break;
    case 11:
      if (const auto name = morvex::generator::parse_go_module_name(text)) {
        check(!name->empty() && name->find('/') == std::string::npos && within(*name, text));
      }
      break;
    case 12: {
      // Go sources apart at each NUL.
      std::vector<std::string_view> sources;
      for (std::size_t start = 0;;) {
        const std::size_t nul = text.find('\0', start);
        sources.push_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
      }
      (void)morvex::generator::parse_go_package_description(sources);
      break;
    }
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
