/*
 * Builds one sentence from a file's badges, choosing its form by what is present. The first role
 * is required; a domain follows it directly, and otherwise a noun from the path stands in,
 * provided there is a mechanism to name. normalized_mechanisms must run first, since the phrase is
 * built from its cleaned list of at most two entries.
 */
#include "morvex/src/inference_synthesize.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::inference_synthesize {

namespace {

// "-" and "_" read as spaces.
std::string spaced(std::string_view word) {
  std::string out(word);
  std::replace(out.begin(), out.end(), '-', ' ');
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// The list must not be empty, as m[0] is read unchecked; the callers return or take another form
// before that.
std::string mechanism_phrase(const std::vector<std::string>& m) {
  return m.size() >= 2 ? fmt::format("{} and {}", m[0], m[1]) : m[0];
}

// The file stem of the local path, else its parent's name, when not generic.
std::optional<std::string> path_noun(std::string_view local_path) {
  std::string path(local_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string_view stem = tarnwick::semantic_language::stem_of(path);
  if (stem.empty() || !base::unicode::is_valid_utf8(stem)) return std::nullopt;
  // A telling stem ends the search, so the parent directory is consulted only for a generic one.
  if (!is_generic_path_token(stem)) return spaced(stem);
  std::string_view name = tarnwick::semantic_language::file_name_of(path);
  // For "src/billing/mod.rs" the stem "mod" is generic; cutting off the file name and the slash
  // leaves "src/billing", and the noun is "billing".
  std::string_view parent = std::string_view(path).substr(0, path.size() - name.size());
  while (parent.ends_with('/')) parent.remove_suffix(1);
  const std::string_view parent_name = tarnwick::semantic_language::file_name_of(parent);
  // The search stops at the direct parent: "billing/utils/mod.rs" gives none and does not climb to
  // "billing".
  if (parent_name.empty() || !base::unicode::is_valid_utf8(parent_name) || is_generic_path_token(parent_name)) {
    return std::nullopt;
  }
  return spaced(parent_name);
}

}  // namespace

bool is_generic_path_token(std::string_view word) {
  return base::text_match::equals_any(word, {"mod", "lib", "main", "util", "utils", "index", "default", "helpers"});
}

std::vector<std::string> normalized_mechanisms(const std::vector<std::string>& mechanisms) {
  std::vector<std::string> out;
  for (const std::string& raw : mechanisms) {
    const std::string_view m = base::unicode::trim_view(raw);
    // Comparing with out[0] is enough, as no more than two entries are kept. " regex", "regex",
    // "cache" becomes "regex", "cache".
    if (m.empty() || out.size() >= 2 || (out.size() == 1 && out[0] == m)) continue;
    out.emplace_back(m);
  }
  return out;
}

std::optional<std::string> synthesize_with_path_fallback(const tarnwick::taxonomy::SemanticBadges& badges,
                                                         std::string_view local_path) {
  if (badges.roles.empty()) return std::nullopt;
  const std::string_view role = base::unicode::trim_view(badges.roles.front());
  // Later roles are not tried when the first is blank.
  if (role.empty()) return std::nullopt;
  const std::vector<std::string> mechanisms = normalized_mechanisms(badges.mechanisms);
  // A domain that is present but blank still ends in this branch, so the path noun is not used for
  // it.
  if (badges.domain) {
    const std::string_view domain = base::unicode::trim_view(*badges.domain);
    if (!domain.empty()) {
      if (mechanisms.empty()) return fmt::format("{} {}.", role, domain);
      return fmt::format("{} {} via {}.", role, domain, mechanism_phrase(mechanisms));
    }
    if (mechanisms.empty()) return std::nullopt;
    return fmt::format("{} via {}.", role, mechanism_phrase(mechanisms));
  }
  // A role alone says too little: without a domain, at least one mechanism is needed, whatever the
  // path offers.
  if (mechanisms.empty()) return std::nullopt;
  if (const auto noun = path_noun(local_path)) {
    // A role that already ends in " for" takes the noun directly: "Adapter for" and "billing" give
    // "Adapter for billing", without a doubled "for".
    const std::string head =
        role.ends_with(" for") ? fmt::format("{} {}", role, *noun) : fmt::format("{} for {}", role, *noun);
    return fmt::format("{} via {}.", head, mechanism_phrase(mechanisms));
  }
  return fmt::format("{} via {}.", role, mechanism_phrase(mechanisms));
}

}  // namespace morvex::inference_synthesize
