// The Python adapter: relative and absolute imports against the known files, and the
// module docstring.

#include "morvex/src/lang_python.hpp"

#include <gtest/gtest.h>

#include "morvex/src/deps.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace py = morvex::lang_python;
using Paths = std::vector<std::string>;

namespace {

// Calls the adapter without import roots, so these cases run with its default; ImportRoots below
// passes its own. A file imported twice is listed twice: the case with .a, b and a again expects
// a.py, b.py, a.py.
Paths targets(std::string_view text, std::string_view file, const Paths& known_paths) {
  const morvex::deps::adapter::KnownFiles known(known_paths);
  Paths out;
  for (const auto& [target, kind] : py::extract_imports(text, file, known)) out.push_back(target);
  return out;
}

}  // namespace

TEST(PythonImports, Resolution) {
  const Paths known = {"numpy.py",         "a.py",     "b.py",         "pkg/__init__.py", "pkg/sub.py",
                       "pkg/a.py",         "pkg/b.py", "pkg/deep/__init__.py", "pkg/deep/util.py",
                       "x.py",             "cfg.py",   "only/__init__.py",     "src/lib.py",
                       "both.py",          "both/__init__.py", "tests/helper.py"};
  struct Case {
    const char* text;
    // The importing file decides the result as much as the text does: "import lib" finds
    // src/lib.py from src/m.py but nothing from m.py.
    const char* file;
    // Targets in statement order. One statement can give several: each imported name that is a
    // module gives its own file, and names that are not give the package's __init__.py, as with
    // "defined" in pkg.
    Paths targets;
  } cases[] = {
      {"import os.path\nfrom json import x\n", "m.py", {}},
      {"import numpy\n", "m.py", {"numpy.py"}},
      {"import lib\n", "src/m.py", {"src/lib.py"}},  // the file's own folder, no package
      {"import lib\n", "m.py", {}},
      {"import a.b\n", "m.py", {"a.py"}},  // the nearest known parent
      {"import a, b as c\n", "m.py", {"a.py", "b.py"}},
      {"import pkg.sub\n", "m.py", {"pkg/sub.py"}},
      {"from pkg.sub.deeper import x\n", "m.py", {"pkg/sub.py"}},
      {"from pkg.nope import x\n", "m.py", {"pkg/__init__.py"}},
      // Of a package's names, its modules are those modules; the others its own.
      {"from pkg import sub, a as c, defined\n", "m.py", {"pkg/sub.py", "pkg/a.py", "pkg/__init__.py"}},
      {"from pkg import (\n    sub,  # one\n    deep,\n)\n", "m.py", {"pkg/sub.py", "pkg/deep/__init__.py"}},
      {"from only import x\n", "m.py", {"only/__init__.py"}},
      {"import both\n", "m.py", {"both/__init__.py"}},  // a package before a module of its name
      // Indented imports run too; strings and comments are none.
      {"def f():\n    import numpy\ntry:\n    from a import b\nexcept ImportError: pass\n", "m.py", {"numpy.py", "a.py"}},
      {"'''Example:\n\n    from x import y\n'''\n# import cfg\ns = 'from .a import b'  # from .. import a\n", "pkg/m.py", {}},
      {"from .util import f\n", "pkg/deep/mod.py", {"pkg/deep/util.py"}},
      {"from .. import a, b, c\n", "pkg/deep/mod.py", {"pkg/a.py", "pkg/b.py", "pkg/__init__.py"}},
      {"from ...x import y\n", "pkg/deep/mod.py", {"x.py"}},
      {"from ....x import y\n", "pkg/deep/mod.py", {"x.py"}},
      {"from . import cfg\n", "main.py", {"cfg.py"}},
      {"from . import (a,\n    b)\n", "main.py", {"a.py", "b.py"}},
      {"from . import a, \\\n    b\n", "main.py", {"a.py", "b.py"}},
      {"from .only import x\n", "main.py", {"only/__init__.py"}},
      {"from .pkg.deep import util\n", "main.py", {"pkg/deep/util.py"}},
      {"from .pkg.deep.util import f\n", "main.py", {"pkg/deep/util.py"}},
      {"from . import deep\n", "pkg/m.py", {"pkg/deep/__init__.py"}},
      {"from .a import x\nimport b\nfrom . import a\n", "main.py", {"a.py", "b.py", "a.py"}},
      // A test's or a script's folder is where its own imports start.
      {"import helper\nfrom pkg import a\n", "tests/test_x.py", {"tests/helper.py", "pkg/a.py"}},
      {"import helper\n", "pkg/deep/mod.py", {}},
      // Imports for the type checker never run: not dependencies.
      {"import typing as t\nif t.TYPE_CHECKING:  # pragma: no cover\n    from .a import x\n\n    import b\n"
       "from .cfg import y\n",
       "main.py", {"cfg.py"}},
      {"from typing import TYPE_CHECKING\nif TYPE_CHECKING: from .a import x\nfrom . import b\n", "main.py", {"b.py"}},
      {"if typing.TYPE_CHECKING:\n    from .a import x\nelse:\n    from .b import x\n", "main.py", {"b.py"}},
      {"def f():\n    if TYPE_CHECKING:\n        from .a import x\n    from .b import y\n", "main.py", {"b.py"}},
      {"s = \"\"\"\nif TYPE_CHECKING:\n\"\"\"\nfrom .a import x\n", "main.py", {"a.py"}},  // a string, not a guard
      {"if TYPE_CHECKING_X:\n    from .a import x\nif not TYPE_CHECKING:\n    from .b import y\n", "main.py",
       {"a.py", "b.py"}},
      // A module's __main__ block is a demonstration that importing it never runs.
      {"from .a import x\n\nif __name__ == \"__main__\":\n    from .b import y\n    import cfg\nfrom .c import z\n",
       "main.py", {"a.py"}},
      {"if __name__ == '__main__':\n    import b\n", "main.py", {}},
      {"if (__name__ == \"__main__\"):\n    import b\n\nimport cfg\n", "main.py", {"cfg.py"}},
      {"def f():\n    if __name__ == \"__main__\":\n        pass\nimport b\n", "main.py", {"b.py"}},
      // Words that only begin like the keywords.
      {"importlib.reload(x)\nfrom_a = 1\nraise X from a\n", "main.py", {}},
  };
  // From pkg/deep/mod.py one dot is pkg/deep, two are pkg and three are the root, so "...x" gives
  // x.py. A fourth dot stays at the root instead of failing. When a dotted name goes deeper than
  // the known files, the nearest known parent is taken: pkg.sub.deeper gives pkg/sub.py.
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, c.file, known), c.targets) << c.text;
  // Each step drops the last segment: a/b/c becomes a/b, then a.
  EXPECT_EQ(py::go_up("a/b/c", 2), "a");
  // Climbing past the top stops at the empty path, which is the root; the four-dot import above
  // expects the same.
  EXPECT_EQ(py::go_up("a/b", 5), "");
  EXPECT_EQ(py::go_up("", 1), "");
  // Zero steps must return the path unchanged.
  EXPECT_EQ(py::go_up("a/b", 0), "a/b");
}

