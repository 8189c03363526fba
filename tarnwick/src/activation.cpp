/*
 * Finds places in a source file where code is started indirectly, using text patterns together
 * with calls and functions extracted beforehand. The main function gathers sites in a fixed order:
 * calls, then functions, then JSX components, then two scans over the raw lines. It then passes
 * them to finish, which drops repeats and lists the kinds. Functions and spans are parallel lists
 * matched by index, and line numbers count from 1 while the line vector counts from 0.
 */
#include "tarnwick/src/activation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "base/src/regex.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/language/patterns.hpp"
#include "tarnwick/src/lines.hpp"

namespace tarnwick::activation {

namespace {

namespace u = base::unicode;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Case-sensitive, so callers pass text that is already lower-cased. The words may stand anywhere
// and in either order: "registerplugin" and "plugin.activate(" both match.
bool mentions_plugin_registration(std::string_view s) {
  return contains(s, "plugin") && (contains(s, "register") || contains(s, "activate"));
}

// Matches a line that begins with an arm such as case "add" or "add" =>, in single or double
// quotes. The (?m) flag lets ^ match at each line of a multi-line window. The pattern is compiled
// once and kept for the program's life, so the pointer stays valid; it is null if compiling
// failed.
const base::regex::Regex* case_arm_pattern() {
  static const std::optional<base::regex::Regex> re =
      language::patterns::compile(R"((?m)^\s*(case\s+["'][^"']+["']|["'][^"']+["']\s*=>))");
  return re ? &*re : nullptr;
}

}  // namespace

std::optional<std::string> module_to_none(std::string_view caller) {
  if (caller == "<module>") return std::nullopt;
  return std::string(caller);
}

ActivationSite site_from_function(std::string_view kind, const function_span::FunctionSpan& function) {
  return ActivationSite{std::string(kind), function.qualified_name, function.start_line, function.end_line};
}

// The callee is reduced to lower-case letters and digits, so add_route and addRoute both become
// "addroute". The plugin test runs before the general one, because a name like registerPlugin
// would otherwise be at risk of the broader kind when its line also holds a marker.
std::optional<std::string> registration_kind(std::string_view callee, std::string_view line) {
  std::string name;
  for (char c : callee) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    if (c >= 'A' && c <= 'Z') name += static_cast<char>(c - 'A' + 'a');
  }
  const std::string lower_line = u::ascii_lower(line);
  if (mentions_plugin_registration(name) || mentions_plugin_registration(lower_line)) return "plugin-registration";
  static constexpr std::array<std::string_view, 8> kNames{"route",          "command",         "register",
                                                          "addroute",       "subscribe",       "registerroute",
                                                          "registerhandler", "addeventlistener"};
  // The whole folded name must be equal, receiver included: bus.subscribe folds to "bussubscribe"
  // and is not in the list. Such method calls are recognised by the markers below, which look at
  // the source line.
  if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return "registration-site";
  for (std::string_view marker : {".register(", "addeventlistener(", ".subscribe(", "#[route("}) {
    if (contains(lower_line, marker)) return "registration-site";
  }
  return std::nullopt;
}

// The list is in lower case because the name is lowered first: ngOnInit is compared as "ngoninit".
// The whole name must match.
bool is_lifecycle_name(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames{
      "onstop",      "mounted",     "onmount",       "onstart",           "ngoninit",           "onunmount",
      "beforemount", "ngondestroy", "beforeunmount", "componentdidmount", "componentdidupdate", "componentwillunmount"};
  const std::string lower = u::ascii_lower(name);
  return std::find(kNames.begin(), kNames.end(), lower) != kNames.end();
}

std::set<std::string> component_export_names(std::string_view text) {
  // Default functions need a pattern of their own, as the word "default" keeps the second pattern
  // from matching them. One that fails to compile is skipped and the others still run.
  static const std::array<std::optional<base::regex::Regex>, 3> kPatterns{
      language::patterns::compile(R"(export\s+default\s+function\s+([A-Za-z_][A-Za-z0-9_]*))"),
      language::patterns::compile(R"(export\s+function\s+([A-Za-z_][A-Za-z0-9_]*))"),
      language::patterns::compile(R"(export\s+const\s+([A-Za-z_][A-Za-z0-9_]*))"),
  };
  const base::regex::CheckedText checked = base::regex::check_text(text);  // once for every search
  std::set<std::string> names;
  for (const std::optional<base::regex::Regex>& re : kPatterns) {
    if (!re) continue;
    std::size_t start = 0;
    while (auto m = base::regex::search(*re, checked, start)) {
      if (m->has(1)) names.emplace(m->text(text, 1));
      // Continues after the match, and by at least one byte, so the loop moves forward whatever
      // the match length.
      start = std::max(m->end(), start + 1);
    }
  }
  return names;
}

// Looks for a line that starts with match or switch, then for a string arm close by. Only the
// keyword's own line is recorded as the site, not the arms.
void string_dispatch_sites(const std::vector<std::string_view>& lines,
                           const std::vector<function_span::FunctionSpan>& functions,
                           std::vector<ActivationSite>& sites) {
  const base::regex::Regex* arm = case_arm_pattern();
  if (arm == nullptr) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view t = u::trim_start_view(lines[i]);
    if (!t.starts_with("match ") && !t.starts_with("switch ") && !t.starts_with("switch(")) continue;
    std::string window;
    // The window is the keyword's line and up to seven after it, cut at the end of the file. For
    // index 10 in a long file it covers indexes 10 to 17, so a first string arm further down is
    // not seen.
    const std::size_t end = std::min(i + 8, lines.size());
    for (std::size_t j = i; j < end; ++j) {
      if (j > i) window += '\n';
      window += lines[j];
    }
    if (!base::regex::is_match(*arm, window)) continue;
    const std::uint64_t n = i + 1;
    sites.push_back(ActivationSite{"string-dispatch", function_span::containing_declaration(functions, n), n, n});
  }
}

