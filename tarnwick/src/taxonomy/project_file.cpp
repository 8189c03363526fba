/*
 * Reads the text of a project's taxonomy file into a ProjectTaxonomyFile, driven by one key table
 * per record type. The YAML text first becomes a Document whose nodes refer to each other by
 * index; read_mapping then looks up each key in the table of its record, and the table's function
 * pointer leads through read_member to the read_value overload for that field. Lists of rules call
 * read_mapping again for each item. A path such as role[0].badge grows along the way for the
 * messages, and the first error ends the whole read.
 */
#include "tarnwick/src/taxonomy/project_file.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/src/unicode.hpp"
#include "tarnwick/src/taxonomy/yaml.hpp"

namespace tarnwick::taxonomy {

namespace {

using yaml::Document;
using yaml::Kind;
using yaml::Node;

// One key of a mapping: its name, how its value is read into the record, and whether
// the mapping must have it.
template <class T>
struct Key {
  std::string_view name;
  // `where` is the path of the value being read, used only in messages.
  base::Status (*read)(const Document&, std::uint32_t node, T& out, const std::string& where);
  bool required;
};

std::string located(const Node& node, const std::string& where, std::string_view what) {
  return fmt::format("{} line {}: {}: {}", kTaxonomyFileName, node.line, where, what);
}

// An empty plain scalar stands for an empty sequence or a mapping without keys.
bool is_empty_value(const Node& node) { return node.kind == Kind::Scalar && node.plain && node.text.empty(); }

// Takes the text of any scalar, quoted or plain, so an empty one gives an empty string and no
// error.
base::Status read_value(const Document& doc, std::uint32_t index, std::string& out, const std::string& where) {
  const Node& node = doc.nodes[index];
  if (node.kind != Kind::Scalar) return base::error(located(node, where, "expected a string"));
  out = node.text;
  return base::ok();
}

base::Status read_value(const Document& doc, std::uint32_t index, std::vector<std::string>& out,
                        const std::string& where) {
  const Node& node = doc.nodes[index];
  if (is_empty_value(node)) return base::ok();
  if (node.kind != Kind::Sequence) return base::error(located(node, where, "expected a sequence of strings"));
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    std::string item;
    if (auto st = read_value(doc, node.children[i], item, fmt::format("{}[{}]", where, i)); !st) return st;
    out.push_back(std::move(item));
  }
  return base::ok();
}

// Declared ahead of its specialisations because read_mapping calls it, while the tables themselves
// need read_member, which is defined further down.
template <class T>
const std::vector<Key<T>>& keys_of();

// The keys of a mapping read into `out` by the table of its record type.
template <class T>
base::Status read_mapping(const Document& doc, std::uint32_t index, T& out, const std::string& where) {
  const Node& node = doc.nodes[index];
  // An empty value goes on to the check for required keys: as a rule it fails there for its
  // missing badge, while as the whole file it passes and gives no rules.
  if (!is_empty_value(node) && node.kind != Kind::Mapping) return base::error(located(node, where, "expected a mapping"));
  const std::vector<Key<T>>& keys = keys_of<T>();
  std::vector<bool> seen(keys.size(), false);
  if (node.kind == Kind::Mapping) {
    // Children alternate between key and value, so with four of them i takes the values 0 and 2.
    for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
      const Node& key = doc.nodes[node.children[i]];
      if (key.kind != Kind::Scalar) continue;  // no field has such a name: ignored like any unknown key
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (key.text != keys[k].name) continue;
        const std::string at = where.empty() ? key.text : where + "." + key.text;
        if (auto st = keys[k].read(doc, node.children[i + 1], out, at); !st) return st;
        // Only presence counts: a required key whose value is an empty plain scalar still
        // satisfies the check below.
        seen[k] = true;
      }
    }
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].required && !seen[k]) {
      return base::error(located(node, where, fmt::format("the key '{}' is missing", keys[k].name)));
    }
  }
  return base::ok();
}

// Serves the lists of rule records. A vector of strings fits this template too, but overload
// resolution prefers the non-template function above.
template <class R>
base::Status read_value(const Document& doc, std::uint32_t index, std::vector<R>& out, const std::string& where) {
  const Node& node = doc.nodes[index];
  if (is_empty_value(node)) return base::ok();
  if (node.kind != Kind::Sequence) return base::error(located(node, where, "expected a sequence of rules"));
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    // Each item starts from a fresh record, so keys left out of one rule keep their defaults and
    // take nothing from the rule before.
    R rule;
    if (auto st = read_mapping(doc, node.children[i], rule, fmt::format("{}[{}]", where, i)); !st) return st;
    out.push_back(std::move(rule));
  }
  return base::ok();
}

// Fixes the member at compile time, which gives a plain function of the type Key::read expects;
// the member's type then selects the read_value overload.
template <class T, auto Member>
base::Status read_member(const Document& doc, std::uint32_t index, T& out, const std::string& where) {
  return read_value(doc, index, out.*Member, where);
}

template <>
const std::vector<Key<ProjectRoleRule>>& keys_of() {
  using R = ProjectRoleRule;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<Key<R>> keys{
      {"badge", &read_member<R, &R::badge>, true},
      {"exports_contain", &read_member<R, &R::exports_contain>, false},
      {"param_type_contains", &read_member<R, &R::param_type_contains>, false},
      {"annotation_contains", &read_member<R, &R::annotation_contains>, false},
  };
  return keys;
}

template <>
const std::vector<Key<ProjectDomainRule>>& keys_of() {
  using R = ProjectDomainRule;
  static const std::vector<Key<R>> keys{
      {"badge", &read_member<R, &R::badge>, true},
      {"string_pattern", &read_member<R, &R::string_pattern>, true},
  };
  return keys;
}

template <>
const std::vector<Key<ProjectMechanismRule>>& keys_of() {
  using R = ProjectMechanismRule;
  static const std::vector<Key<R>> keys{
      {"badge", &read_member<R, &R::badge>, true},
      {"import_prefix", &read_member<R, &R::import_prefix>, true},
  };
  return keys;
}

// Must follow the three rule tables: naming the readers here instantiates read_mapping for the
// rule records, and a specialisation has to be declared before a use that would instantiate it.
template <>
const std::vector<Key<ProjectTaxonomyFile>>& keys_of() {
  using F = ProjectTaxonomyFile;
  static const std::vector<Key<F>> keys{
      {"role", &read_member<F, &F::role>, false},
      {"domain", &read_member<F, &F::domain>, false},
      {"mechanism", &read_member<F, &F::mechanism>, false},
  };
  return keys;
}

}  // namespace

// Gives either a complete record or an error, never the rules read before a failure. load_taxonomy
// then falls back to the built-in rules, so a single bad rule disables the project's whole file.
base::Result<ProjectTaxonomyFile> parse_project_taxonomy(std::string_view text) {
  if (!base::unicode::is_valid_utf8(text)) return base::error(fmt::format("{} is not UTF-8 text", kTaxonomyFileName));
  base::Result<Document> doc = yaml::read_document(text);
  if (!doc) return base::error(fmt::format("{}: {}", kTaxonomyFileName, doc.message()));
  ProjectTaxonomyFile file;
  // The empty path makes top-level keys appear as "role" rather than ".role" in messages.
  if (auto st = read_mapping(*doc, doc->root, file, ""); !st) return st.error();
  return file;
}

}  // namespace tarnwick::taxonomy
