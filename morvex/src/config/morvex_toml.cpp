#include "morvex/src/config/morvex_toml.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <toml++/toml.h>

#include "base/src/unicode.hpp"
#include "morvex/src/config/load.hpp"
#include "morvex/src/config/toml_read.hpp"

namespace morvex::config::morvex_toml {

using base::Result;
using base::Status;

namespace {

namespace fs = std::filesystem;

using toml_read::parse_document;
using toml_read::type_name;

// A key as TOML writes it in a dotted path: bare when it can be, else quoted.
std::string key_text(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (bare) return std::string(key);
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string child_key(const std::string& path, std::string_view key) {
  return path.empty() ? key_text(key) : fmt::format("{}.{}", path, key_text(key));
}

// Where a value sits, for messages: the file and the value's key path.
struct Place {
  std::string_view file;
  std::string path;
};

base::Error fail(const Place& at, std::string_view what) {
  return base::error(fmt::format("{}: `{}`: {}", at.file, at.path, what));
}

base::Error wrong_type(const Place& at, const toml::node& node, std::string_view expected) {
  return fail(at, fmt::format("invalid type: {}, expected {}", type_name(node), expected));
}

// A declaration table, or its positional form: an array of the values in field order.
struct StructView {
  const toml::table* table = nullptr;
  const toml::array* array = nullptr;
  Place at;
  const std::vector<const char*>* fields = nullptr;

  const toml::node* get(std::size_t i) const {
    if (table != nullptr) return table->get((*fields)[i]);
    return i < array->size() ? array->get(i) : nullptr;
  }
  Place place(std::size_t i) const {
    if (table != nullptr) return {at.file, child_key(at.path, (*fields)[i])};
    return {at.file, fmt::format("{}[{}]", at.path, i)};
  }
};

// The first `required` fields must be present.
Result<StructView> struct_view(const toml::node& node, Place at, const char* name,
                               const std::vector<const char*>& fields, std::size_t required) {
  StructView view;
  view.at = std::move(at);
  view.fields = &fields;
  if ((view.table = node.as_table()) != nullptr) {
    for (std::size_t i = 0; i < required; ++i) {
      if (view.table->get(fields[i]) == nullptr) return fail(view.at, fmt::format("missing field `{}`", fields[i]));
    }
    return view;
  }
  if ((view.array = node.as_array()) != nullptr) {
    const std::size_t n = view.array->size();
    if (n < required || n > fields.size()) {
      return fail(view.at, fmt::format("invalid length {}, expected struct {} with {} elements", n, name,
                                       fields.size()));
    }
    return view;
  }
  return wrong_type(view.at, node, fmt::format("struct {}", name));
}

Result<std::string> read_string(const toml::node& node, const Place& at) {
  if (const auto* s = node.as_string()) return s->get();
  return wrong_type(at, node, "a string");
}

template <class T, class Reader>
Result<std::vector<T>> read_list(const toml::node& node, const Place& at, std::string_view expected,
                                 Reader read) {
  const toml::array* array = node.as_array();
  if (array == nullptr) return wrong_type(at, node, expected);
  std::vector<T> out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    auto item = read(*array->get(i), Place{at.file, fmt::format("{}[{}]", at.path, i)});
    if (!item) return item.error();
    out.push_back(std::move(*item));
  }
  return out;
}

Result<std::vector<std::string>> read_strings(const toml::node& node, const Place& at) {
  return read_list<std::string>(node, at, "a list of strings", read_string);
}

// Reads field `i` into `out` when present.
template <class T, class Reader>
Status take(const StructView& view, std::size_t i, T& out, Reader read) {
  const toml::node* node = view.get(i);
  if (node == nullptr) return base::ok();
  auto value = read(*node, view.place(i));
  if (!value) return value.error();
  out = std::move(*value);
  return base::ok();
}

#define MORVEX_TAKE(view, i, field, reader)                      \
  do {                                                           \
    if (auto st_ = take((view), (i), (field), (reader)); !st_) { \
      return st_.error();                                        \
    }                                                            \
  } while (0)

const std::vector<const char*> kFactFields = {"text", "file", "symbol"};
const std::vector<const char*> kStepFields = {"subsystem", "text", "file", "symbol"};
const std::vector<const char*> kFlowFields = {"id",         "label",       "trigger",         "file",
                                              "symbol",     "step",        "state_read",      "state_write",
                                              "external_effect", "result", "failure",         "invariant"};
const std::vector<const char*> kSystemFields = {"style",     "entry_point", "persistence_boundary",
                                                "external_interface", "invariant", "non_responsibility"};
const std::vector<const char*> kArchitectureFields = {"flow", "allowed_dependency", "system"};
const std::vector<const char*> kSubsystemFields = {"files", "interface", "purpose", "non_responsibility"};

Result<ArchitectureFactDecl> read_fact(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "ArchitectureFactDecl", kFactFields, 3);
  if (!view) return view.error();
  ArchitectureFactDecl fact;
  MORVEX_TAKE(*view, 0, fact.text, read_string);
  MORVEX_TAKE(*view, 1, fact.file, read_string);
  MORVEX_TAKE(*view, 2, fact.symbol, read_string);
  return fact;
}

Result<std::vector<ArchitectureFactDecl>> read_facts(const toml::node& node, const Place& at) {
  return read_list<ArchitectureFactDecl>(node, at, "a list of facts", read_fact);
}

Result<ArchitectureFlowStepDecl> read_step(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "ArchitectureFlowStepDecl", kStepFields, 4);
  if (!view) return view.error();
  ArchitectureFlowStepDecl step;
  MORVEX_TAKE(*view, 0, step.subsystem, read_string);
  MORVEX_TAKE(*view, 1, step.text, read_string);
  MORVEX_TAKE(*view, 2, step.file, read_string);
  MORVEX_TAKE(*view, 3, step.symbol, read_string);
  return step;
}

