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

Paths targets(std::string_view text, std::string_view file, const Paths& known_paths) {
  const morvex::deps::adapter::KnownFiles known(known_paths);
  Paths out;
  for (const auto& [target, kind] : py::extract_imports(text, file, known)) out.push_back(target);
  return out;
}

}  // namespace

TEST(PythonImports, Resolution) {
  const Paths known = {"numpy.py", "a.py", "a/__init__.py", "b.py", "pkg/sub.py", "pkg/sub/__init__.py", "pkg.py",
                       "pkg/__init__.py", "pkg/sub/util.py", "pkg/a.py", "pkg/b.py", "x.py", "cfg.py", "only/__init__.py",
                       "src/lib.py"};
  struct Case {
    const char* text;
    const char* file;
    Paths targets;
  } cases[] = {
      {"import os.path\nfrom json import x\n", "m.py", {}},
      {"import numpy\n", "m.py", {"numpy.py"}},
      {"import lib\n", "src/m.py", {}},  // from the root only
      {"import a.b\n", "m.py", {"a.py"}},
      {"import a, b\n", "m.py", {"a.py"}},
      {"from pkg.sub import x\n", "m.py", {"pkg/sub.py"}},
      {"from pkg.sub.deep import x\n", "m.py", {"pkg/sub.py"}},
      {"from pkg.nope import x\n", "m.py", {"pkg.py"}},
      {"from only import x\n", "m.py", {"only/__init__.py"}},
      {"def f():\n    import numpy\ntry:\n  from a import b\nexcept: pass\n", "m.py", {}},
      {"s = 'from .util import f'  # from .. import a, b\n", "pkg/sub/mod.py", {"pkg/sub/util.py", "pkg/a.py", "pkg/b.py"}},
      {"from .util import f\n", "pkg/sub/mod.py", {"pkg/sub/util.py"}},
      {"from .. import a, b, c\n", "pkg/sub/mod.py", {"pkg/a.py", "pkg/b.py"}},
      {"from ...x import y\n", "pkg/sub/mod.py", {"x.py"}},
      {"from ....x import y\n", "pkg/sub/mod.py", {"x.py"}},
      {"from . import cfg\n", "main.py", {"cfg.py"}},
      {"from . import (a, b)\n", "main.py", {}},
      {"from . import a, \\\n    b\n", "main.py", {"a.py"}},
      {"from .only import x\n", "main.py", {}},
      {"from .a.b import x\n", "main.py", {}},
      {"from .a import x\nimport b\nfrom . import a\n", "main.py", {"a.py", "a.py", "b.py"}},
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
  };
  for (const Case& c : cases) EXPECT_EQ(targets(c.text, c.file, known), c.targets) << c.text;
  EXPECT_EQ(py::go_up("a/b/c", 2), "a");
  EXPECT_EQ(py::go_up("a/b", 5), "");
  EXPECT_EQ(py::go_up("", 1), "");
  EXPECT_EQ(py::go_up("a/b", 0), "a/b");
}

TEST(PythonImports, RuntimeText) {
  const std::string text =
      "\"\"\"Doc.\n\n    from flask import g\n\"\"\"\nimport os  # '''\nif t.TYPE_CHECKING:\n    import a\nx = 1\n";
  EXPECT_EQ(py::runtime_text(text, true),
            "\"\"\"Doc.\n\n" + std::string(23, ' ') + "\n   \nimport os  # '''\nif t.TYPE_CHECKING:\n            \nx = 1\n");
  EXPECT_EQ(py::runtime_text(text, false),
            "\"\"\"Doc.\n\n    from flask import g\n\"\"\"\nimport os  # '''\nif t.TYPE_CHECKING:\n            \nx = 1\n");
}

TEST(PythonImports, ModuleDocstring) {
  struct Case {
    const char* text;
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
  for (const Case& c : cases) EXPECT_EQ(py::extract_doc(c.text), c.doc) << c.text;
}

TEST(PythonImports, FixtureThroughAnalyze) {
  morvex_test::TempRepo repo;
  repo.write("app/__init__.py", "");
  repo.write("app/main.py", "\"\"\"Entry.\"\"\"\nimport os\nfrom app import models\nfrom .views import show\n");
  repo.write("app/models.py", "");
  repo.write("app/views.py", "from . import models\n");
  repo.write("worker/job.py", "def run():\n    import app.models\n");  // reached only by the fallback scanner
  const auto map = morvex_test::make_map(
      {{1, "app/__init__.py"}, {1, "app/models.py"}, {2, "app/views.py"}, {3, "app/main.py"}, {3, "worker/job.py"}});
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{edge("app/views.py", "app/models.py"),
                                                              edge("app/main.py", "app/views.py"),
                                                              edge("app/main.py", "app/__init__.py"),
                                                              edge("worker/job.py", "app/models.py")}));
}

// Names imported for the type checker make neither import nor call edges; the same names
// imported to run do.
TEST(PythonImports, TypeCheckingImportsMakeNoEdges) {
  morvex_test::TempRepo repo;
  repo.write("pkg/app.py", "class Flask:\n    pass\n");
  repo.write("pkg/ctx.py",
             "import typing as t\n\nif t.TYPE_CHECKING:  # pragma: no cover\n    from .app import Flask\n\n\n"
             "def push(app: \"Flask\") -> None:\n    return None\n");
  repo.write("pkg/views.py", "from .app import Flask\n\n\ndef make():\n    return Flask()\n");
  auto map = morvex_test::make_map({{1, "pkg/ctx.py"}, {1, "pkg/views.py"}, {3, "pkg/app.py"}});
  morvex_test::entry_of(map, "pkg/app.py").exports = std::vector<std::string>{"Flask"};
  const auto graph = morvex_test::analyze_without_warnings(repo.root, map);
  using morvex_test::edge;
  EXPECT_EQ(graph.edges, (std::vector<morvex::types::DepEdge>{
                             edge("pkg/views.py", "pkg/app.py"),
                             edge("pkg/views.py", "pkg/app.py", morvex::types::DepKind::Call)}));
}