// Absolute imports of packages kept below `src` or where a manifest puts them: the roots
// holding the importing file first, the nearest first.
TEST(PythonImports, ImportRoots) {
  // The module app.core exists three times, below the root, src and libs/tool/src, so the target
  // found tells which root was tried first.
  const morvex::deps::adapter::KnownFiles known(Paths{
      "src/app/__init__.py", "src/app/core.py", "app/core.py", "libs/tool/src/tool/__init__.py",
      "libs/tool/src/tool/run.py", "libs/tool/src/app/__init__.py", "libs/tool/src/app/core.py", "vendorish/foo_impl/util.py", "scripts/go.py"});
  // Each root pairs a folder with a package name. An empty name means that packages lie directly
  // in the folder; a name means that the folder is that package, so foo.util is looked up as
  // vendorish/foo_impl/util.py even though the folder has another name.
  const std::vector<py::ImportRoot> roots = {{"", ""}, {"libs/tool/src", ""}, {"src", ""}, {"vendorish/foo_impl", "foo"}};
  struct Case {
    const char* text;
    const char* file;
    Paths targets;
  } cases[] = {
      {"from app.core import x\n", "scripts/go.py", {"app/core.py"}},  // the root before the others
      {"import app.core\n", "src/app/__init__.py", {"src/app/core.py"}},  // its own base: src
      {"from app import core\n", "libs/tool/src/tool/run.py", {"libs/tool/src/app/core.py"}},
      {"from tool import run\n", "src/app/core.py", {"libs/tool/src/tool/run.py"}},
      {"from foo.util import f\nimport foo\n", "scripts/go.py", {"vendorish/foo_impl/util.py"}},
  };
  for (const Case& c : cases) {
    Paths got;
    // A plain "import foo" adds nothing in the last case, because the folder mapped to foo has no
    // __init__.py among the known files.
    for (const auto& [target, kind] : py::extract_imports(c.text, c.file, known, roots)) got.push_back(target);
    // The message names the importer too, since the same import can resolve differently from
    // another file.
    EXPECT_EQ(got, c.targets) << c.text << " in " << c.file;
  }
}

