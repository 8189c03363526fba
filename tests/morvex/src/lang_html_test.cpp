// The HTML adapter: script sources, linked files and inline module imports of a page.

#include "morvex/src/lang_html.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace html = morvex::lang_html;
using Paths = std::vector<std::string>;

namespace {

// Several names exist both at the root and below docs, so a reference resolved from the wrong
// directory gives a wrong path and not just an empty list. docs/img.png is known so that an <img>
// yielding nothing is due to the tag and not to a missing file.
const Paths kKnown = {"docs/js/app.js", "assets/site.css", "favicon.ico", "docs/js/b.js", "docs/Main.JS",
                      "docs/mod/x.js",  "docs/mod/y.js",   "js/root.js",  "x.js",         "docs/img.png",
                      "app.js",         "docs/app.js"};

// Checks the kind here, so that each case below also proves its edges to be plain imports.
Paths targets(std::string_view text, std::string_view file) {
  const morvex::deps::adapter::KnownFiles known(kKnown);
  Paths out;
  for (const auto& [target, kind] : html::extract_imports(text, file, known)) {
    EXPECT_EQ(kind, morvex::types::DepKind::Import);
    out.push_back(target);
  }
  return out;
}

}  // namespace

// Tags are matched line by line as text, not parsed as HTML. A tag broken over two lines, an
// unquoted value or spaces around "=" therefore give nothing, while "data-src" is read like "src".
TEST(HtmlImports, Tags) {
  struct Case {
    const char* text;
    const char* file;
    // Tag and attribute names match in any case, but the path keeps its own, as in "docs/Main.JS".
    // Addresses with a scheme or a leading "//" are not local, and "app.js?v=2" gives nothing
    // although docs and the root both have an app.js.
    Paths targets;
  } cases[] = {
      {"<script src=\"js/app.js\"></script>", "docs/index.html", {"docs/js/app.js"}},
      {"<link rel=\"stylesheet\" href=\"../assets/site.css\">", "docs/index.html", {"assets/site.css"}},
      {"<link rel=\"icon\" href=\"/favicon.ico\">", "docs/index.html", {"favicon.ico"}},
      {"<script src=\"js/b.js\"></script><script src='js/app.js'></script>", "docs/i.html",
       {"docs/js/b.js", "docs/js/app.js"}},
      {"<script\n  src=\"js/app.js\"></script>", "docs/i.html", {}},
      {"<SCRIPT SRC=\"Main.JS\"></SCRIPT><LINK HREF=\"js/b.js\">", "docs/i.html", {"docs/Main.JS", "docs/js/b.js"}},
      {"<script src=js/app.js></script><script src = \"js/app.js\"></script>", "docs/i.html", {}},
      {"<script data-src=\"js/app.js\"></script>", "docs/i.html", {"docs/js/app.js"}},
      {"<script src=\"http://x.org/app.js\"></script><script src=\"https://x.org/x.js\"></script>", "i.html", {}},
      {"<script src=\"//cdn/x.js\"></script><link href=\"data:text/css,x\"><script src=\"app.js?v=2\">", "i.html", {}},
      {"<a href=\"app.js\">x</a><img src=\"img.png\"><link href=\"#top\">", "docs/i.html", {}},
      // Script sources come before linked files on one line.
      {"<link href=\"js/b.js\"><script src=\"js/app.js\"></script>", "docs/i.html", {"docs/js/app.js", "docs/js/b.js"}},
      {"<script src=\"app.js\">", "docs/i.html", {"docs/app.js"}},
      {"<script src=\"js/app.js", "docs/i.html", {}},
      {"<script src=\"js\\app.js\"></script>", "docs/i.html", {"docs/js/app.js"}},
      {"<script src=\"./js/./b.js\"></script>", "docs/i.html", {"docs/js/b.js"}},
      {"<script src=\"../../../x.js\"></script>", "docs/i.html", {"x.js"}},
      {"<script src=\"a>b.js\"></script>", "docs/i.html", {}},
      {"\xef\xbb\xbf<script src=\"js/app.js\"></script>", "docs/i.html", {"docs/js/app.js"}},
      {"  \t<script src=\"js/app.js\"></script>\r", "docs/i.html", {"docs/js/app.js"}},
      // A page at the root normalises its references like any other page.
      {"<script src=\"/js/root.js\"></script><script src=\"./js/../x.js\"></script>", "index.html",
       {"js/root.js", "x.js"}},
      {"<script src=\"js/root.js\"></script>", "index.htm", {"js/root.js"}},
  };
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, c.file), c.targets) << c.text;
}

