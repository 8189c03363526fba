#include "morvex/src/deps/analyze_impl.hpp"

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/src/atomic_file.hpp"
#include "base/src/sha256.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/deps/exports_wiring.hpp"
#include "morvex/src/deps/fallback.hpp"
#include "morvex/src/deps/rust_deps.hpp"
#include "morvex/src/exports.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "morvex/src/lang_go.hpp"
#include "morvex/src/lang_html.hpp"
#include "morvex/src/lang_js.hpp"
#include "morvex/src/lang_js/monorepo.hpp"
#include "morvex/src/lang_python.hpp"
#include "morvex/src/path_utils.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/lines.hpp"
#include "tarnwick/src/semantic_language.hpp"
#include "tarnwick/src/tree_walk.hpp"
#include "tarnwick/src/types/extract.hpp"

namespace morvex::deps {

namespace {

namespace fs = std::filesystem;
using types::DepEdge;
using types::DepKind;

void warn(const std::string& line) { std::fputs(line.c_str(), stderr); }

}  // namespace

namespace analyze_impl {

namespace {

// `name = "value"` (blanks optional around "="): the value.
std::optional<std::string_view> quoted_name_value(std::string_view line) {
  if (!line.starts_with("name")) return std::nullopt;
  std::string_view rest = base::unicode::trim_start_view(line.substr(4));
  if (!rest.starts_with('=')) return std::nullopt;
  rest = base::unicode::trim_start_view(rest.substr(1));
  if (!rest.starts_with('"')) return std::nullopt;
  const std::size_t close = rest.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return rest.substr(1, close - 1);
}

std::optional<std::string> read_manifest(const fs::path& path) {
  auto text = base::atomic_file::read_regular_file(path);
  if (!text || !base::unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

ManifestNames read_manifest_names(const fs::path& root) {
  std::set<std::string> names;
  if (const auto cargo = read_manifest(root / "Cargo.toml")) {
    const std::vector<std::string_view> lines = tarnwick::lines::split_lines(*cargo);
    std::vector<std::string> found;
    for (const std::string_view raw : lines) {
      if (const auto value = quoted_name_value(base::unicode::trim_view(raw))) {
        found.emplace_back(*value);
        break;
      }
    }
    bool in_lib = false;
    for (const std::string_view raw : lines) {
      const std::string_view line = base::unicode::trim_view(raw);
      if (line.starts_with('[')) {
        in_lib = line == "[lib]";
      } else if (in_lib) {
        if (const auto value = quoted_name_value(line)) found.emplace_back(*value);
      }
    }
    for (std::string& name : found) {
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      names.insert(std::move(name));
    }
  }
  ManifestNames out;
  if (const auto go_mod = read_manifest(root / "go.mod")) {
    for (const std::string_view raw : tarnwick::lines::split_lines(*go_mod)) {
      const std::string_view line = base::unicode::trim_view(raw);
      if (line.starts_with("module ")) {
        out.go_module = std::string(base::unicode::trim_view(line.substr(7)));
        names.insert(*out.go_module);
        break;
      }
    }
  }
  out.names.assign(names.begin(), names.end());
  return out;
}

std::vector<std::string> detect_crate_names(const fs::path& root) { return read_manifest_names(root).names; }

namespace {

adapter::Imports run_adapter(const RunContext& run, std::string_view path, std::string_view text) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (ext == "rs") return rust_deps::extract_rust_imports(text, path, run.rust);
  if (ext == "py") return lang_python::extract_imports(text, path, run.known, run.python_roots);
  if (ext == "go") return lang_go::extract_imports(text, run.names.go_module, run.known);
  if (ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx" || ext == "mjs") {
    return lang_js::extract_imports(text, path, run.known, run.package_roots);
  }
  if (ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
      ext == "hxx") {
    return lang_cpp::includes::extract_imports(text, path, run.known);
  }
  if (ext == "htm" || ext == "html") return lang_html::extract_imports(text, path, run.known);
  return {};
}

}  // namespace

std::vector<DepEdge> collect_file_edges(const RunContext& run, std::string_view path, std::string_view text) {
  adapter::Imports imports = run_adapter(run, path, text);
  if (imports.empty()) imports = fallback::extract_imports(text, run.known);
  std::vector<DepEdge> out;
  for (auto& [target, kind] : imports) {
    if (target != path && run.known.contains(target)) out.push_back({std::string(path), std::move(target), kind, false});
  }
  exports_wiring::add_export_edges(out, text, path, run.exports);
  return out;
}


namespace {

// The language a file's calls stay within; files of other extensions are their own.
std::string_view language_family(std::string_view ext) {
  if (ext == "ts" || ext == "js" || ext == "tsx" || ext == "jsx" || ext == "mjs" || ext == "cjs") return "js";
  if (ext == "c" || ext == "h" || ext == "cc" || ext == "hh" || ext == "cpp" || ext == "cxx" || ext == "hpp" ||
      ext == "hxx") {
    return "c";
  }
  return ext;
}

std::string_view parent_dir(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace

namespace {

std::string_view last_name(std::string_view scope) {
  const std::size_t at = scope.rfind("::");
  std::string_view out = at == std::string_view::npos ? scope : scope.substr(at + 2);
  if (const std::size_t lt = out.find('<'); lt != std::string_view::npos) out = out.substr(0, lt);
  return out;
}

// A script squeezed onto few long lines is a build's output, whatever its name.
bool minified_script(std::string_view path, std::string_view text) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (ext != "js" && ext != "mjs" && ext != "cjs" && ext != "css") return false;
  if (path.find(".min.") != std::string_view::npos || path.find("-min.") != std::string_view::npos) return true;
  std::size_t longest = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest > 2000;
}

bool word_char(char c) { return exports_wiring::is_word_char(c); }

}  // namespace

namespace {

// A Swift `extension T` adds to a type defined elsewhere (often the standard library's).
bool is_extension(std::string_view path, std::string_view text, const tarnwick::types::model::TypeDef& t) {
  if (!path.ends_with(".swift")) return false;
  const std::size_t begin = std::min<std::size_t>(t.span.start_byte, text.size());
  const std::size_t end = std::min<std::size_t>(t.span.end_byte, text.size());
  const std::string_view head = text.substr(begin, end - begin);
  const std::size_t name = head.find(t.name);
  const std::string_view before = head.substr(0, name == std::string_view::npos ? head.size() : name);
  for (std::size_t at = before.find("extension"); at != std::string_view::npos; at = before.find("extension", at + 1)) {
    const bool starts = at == 0 || !word_char(before[at - 1]);
    const bool ends = at + 9 >= before.size() || !word_char(before[at + 9]);
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

Callables callables_of(std::string_view path, std::string_view text, const tarnwick::facts::Facts& facts) {
  Callables out;
  for (const auto& t : facts.types) {
    if (is_extension(path, text, t)) continue;
    // A type nested in another is its owner's member: elsewhere its bare name is another's.
    const auto owner = std::find_if(facts.types.begin(), facts.types.end(), [&](const auto& u) {
      return &u != &t && u.span.start_byte <= t.span.start_byte && t.span.end_byte <= u.span.end_byte &&
             (u.span.start_byte < t.span.start_byte || t.span.end_byte < u.span.end_byte);
    });
    if (owner != facts.types.end()) {
      out.members.insert(std::string(last_name(owner->name)) + "::" + std::string(last_name(t.name)));
      out.nested.emplace(last_name(t.name));
      continue;
    }
    out.types.emplace(last_name(t.name));
  }
  const bool c_family = language_family(tarnwick::semantic_language::extension_of(path)) == "c";
  const auto add = [&](const tarnwick::functions::model::FunctionDef& f, bool definition) {
    if (f.name.empty() || f.name.starts_with('<')) return;
    if (!f.scope || f.scope->empty()) {
      out.free.insert(f.name);
      return;
    }
    const std::string owner(last_name(*f.scope));
    const std::string member = owner + "::" + f.name;
    out.members.insert(member);
    // A C++ namespace's function is called without its namespace inside it.
    if (c_family && !out.types.contains(owner)) out.free.insert(f.name);
    if (definition) out.defined.insert(member);
  };
  for (const auto& f : facts.functions) add(f, true);
  for (const auto& f : facts.declarations) add(f, false);
  out.never_callee = minified_script(path, text);
  if (path.ends_with(".go")) {
    for (const std::string_view raw : tarnwick::lines::split_lines(text)) {
      const std::string_view line = base::unicode::trim_view(raw);
      if (!line.starts_with("package ")) continue;
      const std::string_view rest = base::unicode::trim_view(line.substr(8));
      std::size_t n = 0;
      while (n < rest.size() && word_char(rest[n])) ++n;
      out.package = std::string(rest.substr(0, n));
      break;
    }
  }
  return out;
}

CallForm call_form(std::string_view path, const tarnwick::calls::model::CallSite& site, std::string_view text) {
  if (!site.has_receiver || !site.receiver || site.receiver->empty()) return CallForm::Plain;
  const std::string& receiver = *site.receiver;
  if (receiver == "self" || receiver == "this" || receiver == "cls" || receiver == "Self") return CallForm::Own;
  // The receiver as the call's text writes it (white space between), then its separator.
  std::size_t at = site.span.start_byte;
  std::size_t r = 0;
  const std::size_t end = std::min<std::size_t>(text.size(), site.span.end_byte);
  while (at < end && r < receiver.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
    } else if (c == receiver[r]) {
      ++at;
      ++r;
    } else {
      return CallForm::Expression;
    }
  }
  while (at < end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  const std::string_view rest = text.substr(at, end - at);
  if (rest.starts_with("::")) return CallForm::Qualified;
  if (rest.starts_with("->") || !rest.starts_with('.')) return CallForm::Expression;
  // "name.f()": in C, C++ and Rust an object's method; elsewhere a module, a package or
  // a type by its bare name, or an object; anything longer is an object.
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  if (language_family(ext) == "c" || ext == "rs") return CallForm::Expression;
  const bool bare = std::all_of(receiver.begin(), receiver.end(), word_char) &&
                    !(receiver.front() >= '0' && receiver.front() <= '9');
  return bare ? CallForm::Dotted : CallForm::Expression;
}

void CallReach::index_callables() {
  definers.clear();
  definers_of.clear();
  type_names.clear();
  for (const auto& [path, c] : callables) {
    for (const std::string& t : c->types) type_names.insert(t);
    for (const std::string& member : c->members) {
      const std::size_t at = member.find("::");
      type_names.insert(member.substr(0, at));
      if (c->defined.contains(member)) definers[member.substr(at + 2)].emplace_back(path, member.substr(0, at));
    }
  }
  // In map order, each file once per name.
  std::vector<std::string_view> order;
  order.reserve(callables.size());
  for (const auto& [path, c] : callables) order.push_back(path);
  std::sort(order.begin(), order.end(), [&](std::string_view a, std::string_view b) {
    return map_order.at(a) < map_order.at(b);
  });
  for (const std::string_view path : order) {
    const Callables& c = *callables.at(path);
    const auto add = [&](std::string_view name) {
      std::vector<std::string_view>& files = definers_of[name];
      if (files.empty() || files.back() != path) files.push_back(path);
    };
    for (const std::string& n : c.free) add(n);
    for (const std::string& n : c.types) add(n);
    for (const std::string& m : c.members) add(std::string_view(m).substr(m.find("::") + 2));
  }
}

std::string CallReach::package_of(std::string_view path) {
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  const std::string family(language_family(ext));
  const std::string_view dir = parent_dir(path);
  if (family != "rs") return family + ":" + std::string(dir);
  const auto cached = crate_of_dir.find(std::string(dir));
  if (cached != crate_of_dir.end()) return family + ":" + cached->second;
  std::string_view at = dir;
  std::error_code ec;
  while (!at.empty() && !(path_utils::names_a_file_inside(at) &&
                          fs::is_regular_file(root / std::string(at) / "Cargo.toml", ec))) {
    at = parent_dir(at);
  }
  crate_of_dir.emplace(std::string(dir), std::string(at));
  return family + ":" + std::string(at);
}

bool CallReach::is_test(std::string_view path) const {
  const auto layer = layer_of.find(path);
  if (layer != layer_of.end() && layer->second == types::kLayerNames.size() - 1) return true;
  return file_classify::classify(path) == file_classify::FileCategory::Test;
}

CallReach call_reach(const fs::path& root, const types::MorvexFile& map) {
  CallReach reach;
  reach.root = root;
  reach.layer_of = map.semantic_path_to_layer();
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& entry : layer.entries) reach.map_order.try_emplace(entry.path, reach.map_order.size());
  }
  return reach;
}

namespace {

// The headers a C or C++ file reaches through its includes, and those headers' includes.
std::unordered_set<std::string_view> include_closure(std::string_view path, const ImportsOf& imports_of) {
  std::unordered_set<std::string_view> out;
  std::vector<std::string_view> pending{path};
  while (!pending.empty()) {
    const std::string_view at = pending.back();
    pending.pop_back();
    const auto next = imports_of.find(at);
    if (next == imports_of.end()) continue;
    for (const std::string_view to : next->second) {
      if (to != path && out.insert(to).second) pending.push_back(to);
    }
  }
  return out;
}

}  // namespace

CallScope call_scope(CallReach& reach, std::string_view path, std::string_view text,
                     const std::vector<DepEdge>& file_edges, const ImportsOf& imports_of) {
  CallScope scope;
  scope.words = exports_wiring::words_of(text);
  scope.family = std::string(language_family(tarnwick::semantic_language::extension_of(path)));
  if (const auto own = reach.callables.find(path); own != reach.callables.end()) {
    for (const std::string& n : own->second->free) scope.own_names.insert(n);
    for (const std::string& n : own->second->types) scope.own_names.insert(n);
    for (const std::string& n : own->second->nested) scope.own_names.insert(n);
  }
  scope.from_test = reach.is_test(path);
  scope.packages.insert(reach.package_of(path));
  for (const DepEdge& e : file_edges) {
    if (e.kind == DepKind::Call) continue;
    scope.packages.insert(reach.package_of(e.to));
    scope.imported.insert(e.to);
  }
  if (scope.family == "c") scope.included = include_closure(path, imports_of);
  return scope;
}

namespace {

// The module or package a bare name before "." or "::" stands for in a file: its
// stem ("mod" of "pkg/mod.py"), or the folder holding it ("pkg" of "pkg/x.go",
// "mod" of "mod/__init__.py" or "mod/mod.rs").
bool file_of_module(std::string_view to, std::string_view module) {
  const std::string_view stem = tarnwick::semantic_language::stem_of(to);
  if (stem == module) return true;
  const std::string_view dir = parent_dir(to);
  const std::size_t slash = dir.rfind('/');
  return (slash == std::string_view::npos ? dir : dir.substr(slash + 1)) == module;
}

// Whether the text declares the variable with the type: the type before it ("T* x",
// "const T& x", "T x") or after it ("x: T", "x *T", "x := T{", "x = new T(", "x = T(").
bool declares_as(std::string_view text, std::string_view variable, std::string_view type) {
  const auto word_at = [&](std::size_t at, std::size_t size) {
    return (at == 0 || !word_char(text[at - 1])) && (at + size >= text.size() || !word_char(text[at + size]));
  };
  const auto skip_back = [&](std::size_t at) {
    for (;;) {
      while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '*' || text[at - 1] == '&')) --at;
      if (at >= 5 && text.substr(at - 5, 5) == "const" && (at == 5 || !word_char(text[at - 6]))) {
        at -= 5;
        continue;
      }
      return at;
    }
  };
  const auto skip_forward = [&](std::size_t at) {
    for (bool more = true; more;) {
      while (at < text.size() && std::string_view(" \t*&:=").find(text[at]) != std::string_view::npos) ++at;
      more = false;
      for (std::string_view word : {std::string_view("new "), std::string_view("const "), std::string_view("mut ")}) {
        if (text.substr(at).starts_with(word)) {
          at += word.size();
          more = true;
        }
      }
    }
    return at;
  };
  for (std::size_t at = text.find(variable); at != std::string_view::npos; at = text.find(variable, at + 1)) {
    if (!word_at(at, variable.size())) continue;
    const std::size_t before = skip_back(at);
    if (before >= type.size() && text.substr(before - type.size(), type.size()) == type &&
        word_at(before - type.size(), type.size())) {
      return true;
    }
    std::size_t after = skip_forward(at + variable.size());
    // A package's name before the type: "x *pkg.T", "x: mod.T".
    std::size_t word = after;
    while (word < text.size() && word_char(text[word])) ++word;
    if (word > after && word < text.size() && text[word] == '.') after = word + 1;
    if (text.substr(after).starts_with(type) && word_at(after, type.size())) return true;
  }
  return false;
}

// The owner of the function a site stands in ("Parser" of "ns::Parser::parse").
std::string_view caller_owner(std::string_view caller) {
  const std::size_t at = caller.rfind("::");
  if (at == std::string_view::npos) return {};
  return last_name(caller.substr(0, at));
}

}  // namespace

namespace {

// Whether the text binds the name itself, as a variable or a parameter: "name =",
// "name :=", "name: T", "let name", "var name", or a name in a function's parameter list
// ("def f(a, name)", "func f(name string)"). Such a name read as a value is the caller's.
bool binds_locally(std::string_view text, std::string_view name) {
  const auto word_at = [&](std::size_t at) {
    return (at == 0 || !word_char(text[at - 1])) && (at + name.size() >= text.size() || !word_char(text[at + name.size()]));
  };
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (!word_at(at)) continue;
    std::size_t after = at + name.size();
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    const std::string_view rest = text.substr(after);
    if (rest.starts_with(":=") || (rest.starts_with('=') && !rest.starts_with("==")) ||
        (rest.starts_with(':') && !rest.starts_with("::"))) {
      return true;
    }
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    const std::string_view head = text.substr(0, before);
    // A closure's parameter: "|name|", "|(a, name)|".
    const std::size_t line_begin = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t open = text.substr(line_begin, at - line_begin).rfind('|');
    if (open != std::string_view::npos) {
      const auto only = [](std::string_view part, std::string_view allowed) {
        return std::all_of(part.begin(), part.end(), [&](char c) { return word_char(c) || allowed.find(c) != std::string_view::npos; });
      };
      const std::string_view inside = text.substr(line_begin + open + 1, at - line_begin - open - 1);
      const std::size_t close = text.find('|', at + name.size());
      const std::size_t line_end = text.find('\n', at);
      if (only(inside, " \t(,&") && close != std::string_view::npos && close < line_end &&
          only(text.substr(at + name.size(), close - at - name.size()), " \t),:&<>")) {
        return true;
      }
    }
    for (std::string_view keyword : {"let", "mut", "var", "const", "val", "for", "as"}) {
      if (head.ends_with(keyword) && (head.size() == keyword.size() || !word_char(head[head.size() - keyword.size() - 1]))) {
        return true;
      }
    }
    // Inside the parentheses of a definition's parameter list on its line.
    const std::size_t line_start = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
    const std::string_view line = text.substr(line_start, at - line_start);
    const std::string_view trimmed = base::unicode::trim_view(line);
    const bool definition = trimmed.starts_with("def ") || trimmed.starts_with("async def ") ||
                            trimmed.starts_with("func ") || trimmed.starts_with("fn ") ||
                            trimmed.starts_with("pub fn ") || trimmed.starts_with("function ");
    if (definition && line.find('(') != std::string_view::npos &&
        std::count(line.begin(), line.end(), '(') > std::count(line.begin(), line.end(), ')')) {
      return true;
    }
  }
  return false;
}

// What the text writes right before the site's name: "." or "->" (an object's member),
// "::" with the owner's name before it ("Data::Text"), or nothing.
struct WrittenOwner {
  bool object = false;
  std::string_view owner;
};
WrittenOwner written_owner(const tarnwick::calls::model::CallSite& site, std::string_view text, bool dot_qualifies) {
  std::size_t at = std::min<std::size_t>(site.span.start_byte, text.size());
  // The span may begin before the name: at the name's first occurrence within it.
  const std::size_t end = std::min<std::size_t>(site.span.end_byte, text.size());
  const std::size_t name_at = text.substr(at, end - at).find(site.callee);
  if (name_at != std::string_view::npos) at += name_at;
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  const std::string_view head = text.substr(0, at);
  if (head.ends_with("->") || (head.ends_with('.') && !dot_qualifies)) return {true, {}};
  const std::size_t mark = head.ends_with("::") ? 2 : head.ends_with('.') ? 1 : 0;
  if (mark == 0) return {};
  std::size_t begin = head.size() - mark;
  while (begin > 0 && word_char(head[begin - 1])) --begin;
  // Only a bare name qualifies; anything longer is an object's member.
  if (begin > 0 && (head[begin - 1] == '.' || head[begin - 1] == ')' || head[begin - 1] == ']')) return {true, {}};
  return {false, head.substr(begin, head.size() - mark - begin)};
}

// Whether a type's use builds a value of the type ("T{...}", a struct literal): its span
// holds more than the name, up to a brace.
bool builds_value(const tarnwick::calls::model::CallSite& site, std::string_view text) {
  const std::uint64_t begin = site.span.start_byte;
  const std::uint64_t end = std::min<std::uint64_t>(site.span.end_byte, text.size());
  if (begin >= end || end - begin <= site.callee.size()) return false;
  return text.substr(begin, end - begin).find('{') != std::string_view::npos;
}

}  // namespace

std::vector<DepEdge> collect_call_edges(std::string_view path, std::string_view text,
                                        const std::vector<tarnwick::calls::model::CallSite>& calls, CallReach& reach,
                                        const CallScope& scope) {
  using tarnwick::calls::model::CallSiteKind;
  std::vector<DepEdge> out;
  if (reach.definers_of.empty()) return out;
  std::unordered_set<std::string_view> linked;
  // Names the file defines itself, as the extractor resolved them at other sites.
  std::unordered_set<std::string_view> local;
  for (const auto& site : calls) {
    if (site.target) local.insert(*site.target);
  }
  const std::string own_package = reach.package_of(path);
  // How near the caller a file is that it can see: 3 imported (for C and C++: included,
  // directly or not), 2 of its own package, 0 out of its sight.
  const auto nearness = [&](std::string_view to) {
    if (scope.family == "c") return scope.included.contains(to) ? 3 : 0;
    if (scope.imported.contains(to)) return 3;
    if (scope.family == "py" || scope.family == "js") return 0;
    const std::string package = reach.package_of(to);
    if (package == own_package) return 2;
    return scope.packages.contains(package) ? 1 : 0;
  };
  const auto callable_file = [&](std::string_view to) -> const Callables* {
    if (to == path || (!scope.from_test && reach.is_test(to))) return nullptr;
    // Generated output, assets, documentation and configuration are never called.
    if (file_classify::is_non_semantic_dependency_artifact(to)) return nullptr;
    const auto c = reach.callables.find(to);
    if (c == reach.callables.end() || c->second->never_callee) return nullptr;
    if (nearness(to) == 0) return nullptr;
    return c->second;
  };
  for (const auto& site : calls) {
    // A site the extractor resolved names a function of this very file.
    if (site.target) continue;
    // A value read is no call; a function handed on as a value is one, and a type's
    // use is one where it builds a value (a struct literal).
    const bool literal = site.kind == CallSiteKind::TypeReference;
    if (literal && !builds_value(site, text)) continue;
    if (site.kind != CallSiteKind::Call && site.kind != CallSiteKind::ValueUse && !literal) continue;
    const std::string& name = site.callee;
    if (scope.own_names.contains(name) || local.contains(name)) continue;
    const bool value = site.kind == CallSiteKind::ValueUse;
    if (value && binds_locally(text, name)) continue;
    CallForm form = value || literal ? CallForm::Plain : call_form(path, site, text);
    // A name the extractor took without what the text writes before it (a struct literal
    // "Data::Text { }", a call inside a macro's tokens): after "." or "->" an object's
    // member it cannot place, after "Owner::" the owner's.
    std::string written;
    if (form == CallForm::Plain && !value) {
      // "." qualifies a name by its package or module where it may (not in C, C++ or Rust).
      const WrittenOwner before = written_owner(site, text, scope.family != "c" && scope.family != "rs");
      if (before.object) continue;
      if (!before.owner.empty()) {
        written = std::string(before.owner);
        form = CallForm::Qualified;
      }
    }
    const bool dotted = form == CallForm::Dotted;
    if (dotted) form = CallForm::Qualified;
    const std::string owner = form == CallForm::Own         ? std::string(caller_owner(site.caller))
                              : !written.empty()            ? written
                              : form == CallForm::Qualified ? std::string(last_name(*site.receiver))
                                                            : std::string();
    // A type of the caller's own: its member is the caller's.
    if ((form == CallForm::Qualified || form == CallForm::Own) && scope.own_names.contains(owner)) continue;
    const std::string member = owner + "::" + name;
    // Whether `to` holds the callee this site names.
    const auto holds = [&](std::string_view to, const Callables& c) {
      switch (form) {
        case CallForm::Plain: {
          // A function handed on as a value is one the caller imports (or, in Go, its package's).
          if (value) return c.free.contains(name) && (scope.imported.contains(to) || nearness(to) == 2);
          if (literal) return c.types.contains(name);
          const std::string_view mine = caller_owner(site.caller);
          return c.free.contains(name) || c.types.contains(name) ||
                 (!mine.empty() && c.members.contains(std::string(mine) + "::" + name));
        }
        case CallForm::Own: return !owner.empty() && c.members.contains(member);
        case CallForm::Qualified:
          // A type's or namespace's member, or a module's function or class.
          if (c.members.contains(member)) return true;
          if (reach.type_names.contains(owner)) return false;
          return (file_of_module(to, owner) || (!c.package.empty() && c.package == owner)) &&
                 (c.free.contains(name) || c.types.contains(name)) &&
                 (scope.imported.contains(to) || reach.package_of(to) == own_package);
        case CallForm::Expression:
        case CallForm::Dotted: return false;
      }
      return false;
    };
    const auto definers = reach.definers_of.find(name);
    if (definers == reach.definers_of.end()) continue;
    std::optional<std::string_view> best;
    // "x.f()" on a bare name that is no type or module the callee holds is an object's.
    if (dotted && !reach.type_names.contains(owner)) {
      const bool module = std::any_of(definers->second.begin(), definers->second.end(), [&](std::string_view to) {
        const Callables* c = callable_file(to);
        return c != nullptr && holds(to, *c);
      });
      if (!module) form = CallForm::Expression;
    }
    if (form == CallForm::Expression) {
      // The one visible file that defines a method of this name for a type the
      // caller declares its receiver with; none when there are several or none. A
      // receiver that is itself an expression ("a->b.begin()") has no type to go by.
      const std::string& receiver = *site.receiver;
      // A receiver built on the spot has the type that builds it: "Logger::new()",
      // "Logger()", "new Logger()".
      std::string_view built;
      if (receiver.ends_with(')')) {
        std::string_view head = std::string_view(receiver).substr(0, receiver.find('('));
        if (head.starts_with("new")) head = base::unicode::trim_view(head.substr(3));
        if (const std::size_t at = head.find("::"); at != std::string_view::npos) head = head.substr(0, at);
        if (!head.empty() && std::all_of(head.begin(), head.end(), word_char) && reach.type_names.contains(std::string(head))) {
          built = head;
        }
      }
      if (built.empty() && !std::all_of(receiver.begin(), receiver.end(), word_char)) continue;
      const auto methods = reach.definers.find(name);
      if (methods == reach.definers.end()) continue;
      std::optional<std::string_view> only;
      bool several = false;
      for (const auto& [to, type] : methods->second) {
        const bool typed = built.empty() ? scope.words.contains(type) && declares_as(text, receiver, type) : type == built;
        if (!typed || callable_file(to) == nullptr) continue;
        if (only && *only != to) several = true;
        only = to;
      }
      if (several || !only) continue;
      best = only;
    } else {
      // Of the files holding the callee that the caller can see, the nearest; none when
      // several are as near.
      int best_rank = 0;
      bool tied = false;
      for (const std::string_view to : definers->second) {
        const Callables* c = callable_file(to);
        if (c == nullptr || !holds(to, *c)) continue;
        const int rank = nearness(to);
        if (rank > best_rank) {
          best = to;
          best_rank = rank;
          tied = false;
        } else if (rank == best_rank && best != to) {
          tied = true;
        }
      }
      if (tied) continue;
    }
    if (!best || !linked.insert(*best).second) continue;
    out.push_back({std::string(path), std::string(*best), DepKind::Call, false});
  }
  return out;
}

tarnwick::calls::model::CallExtraction extract_call_sites(std::string_view path, std::string_view text) {
  // The facts bundle's own steps up to the calls, without the passes after them.
  namespace tw = tarnwick;
  const std::string ext = tw::semantic_language::extension_of(path);
  const std::optional<tw::facts::SyntaxTree> tree = tw::facts::parse_tree_for_ext(ext, text);
  if (!tree || !*tree) return {};
  const TSNode root = ts_tree_root_node(tree->get());
  const tw::tree_walk::SharedWalkScope shared_walk(root);
  const auto functions = tw::functions::extract::functions_from_root(root, text, ext);
  const auto types = tw::types::extract::types_from_root(root, text, path, ext, functions);
  return tw::calls::extract::calls_from_root(root, text, ext, functions, types);
}

std::vector<DepEdge> dedup_edges(std::vector<DepEdge> edges) {
  struct Key {
    std::string_view from, to;
    DepKind kind;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key& k) const {
      const std::size_t h = std::hash<std::string_view>{}(k.from) * 31 + std::hash<std::string_view>{}(k.to);
      return h * 4 + static_cast<std::size_t>(k.kind);
    }
  };
  std::vector<DepEdge> out;
  out.reserve(edges.size());
  // The keys view the kept edges, which the reserved vector never moves.
  std::unordered_set<Key, Hash> seen;
  for (DepEdge& e : edges) {
    if (seen.contains(Key{e.from, e.to, e.kind})) continue;
    out.push_back(std::move(e));
    seen.insert(Key{out.back().from, out.back().to, out.back().kind});
  }
  return out;
}

}  // namespace analyze_impl

namespace {

// The text of a mapped file, or the cause alone of why it cannot be had.
base::Result<std::string> read_mapped_text(const fs::path& root, std::string_view rel) {
  if (!path_utils::names_a_file_inside(rel)) return base::error("path leaves the repository");
  const fs::path full = root / std::string(rel);
  auto bytes = base::atomic_file::read_regular_file(full);
  if (!bytes) {
    const std::string prefix = "Failed to read " + full.string() + ": ";
    const std::string& message = bytes.message();
    return base::error(message.starts_with(prefix) ? message.substr(prefix.size()) : message);
  }
  if (!base::unicode::is_valid_utf8(*bytes)) return base::error("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace

namespace {

// One mapped file's text (and, when known, its call sites) for the passes of a run.
struct FileInput {
  std::optional<FileFacts> given;
  std::string owned;
  std::optional<tarnwick::calls::model::CallExtraction> own_calls;

  std::string_view text() const { return given ? given->text : std::string_view(owned); }
  const tarnwick::calls::model::CallExtraction* calls() const {
    if (given && given->calls) return given->calls;
    return own_calls ? &*own_calls : nullptr;
  }
};

// A Python file's call sites without those under `if TYPE_CHECKING:`: names imported for
// the type checker are never used when the program runs. None when nothing is left out.
std::optional<std::vector<tarnwick::calls::model::CallSite>> runtime_sites(
    std::string_view path, std::string_view text, const std::vector<tarnwick::calls::model::CallSite>& sites) {
  if (!path.ends_with(".py")) return std::nullopt;
  const std::string runtime = lang_python::runtime_text(text, false);
  if (runtime == text) return std::nullopt;
  std::vector<tarnwick::calls::model::CallSite> out;
  for (const auto& site : sites) {
    const std::uint64_t at = site.span.start_byte;
    if (at >= text.size() || runtime[at] == text[at]) out.push_back(site);
  }
  return out;
}

base::Result<FileInput> load(const fs::path& root, std::string_view path, const FileFactsSource& facts) {
  FileInput in;
  if (facts && path_utils::names_a_file_inside(path)) in.given = facts(path);
  if (in.given) return in;
  base::Result<std::string> text = read_mapped_text(root, path);
  if (!text) return text.error();
  in.owned = std::move(*text);
  return in;
}

// The inputs of a run beyond its files' texts.
GraphMemo graph_inputs(const types::MorvexFile& map, const analyze_impl::RunContext& run, analyze_impl::CallReach& reach,
                       const std::vector<std::string_view>& files, bool has_targets) {
  GraphMemo next;
  next.filled = true;
  next.files.assign(files.begin(), files.end());
  next.names = run.names;
  next.python_roots = run.python_roots;
  next.go_exports = run.exports.go;
  next.swift_exports = run.exports.swift;
  next.has_targets = has_targets;
  for (const auto& [path, layer] : reach.layer_of) next.layers.emplace(std::string(path), layer);
  for (const types::Layer& layer : map.layers) {
    for (const types::FileEntry& entry : layer.entries) {
      next.packages.emplace(entry.path, reach.package_of(entry.path));
      if (entry.exports) next.exports.insert_or_assign(entry.path, *entry.exports);
    }
  }
  return next;
}

// A name and the short forms a call may use of it ("x" of "T::x" and of "T.x").
template <class F>
void each_call_key(const std::vector<std::string>& names, F&& f) {
  for (const std::string& name : names) {
    const std::string_view full = name;
    f(full);
    if (const std::size_t at = full.rfind("::"); at != std::string_view::npos) f(full.substr(at + 2));
    if (const std::size_t at = full.rfind('.'); at != std::string_view::npos) f(full.substr(at + 1));
  }
}

// The files whose exports or layer differ between two runs, and every call key of
// their exports then and now. The views point into both memos.
void moved_exports(const GraphMemo& last, const GraphMemo& next, std::unordered_set<std::string_view>& restated,
                   std::unordered_set<std::string_view>& moved_names) {
  static const std::vector<std::string> kNone;
  const auto exports_in = [](const GraphMemo& m, const std::string& path) -> const std::vector<std::string>& {
    const auto at = m.exports.find(path);
    return at == m.exports.end() ? kNone : at->second;
  };
  const auto layer_in = [](const GraphMemo& m, const std::string& path) -> std::optional<std::uint8_t> {
    const auto at = m.layers.find(path);
    return at == m.layers.end() ? std::nullopt : std::optional<std::uint8_t>(at->second);
  };
  const auto compare = [&](const std::string& path) {
    const std::vector<std::string>& then = exports_in(last, path);
    const std::vector<std::string>& now = exports_in(next, path);
    if (then == now && layer_in(last, path) == layer_in(next, path)) return;
    restated.insert(path);
    const auto add = [&](std::string_view key) { moved_names.insert(key); };
    each_call_key(then, add);
    each_call_key(now, add);
  };
  for (const auto& [path, names] : last.exports) compare(path);
  for (const auto& [path, names] : next.exports) compare(path);
  for (const auto& [path, layer] : last.layers) compare(path);
  for (const auto& [path, layer] : next.layers) compare(path);
  // A file whose definitions changed may now hold, or no longer hold, what a call names.
  const auto callables_in = [](const GraphMemo& m, const std::string& path) -> const analyze_impl::Callables* {
    const auto at = m.callables.find(path);
    return at == m.callables.end() ? nullptr : &at->second;
  };
  const auto compare_callables = [&](const std::string& path) {
    const analyze_impl::Callables* then = callables_in(last, path);
    const analyze_impl::Callables* now = callables_in(next, path);
    if ((then == nullptr && now == nullptr) || (then != nullptr && now != nullptr && *then == *now)) return;
    restated.insert(path);
    for (const analyze_impl::Callables* c : {then, now}) {
      if (c == nullptr) continue;
      for (const std::string& n : c->free) moved_names.insert(n);
      for (const std::string& n : c->types) moved_names.insert(n);
      for (const std::string& n : c->members) moved_names.insert(std::string_view(n).substr(n.find("::") + 2));
    }
  };
  for (const auto& [path, c] : last.callables) compare_callables(path);
  for (const auto& [path, c] : next.callables) compare_callables(path);
}

// Whether a site that the extractor left unresolved calls one of the names.
bool calls_any(const std::vector<tarnwick::calls::model::CallSite>& calls,
               const std::unordered_set<std::string_view>& names) {
  return std::any_of(calls.begin(), calls.end(),
                     [&](const auto& site) { return !site.target && names.contains(site.callee); });
}

}  // namespace

types::DependencyMap analyze(const fs::path& root, const types::MorvexFile& map, const FileFactsSource& facts,
                             GraphMemo* memo) {
  using namespace analyze_impl;
  const auto layer_of = map.semantic_path_to_layer();
  std::vector<std::string_view> files;
  std::vector<std::string_view> manifests;  // Python projects' too: they say where packages live
  for (const std::string_view path : map.semantic_paths()) {
    if (!file_classify::is_non_semantic_dependency_artifact(path)) files.push_back(path);
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (name == "pyproject.toml" || name == "setup.cfg" || name == "setup.py") manifests.push_back(path);
  }
  ManifestNames names = read_manifest_names(root);
  lang_rust::CratePatterns rust = lang_rust::compile_crate_patterns(names.names);
  adapter::KnownFiles known(files);
  std::vector<std::string> package_roots = lang_js::monorepo::collect_package_roots(known);
  std::vector<lang_python::ImportRoot> python_roots = lang_python::import_roots(root, manifests, known);
  RunContext run{root, std::move(known), std::move(names), std::move(rust), std::move(package_roots), {},
                 std::move(python_roots)};

  types::DependencyMap out;
  out.nodes.reserve(files.size());
  for (const std::string_view path : files) {
    const auto layer = layer_of.find(path);
    out.nodes.push_back({std::string(path), layer == layer_of.end() ? std::uint8_t{0} : layer->second});
  }
  CallReach reach = call_reach(root, map);
  const auto full_path = [&](std::string_view path) { return (root / std::string(path)).string(); };

  // The export tables need every Go and Swift file first; those files stay loaded for
  // the main pass, with their call sites from the facts bundle that their exports
  // were taken from.
  std::vector<std::optional<FileInput>> early(files.size());
  run.exports = exports_wiring::populate_exports(files, [&](std::size_t i, std::string_view path) {
    base::Result<FileInput> in = load(root, path, facts);
    if (!in) return std::optional<std::vector<std::string>>();
    const std::string full = full_path(path);
    std::optional<std::vector<std::string>> names =
        in->given && in->given->export_names ? *in->given->export_names
                                             : exports::extract_exports_from_content(full, in->text());
    if (!in->calls()) in->own_calls = tarnwick::calls::extract::extract_calls(full, in->text());
    early[i] = std::move(*in);
    return names;
  });

  // What every file defines that a call can reach, before any file's calls resolve;
  // each file stays loaded for the main pass.
  std::vector<Callables> callables(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!early[i]) {
      base::Result<FileInput> in = load(root, files[i], facts);
      if (!in) continue;
      early[i] = std::move(*in);
    }
    FileInput& in = *early[i];
    if (in.given && in.given->facts != nullptr) {
      callables[i] = callables_of(files[i], in.text(), *in.given->facts);
    } else {
      const auto own = tarnwick::facts::Facts::extract_shared(full_path(files[i]), in.text());
      callables[i] = callables_of(files[i], in.text(), *own);
      if (!in.calls()) in.own_calls = own->calls;
    }
    reach.callables[files[i]] = &callables[i];
  }
  reach.index_callables();
  const bool has_targets = !reach.definers_of.empty();

  GraphMemo next = graph_inputs(map, run, reach, files, has_targets);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (reach.callables.contains(files[i])) next.callables.insert_or_assign(std::string(files[i]), callables[i]);
  }
  GraphMemo* last = memo != nullptr && memo->filled ? memo : nullptr;
  const bool same_imports = last != nullptr && last->files == next.files && last->names == next.names &&
                            last->python_roots == next.python_roots &&
                            last->go_exports == next.go_exports && last->swift_exports == next.swift_exports;
  const bool same_calls = same_imports && last->has_targets == next.has_targets && last->packages == next.packages;
  // The files whose exports or layer changed, and every name they export: a call of
  // such a name may now resolve to another file.
  std::unordered_set<std::string_view> restated;
  std::unordered_set<std::string_view> moved_names;
  if (same_calls) moved_exports(*last, next, restated, moved_names);

  // Every file's import and wiring edges first: a C or C++ file's calls reach the
  // headers its includes include.
  std::vector<std::optional<FileInput>> inputs(files.size());
  std::vector<GraphMemo::FileEdges> now(files.size());
  std::vector<std::optional<GraphMemo::FileEdges>> kept(files.size());
  ImportsOf imports_of;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view path = files[i];
    // One read of each file serves the import, wiring and call passes.
    base::Result<FileInput> in = early[i] ? base::Result<FileInput>(std::move(*early[i])) : load(root, path, facts);
    if (!in) {
      warn(fmt::format("warning: skipping {}: {}\n", path, in.message()));
      continue;
    }
    now[i].digest = in->given && in->given->digest ? *in->given->digest : base::sha256::digest(in->text());
    // Taken out of the memo, so that a path listed twice never finds emptied edges.
    if (last != nullptr) {
      const auto at = last->edges.find(std::string(path));
      if (at != last->edges.end() && at->second.digest == now[i].digest) kept[i] = std::move(last->edges.extract(at).mapped());
    }
    if (same_imports && kept[i]) {
      now[i].imports = std::move(kept[i]->imports);
    } else {
      now[i].imports = collect_file_edges(run, path, in->text());
    }
    std::vector<std::string_view>& targets = imports_of[path];
    for (const DepEdge& e : now[i].imports) {
      if (e.kind != DepKind::Call) targets.push_back(e.to);
    }
    inputs[i] = std::move(*in);
  }