// Turns the text of a manifest into the same folder and name pairs that ImportRoots hands to
// extract_imports. Nothing is written to disk here; the function works on the name and the text
// alone.
TEST(PythonImports, ManifestPackageDirs) {
  using Roots = std::vector<py::ImportRoot>;
  struct Case {
    // The file name selects how the text is read: TOML for pyproject.toml, sections and keys for
    // setup.cfg, and Python source for setup.py.
    const char* name;
    const char* text;
    // An empty list stands both for a manifest that names no package folder and for one that
    // cannot be parsed; broken TOML is not reported as an error.
    Roots roots;
  } cases[] = {
      {"pyproject.toml", "[tool.setuptools]\npackage-dir = {\"\" = \"src\", \"foo\" = \"./lib/foo/\"}\n",
       {{"src", ""}, {"lib/foo", "foo"}}},
      {"pyproject.toml", "[tool.setuptools.packages.find]\nwhere = [\"src\", \"lib\"]\n", {{"src", ""}, {"lib", ""}}},
      {"pyproject.toml", "[tool.poetry]\npackages = [{ include = \"foo\", from = \"src\" }, { include = \"bar\" }]\n",
       {{"src", ""}}},
      {"pyproject.toml", "[tool.hatch.build.targets.wheel]\npackages = [\"src/foo\", \"bar\"]\n", {{"src", ""}}},
      {"pyproject.toml", "[tool.pdm.build]\npackage-dir = \"src\"\n", {{"src", ""}}},
      {"pyproject.toml", "[tool.maturin]\npython-source = \"python\"\n", {{"python", ""}}},
      {"pyproject.toml", "[project]\nname = \"x\"\n", {}},
      {"pyproject.toml", "[tool.setuptools\n", {}},  // not TOML
      {"setup.cfg", "[metadata]\nname = x\n[options]\npackage_dir = =src\npackages = find:\n", {{"src", ""}}},
      {"setup.cfg", "[options]\npackage_dir =\n    =lib\ninstall_requires = a\n[options.packages.find]\nwhere = lib\n",
       {{"lib", ""}, {"lib", ""}}},
      {"setup.py", "setup(\n    package_dir={\"\": \"src\", 'foo': 'lib/foo'},\n    packages=find_packages('src'),\n)\n",
       {{"src", ""}, {"lib/foo", "foo"}}},
  };
  // Folders are normalised, so "./lib/foo/" becomes lib/foo. A Hatch entry names the package
  // itself, so "src/foo" gives its parent src, while "bar" lies at the root and adds nothing. The
  // second setup.cfg sets lib under two keys and expects it twice, so code that uses the result
  // must cope with repeated roots.
  for (const Case& c : cases) EXPECT_EQ(py::manifest_package_dirs(c.name, c.text), c.roots) << c.text;
}

// Imports that do not run are overwritten with spaces, not cut out, so each line keeps its number
// and its length for whatever reads the text afterwards.
TEST(PythonImports, RuntimeText) {
  // Has a multi-line string with an import in it, a comment with three quotes that must not open a
  // string, and an import under a type-checking guard. If the comment did open a string, the lines
  // after it would be taken for string content.
  const std::string text =
      "\"\"\"Doc.\n\n    from flask import g\n\"\"\"\nimport os  # '''\nif t.TYPE_CHECKING:\n    import a\nx = 1\n";
  // With true, the later lines of the string are blanked as well: the flask import becomes 23
  // spaces and the closing quotes three. The opening line with "Doc." stays, and so does the guard
  // line, of which only the body is blanked.
  EXPECT_EQ(py::runtime_text(text, true),
            "\"\"\"Doc.\n\n" + std::string(23, ' ') + "\n   \nimport os  # '''\nif t.TYPE_CHECKING:\n            \nx = 1\n");
  // With false the string is kept whole and only the 12 characters of the guarded import are
  // blanked.
  EXPECT_EQ(py::runtime_text(text, false),
            "\"\"\"Doc.\n\n    from flask import g\n\"\"\"\nimport os  # '''\nif t.TYPE_CHECKING:\n            \nx = 1\n");
}

