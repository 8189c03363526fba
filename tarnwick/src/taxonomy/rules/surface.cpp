/*
 * Gathers the surface badges of a file from two levels. The badges aggregated from its functions
 * come first, then imports, annotations and raw text add badges for the file as a whole. All of
 * them go into one ordered set, so a badge found by both routes appears once and the order of the
 * checks does not affect the result.
 */
#include "tarnwick/src/taxonomy/rules/surface.hpp"

#include <algorithm>
#include <set>

#include "base/src/unicode.hpp"
#include "tarnwick/src/taxonomy/rules/function_badges.hpp"

namespace tarnwick::taxonomy::rules::surface {

namespace {

// Plain, case-sensitive substring search: a part also matches inside a longer word.
bool text_contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool is_http_handler(const harvester::SemanticFingerprint& fp, std::string_view text) {
  if (imports_contain_any(fp.imports, {"flask", "fastapi", "django.views", "django.http", "express", "hono",
                                       "actix-web", "actix_web", "axum", "rocket", "gin", "echo", "koa", "restify"})) {
    return true;
  }
  // Annotations are lower-cased first, so the parts listed here must be lower case: "GetMapping"
  // is found through "getmapping". The text search further down keeps case.
  for (const std::string& annotation : fp.annotations) {
    if (text_contains_any(base::unicode::to_lower(annotation), {"route", "getmapping", "postmapping", "requestmapping"})) {
      return true;
    }
  }
  return text_contains_any(text, {"dispatch_request", "http_method_funcs", "#[get(", "#[post(", "#[put(",
                                  "#[delete(", "#[patch(", "#[route(", "@app.route", "addRoute("});
}

}  // namespace

bool imports_contain_any(const std::vector<std::string>& imports, std::initializer_list<std::string_view> names) {
  return std::any_of(imports.begin(), imports.end(), [&](const std::string& path) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
      // The "/" test keeps whole path segments: "express/lib" matches "express", while
      // "express-session" does not. The strict size comparison keeps the index inside the path.
      return path == name || (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '/');
    });
  });
}

std::vector<std::string> detect_surface_badges(const harvester::SemanticFingerprint& fingerprint,
                                               std::string_view text,
                                               const std::vector<FunctionSemanticBadges>& functions) {
  const std::vector<std::string> from_functions = function_badges::aggregate_surface(functions);
  std::set<std::string> badges(from_functions.begin(), from_functions.end());
  const std::vector<std::string>& imports = fingerprint.imports;
  if (imports_contain_any(imports, {"jinja2", "mako", "handlebars", "mustache", "ejs", "liquid", "askama", "tera",
                                    "minijinja"}) ||
      text_contains_any(text, {"TemplateNotFound", "render_template"})) {
    badges.insert("template");
  }
  // The client libraries are enough by themselves. "http" and "https" can serve requests as well
  // as send them, so these imports also need a client call in the text.
  if (imports_contain_any(imports, {"requests", "httpx", "aiohttp", "follow-redirects", "node-fetch", "got",
                                    "superagent", "reqwest", "ureq", "isomorphic-fetch"}) ||
      (imports_contain_any(imports, {"http", "https"}) &&
       text_contains_any(text, {"http.request(", "https.request(", "http.get("}))) {
    badges.insert("external-api");
  }
  // Decided by imports alone; text that merely mentions a database adds nothing here.
  if (imports_contain_any(imports, {"sqlalchemy", "database/sql", "diesel", "sea_orm", "sea-orm", "mongodb",
                                    "mongoose", "prisma", "sqlite3", "psycopg", "psycopg2", "mysql", "redis"})) {
    badges.insert("database");
  }
  if (is_http_handler(fingerprint, text)) badges.insert("http-handler");
  // The set iterates in ascending order, which gives the sorted result callers are promised.
  return {badges.begin(), badges.end()};
}

}  // namespace tarnwick::taxonomy::rules::surface
