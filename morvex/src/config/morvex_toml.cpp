/*
 * Turns the text of morvex.toml into declaration records and derives from them subsystem file
 * lists, flows, dependency rules and the declared intent. The RecordSpec tables tie TOML keys to
 * struct fields, and read_decl passes a parsed value through them. The two strict readers work on
 * text they are given and return errors; the load_* functions fetch the file under a root, call
 * those readers and turn a failure into an absent or empty result. No parsed document is kept
 * between calls, so each load reads the file again.
 */
#include "morvex/src/config/morvex_toml.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/src/toml/record_codec.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/config/load.hpp"

namespace base::toml::record_codec {

namespace mt = morvex::config::morvex_toml;

// The declaration tables. The required keys come first: the positional form (an
// array of the values in this order) may leave out only what follows them.
template <>
struct RecordSpec<mt::ArchitectureFactDecl> {
  static const StructDesc& desc() {
    using R = mt::ArchitectureFactDecl;
    // Built on the first call and never freed, so the reference stays valid even for code that
    // runs during static destruction. The other specs below do the same.
    static const StructDesc& d = *new StructDesc("ArchitectureFactDecl", {
                                                          field<&R::text>("text", Need::Required, Omit::Never),
                                                          field<&R::file>("file", Need::Required, Omit::Never),
                                                          field<&R::symbol>("symbol", Need::Required, Omit::Never),
                                                      });
    return d;
  }
};

template <>
struct RecordSpec<mt::ArchitectureFlowStepDecl> {
  static const StructDesc& desc() {
    using R = mt::ArchitectureFlowStepDecl;
    // As an array, a step is written subsystem, text, file, symbol. The subsystem comes before the
    // text, so the three-value order of a fact does not carry over.
    static const StructDesc& d = *new StructDesc("ArchitectureFlowStepDecl",
                              {
                                  field<&R::subsystem>("subsystem", Need::Required, Omit::Never),
                                  field<&R::text>("text", Need::Required, Omit::Never),
                                  field<&R::file>("file", Need::Required, Omit::Never),
                                  field<&R::symbol>("symbol", Need::Required, Omit::Never),
                              });
    return d;
  }
};

constexpr std::string_view kFacts = "a list of facts";
constexpr std::string_view kStrings = "a list of strings";

template <>
struct RecordSpec<mt::ArchitectureFlowDecl> {
  static const StructDesc& desc() {
    using R = mt::ArchitectureFlowDecl;
    // The order of these lines is part of the file format: moving one changes which field a
    // positional value lands in. The shortest array holds the five required values, id to symbol;
    // a new optional key belongs at the end so that existing arrays keep their meaning.
    static const StructDesc& d = *new StructDesc(
        "ArchitectureFlowDecl",
        {
            field<&R::id>("id", Need::Required, Omit::Never),
            field<&R::label>("label", Need::Required, Omit::Never),
            field<&R::trigger>("trigger", Need::Required, Omit::Never),
            field<&R::file>("file", Need::Required, Omit::Never),
            field<&R::symbol>("symbol", Need::Required, Omit::Never),
            field<&R::step>("step", Need::Defaulted, Omit::WhenDefault, "a list of steps"),
            field<&R::state_read>("state_read", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::state_write>("state_write", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::external_effect>("external_effect", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::result>("result", Need::Defaulted, Omit::WhenDefault),
            field<&R::failure>("failure", Need::Defaulted, Omit::WhenDefault),
            field<&R::invariant>("invariant", Need::Defaulted, Omit::WhenDefault, kFacts),
        });
    return d;
  }
};

template <>
struct RecordSpec<mt::ArchitectureSystemDecl> {
  static const StructDesc& desc() {
    using R = mt::ArchitectureSystemDecl;
    // No key is required here, so a table that sets only some of them is accepted and the rest
    // keep their defaults.
    static const StructDesc& d = *new StructDesc(
        "ArchitectureSystemDecl",
        {
            field<&R::style>("style", Need::Defaulted, Omit::WhenDefault),
            field<&R::entry_point>("entry_point", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::persistence_boundary>("persistence_boundary", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::external_interface>("external_interface", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::invariant>("invariant", Need::Defaulted, Omit::WhenDefault, kFacts),
            field<&R::non_responsibility>("non_responsibility", Need::Defaulted, Omit::WhenDefault, kFacts),
        });
    return d;
  }
};

template <>
struct RecordSpec<mt::ArchitectureDecl> {
  static const StructDesc& desc() {
    using R = mt::ArchitectureDecl;
    static const StructDesc& d = *new StructDesc(
        "ArchitectureDecl",
        {
            field<&R::flow>("flow", Need::Defaulted, Omit::WhenDefault, "a list of flows"),
            field<&R::allowed_dependency>("allowed_dependency", Need::Defaulted, Omit::WhenDefault, kStrings),
            field<&R::system>("system", Need::Defaulted, Omit::WhenDefault),
        });
    return d;
  }
};

template <>
struct RecordSpec<mt::SubsystemDecl> {
  static const StructDesc& desc() {
    using R = mt::SubsystemDecl;
    // Since files is required, a subsystem table without it becomes an entry holding an error, not
    // one with an empty pattern list.
    static const StructDesc& d = *new StructDesc(
        "SubsystemDecl",
        {
            field<&R::files>("files", Need::Required, Omit::Never, kStrings),
            field<&R::interface>("interface", Need::Defaulted, Omit::WhenDefault, kStrings),
            field<&R::purpose>("purpose", Need::Defaulted, Omit::WhenDefault),
            field<&R::non_responsibility>("non_responsibility", Need::Defaulted, Omit::WhenDefault, kFacts),
        });
    return d;
  }
};

}  // namespace base::toml::record_codec

namespace morvex::config::morvex_toml {

using base::Result;

namespace {

namespace fs = std::filesystem;
namespace record_codec = base::toml::record_codec;
using base::toml::toml_value::Table;
using base::toml::toml_value::Value;

// Reads the declaration at the key path `keys` of `file`.
template <class T>
Result<T> read_decl(const Value& value, std::string_view file, std::initializer_list<std::string_view> keys) {
  return record_codec::read_value<T>(value, record_codec::context_at(record_codec::Reader::Declarations, file, keys));
}

// Each entry carries its own Result, so a table that fails to decode does not stop the ones after
// it.
std::vector<SubsystemEntry> subsystem_entries(const Table& doc, std::string_view file) {
  std::vector<SubsystemEntry> out;
  const Value* tables = doc.find("subsystem");
  if (tables == nullptr || !tables->is_table()) return out;
  for (const auto& [name, value] : tables->table()->entries) {
    out.push_back({name, read_decl<SubsystemDecl>(value, file, {"subsystem", name})});
  }
  return out;
}

// A missing file, one over the size limit and one that is not UTF-8 all end as nullopt; the error
// text is dropped here.
std::optional<std::string> read_declarations_text(const fs::path& root) {
  auto text = load::read_text_file(root / "morvex.toml");
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Empty segments are kept: "a//b" gives "a", "", "b", and "src/" gives "src", "". A pattern with a
// trailing slash therefore does not match the plain path "src".
std::vector<std::string> split_slash(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

// The bytes are written as they are, so a percent sign in a subsystem name is not taken for a
// format directive. The caller supplies the newline.
void warn(const std::string& message) {
  // Nothing useful can be done when standard error is gone.
  (void)std::fwrite(message.data(), 1, message.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace

Result<std::vector<SubsystemEntry>> read_subsystem_tables(std::string_view text, std::string_view file) {
  auto doc = load::parse_toml_file(text, file);
  if (!doc) return doc.error();
  return subsystem_entries(*doc, file);
}

Result<std::optional<ArchitectureDecl>> read_architecture_table(std::string_view text, std::string_view file) {
  auto doc = load::parse_toml_file(text, file);
  if (!doc) return doc.error();
  const Value* node = doc->find("architecture");
  if (node == nullptr) return std::optional<ArchitectureDecl>();
  // The value goes to the decoder whatever its type, whereas subsystem_entries passes over a
  // `subsystem` that is not a table.
  auto decl = read_decl<ArchitectureDecl>(*node, file, {"architecture"});
  if (!decl) return decl.error();
  return std::optional<ArchitectureDecl>(std::move(*decl));
}

bool seg_wildcard_match(std::string_view pattern, std::string_view segment) {
  if (pattern.find('*') == std::string_view::npos) return pattern == segment;
  // Greedy matching with one resumption point: a later "*" can always absorb what
  // an earlier one would, so retrying only the last star is enough and stays
  // O(|pattern| x |segment|) where naive backtracking is exponential.
  std::size_t p = 0, s = 0;
  // `star` is the index of the last star seen and `resume` the place in the segment where its run
  // currently ends. With "a*bc" against "abbc", the star first takes nothing, "c" fails against
  // the second "b", the star then takes one "b", and "bc" matches the rest.
  std::size_t star = std::string_view::npos, resume = 0;
  while (s < segment.size()) {
    // Tested before the literal comparison, so that a "*" character in the segment cannot use up
    // the pattern's star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < pattern.size() && pattern[p] == segment[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      // Let the last star take one more character and retry what follows it. `resume` only grows,
      // so the loop ends.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Leftover stars can match nothing, so "ab*" accepts "ab"; other leftover pattern means the
  // segment ended too early, as with "ab*c" against "ab".
  return p == pattern.size();
}

bool seg_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  // Dynamic programming over (pattern suffix, path suffix): each pair is decided
  // once, so many "**" segments against a deep path cost m x n steps instead of
  // exploding combinatorially. `next` holds the row of pattern segment i + 1.
  const std::size_t m = pattern.size(), n = path.size();
  // Cell j tells whether the pattern from segment i on matches the path from segment j on; cell n
  // stands for the empty rest. After a swap `row` holds old values, so each pass must write all n
  // + 1 cells.
  std::vector<char> next(n + 1, 0), row(n + 1, 0);
  next[n] = 1;  // the empty pattern matches only the empty rest of the path
  for (std::size_t i = m; i-- > 0;) {
    const std::string& seg = pattern[i];
    if (seg == "**") {
      row[n] = next[n];
      for (std::size_t j = n; j-- > 0;) row[j] = next[j] || row[j + 1];
    } else {
      // Any other segment needs exactly one path segment, so it cannot match the empty rest.
      row[n] = 0;
      for (std::size_t j = n; j-- > 0;) row[j] = next[j + 1] && seg_wildcard_match(seg, path[j]);
    }
    std::swap(row, next);
  }
  return next[0] != 0;
}

std::optional<std::vector<index::SubsystemIndex>> load_subsystem_overrides(const fs::path& root,
                                                                           const std::vector<std::string>& paths) {
  auto text = read_declarations_text(root);
  if (!text) return std::nullopt;
  auto entries = read_subsystem_tables(*text, (root / "morvex.toml").string());
  // Invalid TOML and a file without subsystem tables look the same to the caller: no overrides.
  if (!entries || entries->empty()) return std::nullopt;

  // Runs parallel to `paths`, index by index, so each path is split once and not again for each
  // subsystem.
  std::vector<std::vector<std::string>> split_paths;
  split_paths.reserve(paths.size());
  for (const auto& path : paths) split_paths.push_back(split_slash(path));

  std::vector<index::SubsystemIndex> out;
  out.reserve(entries->size());
  for (auto& entry : *entries) {
    // An unreadable table still names a subsystem; it just selects nothing.
    SubsystemDecl decl = entry.decl ? std::move(*entry.decl) : SubsystemDecl{};
    std::vector<std::vector<std::string>> patterns;
    patterns.reserve(decl.files.size());
    for (const auto& pattern : decl.files) patterns.push_back(split_slash(pattern));

    index::SubsystemIndex subsystem;
    // Copied, not moved, because the warning below still needs the name.
    subsystem.name = entry.name;
    subsystem.purpose = std::move(decl.purpose);
    subsystem.interface_symbols = std::move(decl.interface);
    // A path is listed once per subsystem however many patterns hit it, and nothing stops several
    // subsystems from claiming the same path.
    for (std::size_t k = 0; k < paths.size(); ++k) {
      const bool hit = std::any_of(patterns.begin(), patterns.end(),
                                   [&](const auto& pattern) { return seg_match(pattern, split_paths[k]); });
      if (hit) subsystem.files.push_back(paths[k]);
    }
    if (subsystem.files.empty()) warn(fmt::format("! morvex.toml: subsystem '{}' matched no files\n", entry.name));
    out.push_back(std::move(subsystem));
  }
  // Sorting comes after the loop, so the warnings follow the order of the entries, not the sorted
  // order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::optional<ArchitectureDecl> load_architecture_declaration(const fs::path& root) {
  auto text = read_declarations_text(root);
  if (!text) return std::nullopt;
  auto decl = read_architecture_table(*text, (root / "morvex.toml").string());
  if (!decl) return std::nullopt;
  // The value is itself an optional, so a valid file without an architecture table also ends as
  // nullopt.
  return std::move(*decl);
}

std::vector<ArchitectureFlowDecl> load_architecture_flows(const fs::path& root) {
  auto decl = load_architecture_declaration(root);
  if (!decl) return {};
  std::vector<ArchitectureFlowDecl> flows = std::move(decl->flow);
  // Ids are not checked for uniqueness; flows that share one all stay, in the order they were
  // written.
  std::stable_sort(flows.begin(), flows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return flows;
}

std::vector<std::string> load_architecture_dependency_rules(const fs::path& root) {
  auto decl = load_architecture_declaration(root);
  if (!decl) return {};
  // The set sorts the rules and merges spellings: "a -> b" and "a->b" both become "a->b".
  std::set<std::string> rules;
  for (const std::string& written : decl->allowed_dependency) {
    // The first arrow splits the rule, so in "a->b->c" the left name is "a" and the right one
    // "b->c". Text without an arrow is skipped silently.
    const std::size_t arrow = written.find("->");
    if (arrow == std::string::npos) continue;
    const std::string_view text(written);
    const std::string_view from = base::unicode::trim_view(text.substr(0, arrow));
    const std::string_view to = base::unicode::trim_view(text.substr(arrow + 2));
    // A rule with a blank side, such as "-> b", names no pair and is dropped.
    if (from.empty() || to.empty()) continue;
    rules.insert(fmt::format("{}->{}", from, to));
  }
  return {rules.begin(), rules.end()};
}

ArchitectureIntentDecl load_architecture_intent(const fs::path& root) {
  ArchitectureIntentDecl intent;
  auto decl = load_architecture_declaration(root);
  // Without a readable architecture table the result stays empty, and the subsystem facts are not
  // collected either.
  if (!decl) return intent;
  intent.system = std::move(decl->system);
  // Read again on purpose: the subsystem tables are judged on their own, so one
  // unreadable subsystem does not hide the others' facts.
  auto text = read_declarations_text(root);
  if (!text) return intent;
  auto entries = read_subsystem_tables(*text, (root / "morvex.toml").string());
  if (!entries) return intent;
  for (auto& entry : *entries) {
    // Skipping empty lists keeps the rule that each name in the map has at least one fact.
    if (!entry.decl || entry.decl->non_responsibility.empty()) continue;
    intent.subsystem_non_responsibility.emplace(entry.name, std::move(entry.decl->non_responsibility));
  }
  return intent;
}

}  // namespace morvex::config::morvex_toml