Result<std::vector<ArchitectureFlowStepDecl>> read_steps(const toml::node& node, const Place& at) {
  return read_list<ArchitectureFlowStepDecl>(node, at, "a list of steps", read_step);
}

Result<ArchitectureFlowDecl> read_flow(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "ArchitectureFlowDecl", kFlowFields, 5);
  if (!view) return view.error();
  ArchitectureFlowDecl flow;
  MORVEX_TAKE(*view, 0, flow.id, read_string);
  MORVEX_TAKE(*view, 1, flow.label, read_string);
  MORVEX_TAKE(*view, 2, flow.trigger, read_string);
  MORVEX_TAKE(*view, 3, flow.file, read_string);
  MORVEX_TAKE(*view, 4, flow.symbol, read_string);
  MORVEX_TAKE(*view, 5, flow.step, read_steps);
  MORVEX_TAKE(*view, 6, flow.state_read, read_facts);
  MORVEX_TAKE(*view, 7, flow.state_write, read_facts);
  MORVEX_TAKE(*view, 8, flow.external_effect, read_facts);
  MORVEX_TAKE(*view, 9, flow.result, read_fact);
  MORVEX_TAKE(*view, 10, flow.failure, read_fact);
  MORVEX_TAKE(*view, 11, flow.invariant, read_facts);
  return flow;
}

Result<std::vector<ArchitectureFlowDecl>> read_flows(const toml::node& node, const Place& at) {
  return read_list<ArchitectureFlowDecl>(node, at, "a list of flows", read_flow);
}

Result<ArchitectureSystemDecl> read_system(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "ArchitectureSystemDecl", kSystemFields, 0);
  if (!view) return view.error();
  ArchitectureSystemDecl system;
  MORVEX_TAKE(*view, 0, system.style, read_fact);
  MORVEX_TAKE(*view, 1, system.entry_point, read_facts);
  MORVEX_TAKE(*view, 2, system.persistence_boundary, read_facts);
  MORVEX_TAKE(*view, 3, system.external_interface, read_facts);
  MORVEX_TAKE(*view, 4, system.invariant, read_facts);
  MORVEX_TAKE(*view, 5, system.non_responsibility, read_facts);
  return system;
}

Result<ArchitectureDecl> read_architecture(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "ArchitectureDecl", kArchitectureFields, 0);
  if (!view) return view.error();
  ArchitectureDecl decl;
  MORVEX_TAKE(*view, 0, decl.flow, read_flows);
  MORVEX_TAKE(*view, 1, decl.allowed_dependency, read_strings);
  MORVEX_TAKE(*view, 2, decl.system, read_system);
  return decl;
}

Result<SubsystemDecl> read_subsystem(const toml::node& node, const Place& at) {
  auto view = struct_view(node, at, "SubsystemDecl", kSubsystemFields, 1);
  if (!view) return view.error();
  SubsystemDecl decl;
  MORVEX_TAKE(*view, 0, decl.files, read_strings);
  MORVEX_TAKE(*view, 1, decl.interface, read_strings);
  MORVEX_TAKE(*view, 2, decl.purpose, read_string);
  MORVEX_TAKE(*view, 3, decl.non_responsibility, read_facts);
  return decl;
}

#undef MORVEX_TAKE

std::vector<SubsystemEntry> subsystem_entries(const toml::table& doc, std::string_view file) {
  std::vector<SubsystemEntry> out;
  const toml::table* tables = doc.get_as<toml::table>("subsystem");
  if (tables == nullptr) return out;
  for (const auto& [key, value] : *tables) {
    const std::string name(key.str());
    out.push_back({name, read_subsystem(value, Place{file, child_key("subsystem", name)})});
  }
  return out;
}

std::optional<std::string> read_declarations_text(const fs::path& root) {
  auto text = load::read_text_file(root / "morvex.toml");
  if (!text) return std::nullopt;
  return std::move(*text);
}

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

