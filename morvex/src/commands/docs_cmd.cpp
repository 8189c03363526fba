/*
 * Reports how the symbols of a stored index are documented, as a pass/fail check, as JSON, or as
 * Markdown grouped by file. The command loads the index, builds the documentation population and
 * the health from it, and reduces the population to one list of pointers to counted symbols that
 * all three outputs start from. The health is built from the whole index, so the file and language
 * filters narrow the symbols and the counts but not the health card. The lists hold pointers and
 * views, not copies, so the loaded data and the population must stay alive and unchanged until the
 * report is printed.
 */
#include "morvex/src/commands/docs_cmd.hpp"

#include <map>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/json.hpp"
#include "base/src/json/codec.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/commands/doc_population.hpp"
#include "morvex/src/commands/file_views.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::commands::docs_cmd {

namespace fs = std::filesystem;
namespace files = index::files;
using doc_population::ExclusionReason;
using doc_population::PopulationRecord;

namespace {

// Trimming first and adding one line feed gives the card a single line end, however the renderer
// finished it.
std::string card_of(const doc_health::DocumentationHealth& health) {
  return std::string(base::unicode::trim_end_view(doc_health::render_health_card(health))) + "\n";
}

// An absent text becomes a JSON null, so the key is still present in the object.
base::json::Json text_or_null(const std::optional<std::string>& text) {
  return text ? base::json::Json(*text) : base::json::Json();
}

}  // namespace

std::string_view kind_label(index::SymbolKind kind) {
  switch (kind) {
    case index::SymbolKind::Function: return "fn";
    case index::SymbolKind::Type: return "type";
    case index::SymbolKind::Static: return "static";
    case index::SymbolKind::Constant: return "const";
    case index::SymbolKind::Trait: return "trait";
    case index::SymbolKind::Interface: return "interface";
    case index::SymbolKind::Module: return "mod";
    case index::SymbolKind::Macro: return "macro";
  }
  // Reached only for a value outside the enumerators above, which is then labelled like a
  // function.
  return "fn";
}

// The tests run from worst to mildest: a missing comment is reported at once, which also guards
// the later dereference of doc_comment, and only an existing comment is measured for quality.
std::optional<std::string> violation(const index::SymbolEntry& symbol) {
  if (!symbol.doc_comment) return fmt::format("{}::{} \u2014 missing doc comment", symbol.file, symbol.name);
  const auto gap = doc_health::quality_gap(symbol);
  if (!gap) return std::nullopt;
  const std::string sentence = base::unicode::quoted(doc_health::first_sentence(*symbol.doc_comment));
  if (const auto* short_doc = std::get_if<doc_health::QualityGap::TooShort>(&gap->value)) {
    return fmt::format("{}::{} \u2014 comment too short ({} words): {}", symbol.file, symbol.name, short_doc->words,
                       sentence);
  }
  // Every gap that is not TooShort is worded as restating the name, so a further kind of gap needs
  // its own branch before this line.
  return fmt::format("{}::{} \u2014 comment restates name: {}", symbol.file, symbol.name, sentence);
}

base::Result<std::string> emit_json(const doc_health::DocumentationHealth& health,
                                    const std::vector<const index::SymbolEntry*>& symbols) {
  // The health's own JSON read back into a value whose objects keep their keys in byte
  // order, at every depth.
  auto health_value = base::json::parse(base::json::codec::to_json(health));
  // A failed parse is returned as an error before any of the document is built.
  if (!health_value) return base::error(fmt::format("failed to serialize JSON: {}", health_value.message()));
  base::json::Json listed = base::json::Json::array();
  listed.get_ref<base::json::Json::array_t&>().reserve(symbols.size());
  for (const index::SymbolEntry* s : symbols) {
    // Member by member: a braced list would copy every value once more.
    base::json::Json& o = listed.emplace_back(base::json::Json::object());
    o["doc_comment"] = text_or_null(s->doc_comment);
    o["file"] = s->file;
    o["kind"] = kind_label(s->kind);
    o["name"] = s->name;
    o["signature"] = text_or_null(s->signature);
  }
  base::json::Json doc = base::json::Json::object();
  doc["schema"] = kDocsSchema;
  // Assigned after the schema but printed before it, because the object orders its keys itself.
  doc["documentation_health"] = std::move(*health_value);
  doc["symbols"] = std::move(listed);
  return base::json::dump_pretty(doc) + "\n";
}