// The docstring must be the first statement, with only comments, a shebang line or blank lines
// before it. It needs triple quotes, with or without a prefix such as r, u or rb.
TEST(PythonImports, ModuleDocstring) {
  struct Case {
    const char* text;
    // No value means there is no docstring; an empty string means there is one with nothing in it,
    // as the case of six quotes shows. The JavaScript adapter differs here and gives no value for
    // an empty block.
    std::optional<std::string> doc;
  } cases[] = {
      {"x = 1\n\"\"\"Not a docstring.\"\"\"\n", std::nullopt},
      {"#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n\n\"\"\"Loads the map. More text.\"\"\"\n", "Loads the map."},
      {"r\"\"\"Raw docstring\"\"\"\n", "Raw docstring."},
      {"rb'''Bytes docstring.\tTabbed.'''\n", "Bytes docstring."},
      {"'Single quote string.'\n", std::nullopt},
      {"\"\"\"\n\n   First line here\n   more\n\"\"\"\n", "First line here."},
      {"\"\"\"Never closed\n", std::nullopt},
      {"\"\"\"\"\"\"\n", ""},
      {"'''Ends on a later line\r\nsecond'''\r\n", "Ends on a later line."},
      {"u\"\"\"Mixed\"\"\" trailing\n", "Mixed."},
      {"", std::nullopt},
      {"ub", std::nullopt},
  };
  // Leading blank lines are skipped and one line is used, so "First line here" followed by "more"
  // gives "First line here." The JavaScript adapter joins lines instead. A sentence ends at a full
  // stop before a tab too, and a string that is never closed gives no value. The text "ub" ends
  // after letters that could be a prefix, so the reader must stop there.
  for (const Case& c : cases) EXPECT_EQ(py::extract_doc(c.text), c.doc) << c.text;
}

TEST(PythonImports, FixtureThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("app/__init__.py", "");
  // Because models is a module of app, "from app import models" must lead to app/models.py and not
  // to app/__init__.py. The import of os matches no file and gives no edge.
  repo.write("app/main.py", "\"\"\"Entry.\"\"\"\nimport os\nfrom app import models\nfrom .views import show\n");
  repo.write("app/models.py", "");
  repo.write("app/views.py", "from . import models\n");
  // The import stands inside a function and names the package from the repository root, as the
  // worker folder has no app of its own.
  repo.write("worker/job.py", "def run():\n    import app.models\n");
  const auto map = morvex_test::make_map(
      {{1, "app/__init__.py"}, {1, "app/models.py"}, {2, "app/views.py"}, {3, "app/main.py"}, {3, "worker/job.py"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // The whole graph is compared, not only its import edges, so an unexpected call edge fails too.
  // Edges follow the order of the files in the map, then the order of statements: views.py comes
  // before main.py.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{edge("app/views.py", "app/models.py"),
                                                              edge("app/main.py", "app/models.py"),
                                                              edge("app/main.py", "app/views.py"),
                                                              edge("worker/job.py", "app/models.py")}));
}