// Imports are read only on lines of their own between a module's opening line and its "</script>".
// One on the same line as the opening tag is not seen.
TEST(HtmlImports, InlineModules) {
  struct Case {
    const char* text;
    // In the first case x.js is named twice and listed once. A module with a "src" gives only that
    // file, since its body is not read. Inside an open module, tags are not read either: the line
    // with js/app.js only closes it, and js/b.js on the next line is found.
    Paths targets;
  } cases[] = {
      {"<script type=\"module\">\nimport { a } from \"./mod/x.js\";\nimport b from './mod/y.js';;\n"
       "import './mod/x.js';\nconst c = import('./mod/y.js');\n</script>",
       {"docs/mod/x.js", "docs/mod/y.js"}},
      {"<script type=\"module\">import { a } from \"./mod/x.js\";\n</script>", {}},
      {"<script type='module'>\n  import a from \"mod/x.js\"  ;  \n</script>\nimport a from \"mod/y.js\"\n",
       {"docs/mod/x.js"}},
      {"<script type=\"module\" src=\"js/b.js\">\nimport a from \"./mod/x.js\"\n</script>", {"docs/js/b.js"}},
      {"<script type=\"module\">import a from \"./mod/x.js\"</script>\nimport a from \"./mod/y.js\"\n", {}},
      {"<script type=\"module\">\n<link href=\"js/app.js\">\n<script src=\"js/app.js\"></script>\n"
       "<script src=\"js/b.js\"></script>",
       {"docs/js/b.js"}},
      {"<script type=\"module\">\nimport a from \"\nimport a from '\"\nImport a from \"./mod/x.js\"\n"
       "import a from \"./mod/x.js'\n</script>",
       {}},
      {"<script type=text/javascript>\nimport a from \"./mod/x.js\"\n", {}},
  };
  // The page lies in docs, so "./mod/x.js" and the bare "mod/x.js" both become docs/mod/x.js.
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, "docs/page.html"), c.targets) << c.text;
}

TEST(HtmlImports, ResolveReference) {
  const morvex::deps::adapter::KnownFiles known(kKnown);
  EXPECT_EQ(html::resolve_html_ref("js/app.js", "docs", known), "docs/js/app.js");
  // A leading slash starts from the root of the repository and not from the page's directory.
  EXPECT_EQ(html::resolve_html_ref("/app.js", "docs", known), "app.js");
  // Dropping the "./" leaves "/app.js", which then counts as a path from the root. This is why the
  // result is not docs/app.js, as it is for "././app.js" below.
  EXPECT_EQ(html::resolve_html_ref(".//app.js", "docs", known), "app.js");
  EXPECT_EQ(html::resolve_html_ref("././app.js", "docs", known), "docs/app.js");
  EXPECT_EQ(html::resolve_html_ref("data:app.js", "", known), std::nullopt);
  EXPECT_EQ(html::resolve_html_ref("", "", known), std::nullopt);
  // With nothing above the root to go to, the path ends up empty, and an empty path names no file.
  EXPECT_EQ(html::resolve_html_ref("..", "", known), std::nullopt);
  EXPECT_EQ(html::resolve_html_ref("missing.js", "docs", known), std::nullopt);
}

// Follows one page through the whole analysis, with a linked style sheet, a script source and an
// inline module.
TEST(HtmlImports, FixtureThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("site/index.html",
             "<html><head>\n<link rel=\"stylesheet\" href=\"style.css\">\n<script src=\"app.js\"></script>\n"
             "<script type=\"module\">\nimport { run } from \"./lib/run.js\";\n</script>\n</head></html>\n");
  repo.write("site/app.js", "");
  repo.write("site/lib/run.js", "");
  repo.write("site/style.css", "");
  // site/style.css is on disk but left out of the map on purpose: only files of the map can be
  // targets.
  const auto map = morvex_test::make_map({{1, "site/app.js"}, {1, "site/lib/run.js"}, {2, "site/index.html"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // The link to style.css gives no edge. The script source and the module import each give one,
  // both from the page.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{edge("site/index.html", "site/app.js"),
                                                              edge("site/index.html", "site/lib/run.js")}));
}