void ffi_entry_sites(const std::vector<std::string_view>& lines,
                     const std::vector<function_span::FunctionSpan>& functions, std::vector<ActivationSite>& sites) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint64_t n = i + 1;
    const std::string_view t = u::trim_view(lines[i]);
    if (contains(t, "extern \"C\"")) {
      // When the marker stands on a line of its own above the function, its line may belong to no
      // declaration, so the next line is tried.
      std::optional<std::string> symbol = function_span::containing_declaration(functions, n);
      if (!symbol) symbol = function_span::containing_declaration(functions, n + 1);
      sites.push_back(ActivationSite{"ffi-entry", std::move(symbol), n, n});
    } else if (t.size() >= 9 && t.starts_with("//export ")) {
      sites.push_back(ActivationSite{"ffi-entry", function_span::containing_declaration(functions, n + 1), n,
                                     std::min<std::uint64_t>(n + 1, lines.size())});
    }
  }
}

std::vector<ActivationSite> dedupe_sites(std::vector<ActivationSite> sites) {
  std::unordered_set<std::string> seen;
  std::vector<ActivationSite> kept;
  for (ActivationSite& site : sites) {
    // Two calls on one line with the same kind and caller share a key and become one site. The
    // symbol comes last, so colons inside it cannot be confused with the separators. A site
    // without a symbol has the same key as one with an empty symbol.
    std::string key = fmt::format("{}:{}:{}:{}", site.kind, site.start_line, site.end_line, site.symbol.value_or(""));
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(site));
  }
  return kept;
}

ActivationExtraction finish(std::vector<ActivationSite> sites) {
  ActivationExtraction out;
  out.sites = dedupe_sites(std::move(sites));
  // The set makes the kinds distinct and ascending, whatever order the sites were found in.
  std::set<std::string> kinds;
  for (const ActivationSite& site : out.sites) kinds.insert(site.kind);
  out.kinds.assign(kinds.begin(), kinds.end());
  return out;
}

// The spans must belong to these functions in the same order, since both are read with one index.
// The order of the steps is visible in the result, as finish keeps the order of discovery.
ActivationExtraction activation_sites_from_parts(std::string_view text, const std::vector<std::string_view>& lines,
                                                 std::string_view ext,
                                                 const std::vector<functions::model::FunctionDef>& functions,
                                                 const std::vector<function_span::FunctionSpan>& spans,
                                                 const calls::model::CallExtraction& calls) {
  using calls::model::CallSiteKind;
  std::vector<ActivationSite> sites;
  for (const calls::model::CallSite& call : calls.calls) {
    const std::uint64_t start = call.span.start_line;
    const std::uint64_t end = call.span.end_line;
    // A function used as a value is recorded without looking at names, while a call counts only if
    // registration_kind recognises it.
    if (call.kind == CallSiteKind::ValueUse) {
      sites.push_back(ActivationSite{"callback-surface", module_to_none(call.caller), start, end});
    } else if (call.kind == CallSiteKind::Call) {
      // A start line of 0 or past the end gives an empty line instead of an out-of-range read; the
      // callee text alone then decides.
      const std::string_view line = start >= 1 && start <= lines.size() ? lines[start - 1] : std::string_view{};
      if (auto kind = registration_kind(call.callee, line)) {
        sites.push_back(ActivationSite{std::move(*kind), module_to_none(call.caller), start, end});
      }
    }
  }
  for (std::size_t i = 0; i < functions.size() && i < spans.size(); ++i) {
    // Decorator metadata that is only white space counts as none. A function can give both sites
    // here, as the two tests are independent.
    const auto decorators = functions[i].metadata.find("decorators");
    if (decorators != functions[i].metadata.end() && !u::trim_view(decorators->second).empty()) {
      sites.push_back(site_from_function("decorator-activation", spans[i]));
    }
    if (is_lifecycle_name(functions[i].name)) sites.push_back(site_from_function("lifecycle-hook", spans[i]));
  }
  // A component must be exported and also contain JSX, so an exported helper that renders nothing
  // is left out. Exports are compared by plain name, rendering functions by qualified name.
  if (ext == "tsx" || ext == "jsx") {
    const std::set<std::string> exported = component_export_names(text);
    std::set<std::string> rendering;
    for (const calls::model::OpaqueActivationSite& site : calls.opaque_sites) {
      if (site.kind.size() <= 3 || !site.kind.starts_with("jsx_")) continue;
      // JSX outside any function has no declaration to credit and is dropped. The set holds a
      // function once, however many elements it renders.
      if (auto q = function_span::containing_declaration(spans, site.span.start_line)) rendering.insert(std::move(*q));
    }
    for (std::size_t i = 0; i < functions.size() && i < spans.size(); ++i) {
      if (exported.contains(functions[i].name) && rendering.contains(spans[i].qualified_name)) {
        sites.push_back(site_from_function("component-export", spans[i]));
      }
    }
  }
  string_dispatch_sites(lines, spans, sites);
  ffi_entry_sites(lines, spans, sites);
  return finish(std::move(sites));
}

// For callers that have only the text: cuts the lines and derives the spans from the same
// functions, which keeps the two lists in step.
ActivationExtraction activation_sites_from_parts(std::string_view text, std::string_view ext,
                                                 const std::vector<functions::model::FunctionDef>& functions,
                                                 const calls::model::CallExtraction& calls) {
  return activation_sites_from_parts(text, lines::split_lines(text), ext, functions,
                                     function_span::spans_of(functions), calls);
}

}  // namespace tarnwick::activation
