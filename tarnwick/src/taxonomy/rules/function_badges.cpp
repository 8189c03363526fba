#include "tarnwick/src/taxonomy/rules/function_badges.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/facts.hpp"

namespace tarnwick::taxonomy::rules::function_badges {

namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool is_boundary(std::string_view text, std::uint64_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::vector<std::string> sorted_union(std::set<std::string> set) { return {set.begin(), set.end()}; }

}  // namespace

std::string_view body_text(std::string_view text, std::uint64_t start_byte, std::uint64_t end_byte) {
  if (end_byte < start_byte || end_byte > text.size()) return {};
  if (!is_boundary(text, start_byte) || !is_boundary(text, end_byte)) return {};
  return text.substr(start_byte, end_byte - start_byte);
}

bool body_matches_persistence(std::string_view body) {
  const std::string lower = base::unicode::to_lower(body);
  return contains_any(lower, {"std::fs::", "fs::", ".open(", "open(", "writefile(", "readfile(", "os.open(",
                              "os.create(", "pathlib.", "file(", "fopen(", "ifstream", "ofstream"});
}

bool has_side_effects(const std::vector<std::string>& behaviors) {
  static constexpr std::array<std::string_view, 6> kEffects{"mutates",        "persists",        "spawns-worker",
                                                            "panic-on-error", "sync-primitives", "logs-and-continues"};
  return std::any_of(behaviors.begin(), behaviors.end(), [](const std::string& b) {
    return std::find(kEffects.begin(), kEffects.end(), b) != kEffects.end();
  });
}

std::vector<std::string> surface_from_body(std::string_view body) {
  const std::string lower = base::unicode::to_lower(body);
  std::vector<std::string> out;  // pushed in ascending order
  if (contains_any(lower, {"cursor.execute(", "cursor.fetchone(", "cursor.fetchall(", "session.commit(",
                           "session.add(", "session.flush(", "conn.execute(", "db.execute(", "txn.commit(",
                           "transaction.commit("})) {
    out.emplace_back("database");
  }
  if (contains_any(lower, {"http.request(", "https.request(", "http.get(", "https.get(", "requests.get(",
                           "requests.post(", "requests.request(", "httpx.get(", "httpx.post(", "httpx.request(",
                           "axios.get(", "axios.post(", "axios.request(", "fetch(", "client.get(", "client.post(",
                           "client.request("})) {
    out.emplace_back("external-api");
  }
  if (contains_any(lower, {"dispatch_request(", "http_method_funcs", "@app.route", "#[get(", "#[post(", "#[put(",
                           "#[delete(", "#[patch(", "#[route(", "http.responsewriter", "servehttp(",
                           "http.handlefunc(", "http.handle("})) {
    out.emplace_back("http-handler");
  }
  if (contains_any(lower, {"render_template(", "render_template_string(", ".render(", "template.render(",
                           "env.get_template(", "jinja2.template", "templatenotfound"})) {
    out.emplace_back("template");
  }
  return out;
}

std::vector<std::string> aggregate_behaviors(const std::vector<FunctionSemanticBadges>& functions,
                                             const std::vector<std::string>& static_badges) {
  std::set<std::string> all(static_badges.begin(), static_badges.end());
  for (const FunctionSemanticBadges& f : functions) all.insert(f.behaviors.begin(), f.behaviors.end());
  return sorted_union(std::move(all));
}

std::vector<std::string> aggregate_coupling(const std::vector<FunctionSemanticBadges>& functions,
                                            const std::vector<std::string>& static_badges) {
  if (std::find(static_badges.begin(), static_badges.end(), "owns-state") != static_badges.end()) {
    return {"side-effecting"};
  }
  std::set<std::string> kinds;
  for (const FunctionSemanticBadges& f : functions) {
    for (const std::string& c : f.coupling) {
      if (c == "side-effecting" || c == "pure-computation") kinds.insert(c);
    }
  }
  return sorted_union(std::move(kinds));
}

std::vector<std::string> aggregate_surface(const std::vector<FunctionSemanticBadges>& functions) {
  std::set<std::string> all;
  for (const FunctionSemanticBadges& f : functions) all.insert(f.surface.begin(), f.surface.end());
  return sorted_union(std::move(all));
}

std::string behavior_from_error_site(const error_handling::model::ErrorHandlingSite& site) {
  using error_handling::model::ErrorHandlingCategory;
  switch (site.category) {
    case ErrorHandlingCategory::Panic: return "panic-on-error";
    case ErrorHandlingCategory::Swallowed: return "swallows-errors";
    case ErrorHandlingCategory::Propagated: return "propagates-errors";
    case ErrorHandlingCategory::Rethrown: return "explicit-recover";
    case ErrorHandlingCategory::Continued: return "logs-and-continues";
    case ErrorHandlingCategory::Optional: return "returns-nil-on-error";
  }
  return "panic-on-error";
}

std::string behavior_from_concurrency_site(const concurrency::model::ConcurrencySite& site) {
  using concurrency::model::ConcurrencyKind;
  switch (site.kind) {
    case ConcurrencyKind::AsyncFunction:
    case ConcurrencyKind::Await: return "async";
    case ConcurrencyKind::Lock:
    case ConcurrencyKind::Channel: return "sync-primitives";
    case ConcurrencyKind::TaskSpawn:
    case ConcurrencyKind::ThreadSpawn: return "spawns-worker";
  }
  return "async";
}

std::vector<FunctionSemanticBadges> classify_function_records(
    std::string_view text, const std::vector<functions::model::FunctionDef>& functions,
    const std::vector<error_handling::model::ErrorHandlingSite>& error_sites,
    const std::vector<concurrency::model::ConcurrencySite>& concurrency_sites) {
  std::vector<FunctionSemanticBadges> out;
  out.reserve(functions.size());
  for (const functions::model::FunctionDef& f : functions) {
    const std::string_view body = body_text(text, f.start_byte, f.end_byte);
    std::set<std::string> behaviors;
    // By byte range alone: a nested function's sites count for every function around it.
    for (const auto& site : error_sites) {
      if (site.start_byte >= f.start_byte && site.end_byte <= f.end_byte) behaviors.insert(behavior_from_error_site(site));
    }
    for (const auto& site : concurrency_sites) {
      if (site.span.start_byte >= f.start_byte && site.span.end_byte <= f.end_byte) {
        behaviors.insert(behavior_from_concurrency_site(site));
      }
    }
    if (body_matches_persistence(body)) behaviors.insert("persists");
    const auto receiver = f.metadata.find("receiver_kind");
    if (receiver != f.metadata.end() && receiver->second == "pointer") behaviors.insert("mutates");
    FunctionSemanticBadges badges;
    badges.name = f.name;
    badges.start_byte = f.start_byte;
    badges.end_byte = f.end_byte;
    badges.start_line = f.start_line;
    badges.end_line = f.end_line;
    badges.name_line = f.name_line;
    badges.name_column = f.name_column;
    badges.behaviors.assign(behaviors.begin(), behaviors.end());
    badges.coupling = {has_side_effects(badges.behaviors) ? "side-effecting" : "pure-computation"};
    badges.surface = surface_from_body(body);
    out.push_back(std::move(badges));
  }
  return out;
}

std::vector<FunctionSemanticBadges> classify_functions(std::string_view path, std::string_view text) {
  const std::shared_ptr<const facts::Facts> f = facts::Facts::extract_shared(path, text);
  return classify_function_records(text, f->functions, f->error_handling, f->concurrency.sites);
}

}  // namespace tarnwick::taxonomy::rules::function_badges