  std::vector<DepEdge> edges;
  std::vector<DepEdge> call_edges;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!inputs[i]) continue;
    const std::string_view path = files[i];
    FileInput& in = *inputs[i];
    if (has_targets) {
      const CallScope scope = call_scope(reach, path, in.text(), now[i].imports, imports_of);
      now[i].included.assign(scope.included.begin(), scope.included.end());
      std::sort(now[i].included.begin(), now[i].included.end());
      bool keep = same_calls && kept[i] && !restated.contains(path) && kept[i]->included == now[i].included;
      if (keep && !moved_names.empty()) keep = in.calls() != nullptr && !calls_any(in.calls()->calls, moved_names);
      if (keep) {
        now[i].calls = std::move(kept[i]->calls);
      } else {
        if (!in.calls()) in.own_calls = extract_call_sites(full_path(path), in.text());
        const auto runtime = runtime_sites(path, in.text(), in.calls()->calls);
        now[i].calls = collect_call_edges(path, in.text(), runtime ? *runtime : in.calls()->calls, reach, scope);
      }
    }
    edges.insert(edges.end(), now[i].imports.begin(), now[i].imports.end());
    call_edges.insert(call_edges.end(), now[i].calls.begin(), now[i].calls.end());
    if (memo != nullptr) next.edges.emplace(std::string(path), std::move(now[i]));
  }
  if (memo != nullptr) *memo = std::move(next);
  for (DepEdge& e : call_edges) edges.push_back(std::move(e));
  out.edges = dedup_edges(std::move(edges));
  if (files.size() >= 2 && out.edges.empty()) {
    warn(fmt::format(
        "warning: 0 dependency edges extracted for {} ({} files). Check that imports use supported syntax.\n",
        root.string(), files.size()));
  }
  return out;
}

}  // namespace morvex::deps
