#pragma once
// Places where code is started by something other than a plain call: registrations,
// callbacks, decorated functions, lifecycle hooks, exported components, string-keyed
// dispatch and entry points for foreign callers.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/calls/model.hpp"
#include "tarnwick/src/function_span.hpp"
#include "tarnwick/src/functions/model.hpp"

namespace tarnwick::activation {

struct ActivationSite {
  std::string kind;
  std::optional<std::string> symbol;  // qualified name of the function the site belongs to
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;

  friend bool operator==(const ActivationSite&, const ActivationSite&) = default;
};

struct ActivationExtraction {
  std::vector<ActivationSite> sites;  // discovery order, duplicates removed
  std::vector<std::string> kinds;     // distinct kinds, ascending

  friend bool operator==(const ActivationExtraction&, const ActivationExtraction&) = default;
};

// None for the module-level caller "<module>".
std::optional<std::string> module_to_none(std::string_view caller);

// A site of the given kind over a function's lines.
ActivationSite site_from_function(std::string_view kind, const function_span::FunctionSpan& function);

// The registration kind of a call, from its callee text and the text of its first line.
std::optional<std::string> registration_kind(std::string_view callee, std::string_view line);

// True for the names of framework lifecycle methods, compared after ASCII lower-casing.
bool is_lifecycle_name(std::string_view name);

// The names a JSX file exports as functions or constants.
std::set<std::string> component_export_names(std::string_view text);

// "match" and "switch" statements whose next lines hold string-literal arms.
void string_dispatch_sites(const std::vector<std::string_view>& lines,
                           const std::vector<function_span::FunctionSpan>& functions,
                           std::vector<ActivationSite>& sites);

// Lines declaring a C-linkage function, and cgo export comments.
void ffi_entry_sites(const std::vector<std::string_view>& lines,
                     const std::vector<function_span::FunctionSpan>& functions, std::vector<ActivationSite>& sites);

// Keeps the first site of each kind, lines and symbol.
std::vector<ActivationSite> dedupe_sites(std::vector<ActivationSite> sites);

// The extraction of sites in discovery order: duplicates removed, kinds listed.
ActivationExtraction finish(std::vector<ActivationSite> sites);

// Every site of a file: call sites, decorated and lifecycle functions, JSX components
// (extensions "tsx" and "jsx"), string dispatch and foreign entry points.
ActivationExtraction activation_sites_from_parts(std::string_view text, std::string_view ext,
                                                 const std::vector<functions::model::FunctionDef>& functions,
                                                 const calls::model::CallExtraction& calls);

// The same with the file already cut by lines::split_lines and the spans of `functions`.
ActivationExtraction activation_sites_from_parts(std::string_view text, const std::vector<std::string_view>& lines,
                                                 std::string_view ext,
                                                 const std::vector<functions::model::FunctionDef>& functions,
                                                 const std::vector<function_span::FunctionSpan>& spans,
                                                 const calls::model::CallExtraction& calls);

}  // namespace tarnwick::activation