// The modes are tried in the order check, JSON, Markdown, and each returns on its own. With check
// set, the json and undocumented flags therefore have no effect.
base::Status docs_cmd(const fs::path& root, bool undocumented, const std::optional<std::string>& file, bool json,
                      const std::optional<std::string>& lang, bool check) {
  const fs::path dir = index::index_dir(root);
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing; a false result ends in the
  // no-index message.
  if (!fs::exists(dir / files::kSymbolsFile, ec)) return base::error(std::string(file_views::kNoIndex));
  auto read = files::read_symbols(dir);
  // Symbols are the one input whose read failure stops the command; the file entries and
  // subsystems below go through or_empty and have no error path here.
  if (auto* failure = std::get_if<files::ReadFailure>(&read))
    return file_views::index_file_error(files::kSymbolsFile, *failure);
  const auto& symbols = std::get<std::vector<index::SymbolEntry>>(read);
  const auto entries = files::or_empty(files::read_file_entries(dir));
  const auto subsystems = files::or_empty(files::read_subsystems(dir));
  // Keys and values are views into entries. If a path occurs twice, the later description wins.
  std::unordered_map<std::string_view, std::string_view> descriptions;
  for (const index::FileEntry& f : entries) descriptions[f.path] = f.description;
  const auto population = doc_population::DocumentationPopulation::from_index(entries, symbols);
  const auto health = doc_health::DocumentationHealth::from_index(root, entries, symbols, subsystems);

  std::size_t trait_impls = 0;
  std::size_t non_production = 0;
  std::vector<const index::SymbolEntry*> counted;
  for (const PopulationRecord& r : population.records) {
    // A plain suffix test on the text, not on path components: "util.cpp" selects "src/util.cpp"
    // and also "src/myutil.cpp". Both filters run before the counting, so the excluded totals are
    // filtered too.
    if (file && !r.symbol->file.ends_with(*file)) continue;
    if (lang && r.language != *lang) continue;
    if (!r.exclusion) {
      counted.push_back(r.symbol);
    } else if (r.exclusion->reason == ExclusionReason::TraitImplementation) {
      ++trait_impls;
    } else if (r.exclusion->reason == ExclusionReason::FileContext) {
      // An exclusion for a reason other than the two tested would enter neither total.
      ++non_production;
    }
  }

  if (check) {
    std::vector<std::string> violations;
    for (const index::SymbolEntry* s : counted) {
      if (auto v = violation(*s)) violations.push_back(std::move(*v));
    }
    std::string out = card_of(health);
    if (violations.empty()) {
      out += fmt::format("docs --check: OK ({} public symbols counted; {} trait-impl and {} non-production excluded)\n",
                         counted.size(), trait_impls, non_production);
      file_views::print(out);
      return base::ok();
    }
    for (const std::string& v : violations) out += fmt::format("VIOLATION: {}\n", v);
    // The findings go to standard output before the error is returned, so the caller's error
    // carries just their number.
    file_views::print(out);
    return base::error(
        fmt::format("{} quality violation(s) \u2014 see docs/comment-conventions.md", violations.size()));
  }

  std::vector<const index::SymbolEntry*> listed;
  // With undocumented set, only symbols without a doc comment remain; one that is too short still
  // counts as documented here. The closing line keeps using counted, so 10 counted symbols with 3
  // undocumented show 3 entries and "10 public symbols counted".
  for (const index::SymbolEntry* s : counted) {
    if (!undocumented || !s->doc_comment) listed.push_back(s);
  }
  if (json) {
    auto text = emit_json(health, listed);
    if (!text) return text.error();
    file_views::print(*text);
    return base::ok();
  }

  // The ordered map sorts the sections by path, while symbols within a file keep their population
  // order.
  std::map<std::string_view, std::vector<const index::SymbolEntry*>> by_file;
  for (const index::SymbolEntry* s : listed) by_file[s->file].push_back(s);
  std::string out;
  for (const auto& [path, in_file] : by_file) {
    const auto description = descriptions.find(path);
    if (description != descriptions.end() && !description->second.empty()) {
      out += fmt::format("## {} \u2014 {}\n\n", path, description->second);
    } else {
      out += fmt::format("## {}\n\n", path);
    }
    for (const index::SymbolEntry* s : in_file) {
      out += fmt::format("### {} ({})\n", s->name, kind_label(s->kind));
      if (s->signature) out += fmt::format("`{}`\n", *s->signature);
      out += s->doc_comment ? *s->doc_comment : std::string("[undocumented]");
      out += "\n\n";
    }
  }
  // With 12 counted, 3 trait implementations and 2 non-production symbols this reads "12 public
  // symbols counted; 5 excluded (3 trait-impl, 2 non-production)".
  out += fmt::format("{} public symbols counted; {} excluded ({} trait-impl, {} non-production)\n", counted.size(),
                     trait_impls + non_production, trait_impls, non_production);
  out += "\n" + card_of(health);
  file_views::print(out);
  return base::ok();
}

}  // namespace morvex::commands::docs_cmd