void warn(const std::string& message) {
  // Nothing useful can be done when standard error is gone.
  (void)std::fwrite(message.data(), 1, message.size(), stderr);
  (void)std::fflush(stderr);
}

}  // namespace

Result<std::vector<SubsystemEntry>> read_subsystem_tables(std::string_view text, std::string_view file) {
  auto doc = parse_document(text, file);
  if (!doc) return doc.error();
  return subsystem_entries(*doc, file);
}

Result<std::optional<ArchitectureDecl>> read_architecture_table(std::string_view text, std::string_view file) {
  auto doc = parse_document(text, file);
  if (!doc) return doc.error();
  const toml::node* node = doc->get("architecture");
  if (node == nullptr) return std::optional<ArchitectureDecl>();
  auto decl = read_architecture(*node, Place{file, "architecture"});
  if (!decl) return decl.error();
  return std::optional<ArchitectureDecl>(std::move(*decl));
}

bool seg_wildcard_match(std::string_view pattern, std::string_view segment) {
  if (pattern.find('*') == std::string_view::npos) return pattern == segment;
  // Greedy matching with one resumption point: a later "*" can always absorb what
  // an earlier one would, so retrying only the last star is enough and stays
  // O(|pattern| x |segment|) where naive backtracking is exponential.
  std::size_t p = 0, s = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (s < segment.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = s;
    } else if (p < pattern.size() && pattern[p] == segment[s]) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool seg_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  // Dynamic programming over (pattern suffix, path suffix): each pair is decided
  // once, so many "**" segments against a deep path cost m x n steps instead of
  // exploding combinatorially. `next` holds the row of pattern segment i + 1.
  const std::size_t m = pattern.size(), n = path.size();
  std::vector<char> next(n + 1, 0), row(n + 1, 0);
  next[n] = 1;  // the empty pattern matches only the empty rest of the path
  for (std::size_t i = m; i-- > 0;) {
    const std::string& seg = pattern[i];
    if (seg == "**") {
      row[n] = next[n];
      for (std::size_t j = n; j-- > 0;) row[j] = next[j] || row[j + 1];
    } else {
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
  if (!entries || entries->empty()) return std::nullopt;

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
    subsystem.name = entry.name;
    subsystem.purpose = std::move(decl.purpose);
    subsystem.interface_symbols = std::move(decl.interface);
    for (std::size_t k = 0; k < paths.size(); ++k) {
      const bool hit = std::any_of(patterns.begin(), patterns.end(),
                                   [&](const auto& pattern) { return seg_match(pattern, split_paths[k]); });
      if (hit) subsystem.files.push_back(paths[k]);
    }
    if (subsystem.files.empty()) warn(fmt::format("! morvex.toml: subsystem '{}' matched no files\n", entry.name));
    out.push_back(std::move(subsystem));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::optional<ArchitectureDecl> load_architecture_declaration(const fs::path& root) {
  auto text = read_declarations_text(root);
  if (!text) return std::nullopt;
  auto decl = read_architecture_table(*text, (root / "morvex.toml").string());
  if (!decl) return std::nullopt;
  return std::move(*decl);
}

std::vector<ArchitectureFlowDecl> load_architecture_flows(const fs::path& root) {
  auto decl = load_architecture_declaration(root);
  if (!decl) return {};
  std::vector<ArchitectureFlowDecl> flows = std::move(decl->flow);
  std::stable_sort(flows.begin(), flows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return flows;
}

std::vector<std::string> load_architecture_dependency_rules(const fs::path& root) {
  auto decl = load_architecture_declaration(root);
  if (!decl) return {};
  std::set<std::string> rules;
  for (const std::string& written : decl->allowed_dependency) {
    const std::size_t arrow = written.find("->");
    if (arrow == std::string::npos) continue;
    const std::string_view text(written);
    const std::string_view from = base::unicode::trim_view(text.substr(0, arrow));
    const std::string_view to = base::unicode::trim_view(text.substr(arrow + 2));
    if (from.empty() || to.empty()) continue;
    rules.insert(fmt::format("{}->{}", from, to));
  }
  return {rules.begin(), rules.end()};
}

ArchitectureIntentDecl load_architecture_intent(const fs::path& root) {
  ArchitectureIntentDecl intent;
  auto decl = load_architecture_declaration(root);
  if (!decl) return intent;
  intent.system = std::move(decl->system);
  // Read again on purpose: the subsystem tables are judged on their own, so one
  // unreadable subsystem does not hide the others' facts.
  auto text = read_declarations_text(root);
  if (!text) return intent;
  auto entries = read_subsystem_tables(*text, (root / "morvex.toml").string());
  if (!entries) return intent;
  for (auto& entry : *entries) {
    if (!entry.decl || entry.decl->non_responsibility.empty()) continue;
    intent.subsystem_non_responsibility.emplace(entry.name, std::move(entry.decl->non_responsibility));
  }
  return intent;
}

}  // namespace morvex::config::morvex_toml
