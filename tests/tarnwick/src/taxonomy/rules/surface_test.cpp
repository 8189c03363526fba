/*
 * Tests which outward surfaces a file is given. Each of the four labels can come from imports, and
 * some also from the text, from annotations or from labels already found on functions. The sources
 * are merged into one list in sorted order.
 */
#include "tarnwick/src/taxonomy/rules/surface.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sf = tarnwick::taxonomy::rules::surface;
using tarnwick::harvester::SemanticFingerprint;
using tarnwick::taxonomy::FunctionSemanticBadges;
using Texts = std::vector<std::string>;

// A name matches itself or a longer path after a slash: flask/blueprints and flask/ pass,
// flask_login and flas don't. Case counts, and an empty import list gives false.
TEST(Surface, ImportsContainAny) {
  struct Case {
    Texts imports;
    bool want;
  } cases[] = {
      {{"flask"}, true}, {{"flask/blueprints"}, true}, {{"flask_login"}, false}, {{"flas"}, false},
      {{"Flask"}, false}, {{"x", "fastapi"}, true}, {{}, false}, {{"flask/"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sf::imports_contain_any(c.imports, {"flask", "fastapi"}), c.want) << ::testing::PrintToString(c.imports);
  }
}

TEST(Surface, DetectSurfaceBadges) {
  const auto fp = [](Texts imports, Texts annotations) {
    SemanticFingerprint f;
    f.imports = std::move(imports);
    f.annotations = std::move(annotations);
    return f;
  };
  // In the row for function surfaces this label reaches the file with no import or text to back
  // it.
  FunctionSemanticBadges from_function;
  from_function.surface = {"database"};
  struct Case {
    const char* what;
    SemanticFingerprint fp;
    const char* text;
    std::vector<FunctionSemanticBadges> functions;
    Texts want;
  } cases[] = {
      {"nothing", fp({}, {}), "", {}, {}},
      {"function surfaces", fp({}, {}), "", {from_function}, {"database"}},
      {"template by import", fp({"jinja2"}, {}), "", {}, {"template"}},
      {"template by text", fp({}, {}), "raise TemplateNotFound", {}, {"template"}},
      {"external api by import", fp({"reqwest"}, {}), "", {}, {"external-api"}},
      {"node http with a request", fp({"https"}, {}), "https.request(opts)", {}, {"external-api"}},
      {"node http without one", fp({"http"}, {}), "http.createServer()", {}, {}},
      {"database by import", fp({"database/sql"}, {}), "", {}, {"database"}},
      {"http handler by import", fp({"express"}, {}), "", {}, {"http-handler"}},
      {"http handler by annotation", fp({}, {"@GetMapping(\"/x\")"}), "", {}, {"http-handler"}},
      {"http handler by text", fp({}, {}), "router.addRoute(x)", {}, {"http-handler"}},
      {"all four", fp({"redis", "got", "tera", "axum/extract"}, {}), "", {from_function},
       {"database", "external-api", "http-handler", "template"}},
  };
  // An http or https import alone is not enough for external-api: the text must also make a
  // request, since the same Node modules build servers too.
  for (const auto& c : cases) EXPECT_EQ(sf::detect_surface_badges(c.fp, c.text, c.functions), c.want) << c.what;
}