// A cut of pytest (MIT licence): its packages live below `src/`, the tests beside it
// import them by their names.
TEST(PythonImports, SourceLayoutOfPytest) {
  morvex_test::TempRepo repo;
  // This manifest names no package folder, so src has to be recognised as a root without its help.
  // Otherwise the file in testing could not reach src/_pytest.
  repo.write("pyproject.toml", "[build-system]\nbuild-backend = \"setuptools.build_meta\"\n\n[project]\nname = \"pytest\"\n");
  // Imports in a try block count, but _version.py is neither written nor in the map, so this file
  // has no outgoing edge.
  repo.write("src/_pytest/__init__.py",
             "from __future__ import annotations\n\n\n__all__ = [\"__version__\", \"version_tuple\"]\n\ntry:\n"
             "    from ._version import version as __version__\n    from ._version import version_tuple\n"
             "except ImportError:  # pragma: no cover\n    __version__ = \"unknown\"\n");
  // Two statements import from .exceptions and two name _pytest._code, yet each pair makes a
  // single edge: the graph merges what extract_imports would list twice. ExceptionInfo is not a
  // module, so its import leads to the package's __init__.py.
  repo.write("src/_pytest/config/__init__.py",
             "from __future__ import annotations\n\nimport argparse\n\nfrom pluggy import HookimplMarker\n\n"
             "from .exceptions import PrintHelp as PrintHelp\nfrom .exceptions import UsageError as UsageError\n"
             "from .findpaths import ConfigDict\nfrom _pytest import __version__\nimport _pytest._code\n"
             "from _pytest._code import ExceptionInfo\n");
  repo.write("src/_pytest/config/exceptions.py", "from __future__ import annotations\n\nfrom typing import final\n");
  repo.write("src/_pytest/config/findpaths.py", "from __future__ import annotations\n\nfrom .exceptions import UsageError\n");
  // Within an __init__.py one dot means the package's own folder, so .code is
  // src/_pytest/_code/code.py.
  repo.write("src/_pytest/_code/__init__.py", "\"\"\"Python inspection/code generation API.\"\"\"\n\n"
                                              "from __future__ import annotations\n\nfrom .code import Code\n");
  repo.write("src/_pytest/_code/code.py", "from __future__ import annotations\n");
  // The import stands above the __main__ block and therefore counts; only imports inside such a
  // block are ignored.
  repo.write("src/pytest/__main__.py",
             "\"\"\"The pytest entry point.\"\"\"\n\nfrom __future__ import annotations\n\n"
             "from _pytest.config import _console_main\n\n\nif __name__ == \"__main__\":\n"
             "    raise SystemExit(_console_main())\n");
  // This file lies outside src, so its own folders do not lead to _pytest, and both imports depend
  // on src being a root.
  repo.write("testing/test_config.py",
             "from __future__ import annotations\n\nimport _pytest._code\nfrom _pytest.config import Config\n");
  const auto map = morvex_test::make_map({{0, "pyproject.toml"},
                                          {1, "src/_pytest/__init__.py"},
                                          {1, "src/_pytest/config/__init__.py"},
                                          {1, "src/_pytest/config/exceptions.py"},
                                          {1, "src/_pytest/config/findpaths.py"},
                                          {1, "src/_pytest/_code/__init__.py"},
                                          {1, "src/_pytest/_code/code.py"},
                                          {3, "src/pytest/__main__.py"},
                                          {4, "testing/test_config.py"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // Sources appear in map order and the targets of each in statement order. The files that import
  // only outside names or a missing module have no edge of their own.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{
                             edge("src/_pytest/config/__init__.py", "src/_pytest/config/exceptions.py"),
                             edge("src/_pytest/config/__init__.py", "src/_pytest/config/findpaths.py"),
                             edge("src/_pytest/config/__init__.py", "src/_pytest/__init__.py"),
                             edge("src/_pytest/config/__init__.py", "src/_pytest/_code/__init__.py"),
                             edge("src/_pytest/config/findpaths.py", "src/_pytest/config/exceptions.py"),
                             edge("src/_pytest/_code/__init__.py", "src/_pytest/_code/code.py"),
                             edge("src/pytest/__main__.py", "src/_pytest/config/__init__.py"),
                             edge("testing/test_config.py", "src/_pytest/_code/__init__.py"),
                             edge("testing/test_config.py", "src/_pytest/config/__init__.py")}));
}

// Names imported for the type checker make neither import nor call edges; the same names
// imported to run do.
TEST(PythonImports, TypeCheckingImportsMakeNoEdges) {
  morvex_test::TempRepo repo;
  repo.write("pkg/app.py", "class Flask:\n    pass\n");
  // Flask is imported only under the guard and otherwise appears only in a quoted annotation, so
  // nothing in this file needs pkg/app.py at run time.
  repo.write("pkg/ctx.py",
             "import typing as t\n\nif t.TYPE_CHECKING:  # pragma: no cover\n    from .app import Flask\n\n\n"
             "def push(app: \"Flask\") -> None:\n    return None\n");
  // The counterpart: the same import without a guard, plus a call of the imported name, which
  // should give one edge of each kind.
  repo.write("pkg/views.py", "from .app import Flask\n\n\ndef make():\n    return Flask()\n");
  auto map = morvex_test::make_map({{1, "pkg/ctx.py"}, {1, "pkg/views.py"}, {3, "pkg/app.py"}});
  // Must be set before the analysis, which receives the map. It records Flask as a name exported
  // by pkg/app.py, the file that the expected call edge points to.
  morvex_test::entry_of(map, "pkg/app.py").exports = std::vector<std::string>{"Flask"};
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  // The first edge names no kind and so is the import edge. Both start at views.py, and any edge
  // from ctx.py would fail the comparison.
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{
                             edge("pkg/views.py", "pkg/app.py"),
                             edge("pkg/views.py", "pkg/app.py", morvex::types::DepKind::Call)}));
}
