// Dependency analysis over small repositories in temporary folders: nodes, import
// edges through the adapters and the fallback scanner, call edges, the root
// manifests' names, repeats, and the warnings on standard error.

#include "morvex/src/deps.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "morvex/src/deps/analyze_impl.hpp"
#include "morvex/src/deps/fallback.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tests/morvex/src/deps/map_fixture.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace deps = morvex::deps;
namespace types = morvex::types;
using morvex_test::edge;
using morvex_test::make_map;
using morvex_test::MapEntry;
using morvex_test::TempRepo;
using types::DepKind;

namespace {

using morvex_test::Analysis;

Analysis analyze(const TempRepo& repo, const types::MorvexFile& map, const deps::FileFactsSource& facts = {}) {
  return morvex_test::analyze_capturing(repo.root, map, facts);
}

std::vector<types::DepEdge> edges_of(const TempRepo& repo, const std::vector<MapEntry>& entries) {
  return analyze(repo, make_map(entries)).graph.edges;
}

std::vector<types::DepEdge> calls_only(const std::vector<types::DepEdge>& edges) {
  std::vector<types::DepEdge> out;
  for (const auto& e : edges) {
    if (e.kind == DepKind::Call) out.push_back(e);
  }
  return out;
}

}  // namespace

TEST(DepsAnalyze, NodesFollowTheMapWithoutDirectoriesAndArtifacts) {
  TempRepo repo;
  repo.write("src/a.rs", "");
  const Analysis run = analyze(repo, make_map({{2, "src/"}, {2, "README.md"}, {0, "Cargo.lock"}, {2, "tsconfig.base.json"}}));
  EXPECT_TRUE(run.graph.nodes.empty());
  EXPECT_TRUE(run.graph.edges.empty());
  EXPECT_EQ(run.warnings, "");

  const Analysis two = analyze(repo, make_map({{1, "src/a.rs"}, {3, "src/main.rs"}, {3, "docs/guide.md"}}));
  ASSERT_EQ(two.graph.nodes.size(), 2u);
  EXPECT_EQ(two.graph.nodes[0], (types::DepNode{"src/a.rs", 1}));
  EXPECT_EQ(two.graph.nodes[1], (types::DepNode{"src/main.rs", 3}));
}

TEST(DepsAnalyze, WarningsAreExact) {
  TempRepo repo;
  repo.write("a.py", "x = 1\n");
  repo.write("b.py", "y = 2\n");
  repo.mkdir("dir.py");
  ASSERT_EQ(::mkfifo((repo.root / "pipe.py").c_str(), 0644), 0);
  repo.write("bad.py", "\xff\xfe");
  const std::string root = repo.root.string();

  EXPECT_EQ(analyze(repo, make_map({{1, "a.py"}, {1, "b.py"}})).warnings,
            "warning: 0 dependency edges extracted for " + root +
                " (2 files). Check that imports use supported syntax.\n");
  EXPECT_EQ(analyze(repo, make_map({{1, "a.py"}})).warnings, "");

  // Each unreadable file keeps its node and has no edges; the run goes on.
  const Analysis run = analyze(repo, make_map({{1, "missing.py"}, {1, "dir.py"}, {1, "pipe.py"}, {1, "bad.py"},
                                          {1, "../x.py"}, {1, "/etc/hosts.py"}, {1, "a/../../b.py"}}));
  EXPECT_EQ(run.graph.nodes.size(), 7u);
  EXPECT_EQ(run.warnings,
            "warning: skipping missing.py: No such file or directory\n"
            "warning: skipping dir.py: Is a directory\n"
            "warning: skipping pipe.py: not a regular file\n"
            "warning: skipping bad.py: stream did not contain valid UTF-8\n"
            "warning: skipping ../x.py: path leaves the repository\n"
            "warning: skipping /etc/hosts.py: path leaves the repository\n"
            "warning: skipping a/../../b.py: path leaves the repository\n"
            "warning: 0 dependency edges extracted for " + root +
                " (7 files). Check that imports use supported syntax.\n");
}

TEST(DepsAnalyze, FallbackScannerRules) {
  TempRepo repo;
  repo.write("pkg/mod.py", "");
  repo.write("lib/x.h", "");
  repo.write("lib/y.js", "");
  struct Case {
    const char* text;
    std::vector<std::string> targets;
  } cases[] = {
      {"#include \"lib/x.h\"\n", {"lib/x.h"}},
      {"  #include   \"lib/x.h\"  \r\n", {"lib/x.h"}},
      {"#include <lib/x.h>\n", {}},
      {"#include \"x.h\"\n", {}},  // no path resolution
      {"def f():\n    import pkg.mod\n", {"pkg/mod.py"}},
      {"from pkg.mod import x\n", {"pkg/mod.py"}},
      {"import pkg.mod, os\n", {}},  // the word keeps its comma
      {"fromage pkg.mod\n", {}},
      {"var y = require(\"lib/y.js\");\n", {"lib/y.js"}},
      {"var y = require('lib/y.js');\n", {"lib/y.js"}},
      {"var y = require(\"nope\") + require('lib/y.js');\n", {}},  // the double-quoted form wins
      {"var y = require(\"lib/y.js\n", {}},
      {"import x; require(\"lib/y.js\")\n", {"lib/y.js"}},  // rule 2 finds nothing, rule 3 does
      {"#include \"lib/x.h\" // require(\"lib/y.js\")\n", {"lib/y.js"}},
      {"require(\"lib/y.js\")\nrequire(\"lib/y.js\")\n#include \"lib/x.h\"\n", {"lib/y.js", "lib/y.js", "lib/x.h"}},
  };
  const deps::adapter::KnownFiles known(std::vector<std::string>{"pkg/mod.py", "lib/x.h", "lib/y.js"});
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const auto& [target, kind] : deps::fallback::extract_imports(c.text, known)) {
      EXPECT_EQ(kind, DepKind::Import);
      got.push_back(target);
    }
    EXPECT_EQ(got, c.targets) << c.text;
  }
}

TEST(DepsAnalyze, ImportEdgesAreFilteredAndDeduplicated) {
  TempRepo repo;
  repo.write("pkg/mod.py", "");
  repo.write("a.py", "def f():\n    import pkg.mod\n    import pkg.mod\n    import a\n");
  repo.write("b.TS", "const x = require(\"pkg/mod.py\");\n");
  repo.write("c.py", "import a\n");
  const auto edges = edges_of(repo, {{1, "pkg/mod.py"}, {1, "a.py"}, {2, "b.TS"}});
  EXPECT_EQ(edges, (std::vector<types::DepEdge>{edge("a.py", "pkg/mod.py"), edge("b.TS", "pkg/mod.py")}));
}

TEST(DepsAnalyze, CrateAndModuleNames) {
  struct Case {
    const char* cargo;
    const char* go_mod;
    std::vector<std::string> names;
  } cases[] = {
      {"[package]\nname = \"my-crate\"\n", nullptr, {"my_crate"}},
      {"[package]\nname=\"app\"\n\n[lib]\n\nname = \"core-lib\"\npath = \"x\"\n[dependencies]\nname = \"dep\"\n", nullptr,
       {"app", "core_lib"}},
      {"[workspace]\nmembers = []\n[dependencies]\nname = \"first-anywhere\"\nname = \"second\"\n", nullptr,
       {"first_anywhere"}},
      {"namespace = \"x\"\nname = \"unclosed\n", nullptr, {}},
      {"[lib]\nname = \"same\"\n", nullptr, {"same"}},
      {nullptr, "// comment\r\nmodule   tools/app  \r\ngo 1.21\r\n", {"tools/app"}},
      {"[package]\nname = \"zeta\"\n", "module alpha\n", {"alpha", "zeta"}},
  };
  for (const Case& c : cases) {
    TempRepo repo;
    if (c.cargo) repo.write("Cargo.toml", c.cargo);
    if (c.go_mod) repo.write("go.mod", c.go_mod);
    EXPECT_EQ(deps::analyze_impl::detect_crate_names(repo.root), c.names) << (c.cargo ? c.cargo : c.go_mod);
  }
  TempRepo repo;
  repo.write("go.mod", "module a.b/c\n");
  repo.write("Cargo.toml", "[package]\nname = \"zz\"\n");
  const auto names = deps::analyze_impl::read_manifest_names(repo.root);
  EXPECT_EQ(names.go_module, "a.b/c");
}

// A call reaches what a file defines (its private functions too, whatever the map lists
// as its exports), in a file the caller can see; a name two visible files define, none
// nearer, reaches neither.
TEST(DepsAnalyze, CallEdgesFollowTheDefinitionsTheCallerSees) {
  TempRepo repo;
  repo.write("caller.py",
             "from a import run\nfrom second import helper\nfrom util2 import _private\nfrom both_x import twice\n"
             "from both_y import twice\nimport zz_generated_util\n\n"
             "class Util:\n    def start(self):\n        pass\n\ndef main():\n    run()\n    helper()\n    helper()\n"
             "    _private()\n    twice()\n    Util.start()\n    zz_generated_util.elsewhere()\n    unseen()\n");
  for (const char* name : {"first.py", "second.py"}) repo.write(name, "def helper():\n    pass\n");
  for (const char* name : {"a.py", "b.py"}) repo.write(name, "def run():\n    pass\n");
  for (const char* name : {"both_x.py", "both_y.py"}) repo.write(name, "def twice():\n    pass\n");
  repo.write("util2.py", "def _private():\n    pass\n");
  repo.write("util.py", "class Util:\n    def start(self):\n        pass\n");
  repo.write("unseen.py", "def unseen():\n    pass\n");
  repo.write("zz_generated_util.py", "def elsewhere():\n    pass\n");
  auto map = make_map({{1, "caller.py"}, {1, "first.py"}, {1, "second.py"}, {1, "a.py"}, {1, "b.py"}, {1, "both_x.py"},
                       {1, "both_y.py"}, {1, "util2.py"}, {1, "util.py"}, {1, "unseen.py"}, {2, "zz_generated_util.py"}});
  // What the map lists as exports plays no part.
  morvex_test::entry_of(map, "first.py").exports = std::vector<std::string>{"helper", "start"};
  morvex_test::entry_of(map, "b.py").exports = std::vector<std::string>{"run"};
  const auto calls = calls_only(analyze(repo, map).graph.edges);
  // Util.start() is caller.py's own method, whoever else defines Util.start.
  EXPECT_EQ(calls, (std::vector<types::DepEdge>{edge("caller.py", "a.py", DepKind::Call),
                                                edge("caller.py", "second.py", DepKind::Call),
                                                edge("caller.py", "util2.py", DepKind::Call)}));
}

TEST(DepsAnalyze, AnImportAndACallAreTwoEdges) {
  TempRepo repo;
  repo.write("a.py", "def f():\n    import b\n    work()\n");
  repo.write("b.py", "def work():\n    pass\n");
  auto map = make_map({{1, "a.py"}, {1, "b.py"}});
  morvex_test::entry_of(map, "b.py").exports = std::vector<std::string>{"work"};
  EXPECT_EQ(analyze(repo, map).graph.edges,
            (std::vector<types::DepEdge>{edge("a.py", "b.py"), edge("a.py", "b.py", DepKind::Call)}));
}

TEST(DepsAnalyze, CallSitesMatchTheFactsBundle) {
  const char* files[][2] = {
      {"a.py", "class Util:\n    def start(self):\n        self.go()\n\ndef main():\n    Util.start()\n"},
      {"a.rs", "struct Util;\nimpl Util { fn start(&self) {} }\nfn go(u: &Util) { u.start(); Util::start(u); }\n"},
      {"a.ts", "import { x } from './x';\nclass A { run() { this.b(); x(); } b() {} }\n"},
      {"a.cpp", "struct W { void paint(); };\nvoid W::paint() { draw(); }\nint main() { W w; w.paint(); }\n"},
      {"a.txt", "not code"},
  };
  for (const auto& f : files) {
    EXPECT_EQ(deps::analyze_impl::extract_call_sites(f[0], f[1]), tarnwick::calls::extract::extract_calls(f[0], f[1]))
        << f[0];
  }
}

TEST(DepsAnalyze, GivenFactsAreUsedInsteadOfTheFiles) {
  TempRepo repo;
  repo.write("a.py", "import b\n");
  repo.write("b.py", "def work():\n    pass\n");
  auto map = make_map({{1, "a.py"}, {1, "b.py"}, {1, "c.py"}});
  morvex_test::entry_of(map, "b.py").exports = std::vector<std::string>{"work"};
  const std::string c_text = "from b import work\n\ndef f():\n    work()\n";
  const auto c_calls = tarnwick::calls::extract::extract_calls("c.py", c_text);
  // c.py is not on disk: the source gives its text and calls; a.py is read.
  const Analysis run = analyze(repo, map, [&](std::string_view path) -> std::optional<deps::FileFacts> {
    if (path == "c.py") return deps::FileFacts{c_text, &c_calls, nullptr};
    return std::nullopt;
  });
  EXPECT_EQ(run.warnings, "");
  EXPECT_EQ(run.graph.edges, (std::vector<types::DepEdge>{edge("a.py", "b.py"), edge("c.py", "b.py"),
                                                          edge("c.py", "b.py", DepKind::Call)}));
}

TEST(DepsAnalyze, TwoRunsGiveTheSameBytes) {
  TempRepo repo;
  repo.write("a.py", "def f():\n    import b\n    work()\n");
  repo.write("b.py", "def work():\n    import a\n");
  auto map = make_map({{1, "a.py"}, {1, "b.py"}});
  morvex_test::entry_of(map, "b.py").exports = std::vector<std::string>{"work"};
  const std::string first = base::json::codec::to_json(analyze(repo, map).graph);
  EXPECT_EQ(base::json::codec::to_json(analyze(repo, map).graph), first);
  EXPECT_NE(first.find("\"Call\""), std::string::npos);
}

// Cuts of real projects where a call matched by name alone used to invent a
// dependency: a call reaches only a file the caller can see, never test code from
// production code.
TEST(DepsAnalyze, CallsReachOnlyWhatTheCallerSees) {
  {
    // cobra: `av.Len()` on a reflect value is no call into package doc, which the
    // root package never imports (and which imports it: a cycle).
    TempRepo repo;
    repo.write("go.mod", "module github.com/spf13/cobra\n");
    repo.write("cobra.go", "package cobra\nfunc ld(av reflect.Value) int { return av.Len() + helper() }\n");
    repo.write("args.go", "package cobra\nfunc helper() int { return 0 }\n");
    repo.write("doc/util.go", "package doc\nimport \"github.com/spf13/cobra\"\ntype byName []*cobra.Command\n"
                              "func (s byName) Len() int { return len(s) }\nfunc Lift() {}\n");
    repo.write("doc/man.go", "package doc\nfunc gen() { Lift() }\n");
    auto map = make_map({{1, "cobra.go"}, {1, "args.go"}, {3, "doc/util.go"}, {3, "doc/man.go"}});
    morvex_test::entry_of(map, "doc/util.go").exports = std::vector<std::string>{"byName.Len", "Lift", "Len"};
    morvex_test::entry_of(map, "args.go").exports = std::vector<std::string>{"helper"};
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("cobra.go", "args.go", DepKind::Call),
                                           edge("doc/man.go", "doc/util.go", DepKind::Call)}));
  }
  {
    // ripgrep: `err.kind()` on std::io::Error in the core crate is not the pcre2
    // crate's Error::kind; a method name alone reaches a type's method in the same
    // crate only where the file names the type.
    TempRepo repo;
    repo.write("Cargo.toml", "[package]\nname = \"ripgrep\"\n");
    repo.write("crates/core/main.rs",
               "fn main() { if let Err(err) = run() { err.kind(); } out.flush(); Logger::new().flush(); }\n");
    repo.write("crates/core/logger.rs", "pub struct Logger;\nimpl Logger { pub fn flush(&self) {} }\n");
    repo.write("crates/core/run.rs", "pub fn run() {}\n");
    repo.write("crates/pcre2/Cargo.toml", "[package]\nname = \"grep-pcre2\"\n");
    repo.write("crates/pcre2/src/error.rs", "pub struct Error;\nimpl Error { pub fn kind(&self) {} }\n");
    auto map = make_map({{3, "crates/core/main.rs"}, {1, "crates/core/logger.rs"}, {1, "crates/core/run.rs"},
                         {1, "crates/pcre2/src/error.rs"}});
    morvex_test::entry_of(map, "crates/pcre2/src/error.rs").exports = std::vector<std::string>{"Error.kind"};
    morvex_test::entry_of(map, "crates/core/logger.rs").exports = std::vector<std::string>{"Logger.flush"};
    morvex_test::entry_of(map, "crates/core/run.rs").exports = std::vector<std::string>{"run"};
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("crates/core/main.rs", "crates/core/run.rs", DepKind::Call),
                                           edge("crates/core/main.rs", "crates/core/logger.rs", DepKind::Call)}));
    repo.write("crates/core/main.rs", "fn main() { out.flush(); }\n");
    EXPECT_TRUE(calls_only(analyze(repo, map).graph.edges).empty());
  }
  {
    // flask: production code never calls into tests; tests reach the package they
    // import and nothing of another folder they do not; a name several files export
    // goes to the one the caller imports.
    TempRepo repo;
    repo.write("src/flask/__init__.py", "from .app import Flask\n");
    repo.write("src/flask/app.py", "from .helpers import get_root_path\nclass Flask:\n"
                                   "    def run(self):\n        get_root_path()\n        hello()\n");
    repo.write("src/flask/helpers.py", "def get_root_path():\n    pass\n");
    repo.write("src/flask/sansio/helpers.py", "def get_root_path():\n    pass\n");
    repo.write("src/flask/wrappers.py", "def get_root_path():\n    pass\n");
    repo.write("tests/test_apps/helloworld/hello.py", "def hello():\n    pass\n");
    repo.write("tests/test_basic.py", "from src.flask import app\ndef test_run():\n    Flask().run()\n    hello()\n");
    auto map = make_map({{1, "src/flask/__init__.py"}, {3, "src/flask/app.py"}, {2, "src/flask/helpers.py"},
                         {2, "src/flask/sansio/helpers.py"}, {1, "src/flask/wrappers.py"},
                         {4, "tests/test_apps/helloworld/hello.py"}, {4, "tests/test_basic.py"}});
    for (const char* path : {"src/flask/helpers.py", "src/flask/sansio/helpers.py", "src/flask/wrappers.py"}) {
      morvex_test::entry_of(map, path).exports = std::vector<std::string>{"get_root_path"};
    }
    morvex_test::entry_of(map, "src/flask/app.py").exports = std::vector<std::string>{"Flask", "Flask.run"};
    morvex_test::entry_of(map, "tests/test_apps/helloworld/hello.py").exports = std::vector<std::string>{"hello"};
    // The name __init__.py imports is an import, not a call.
    const auto calls = calls_only(analyze(repo, map).graph.edges);
    EXPECT_EQ(calls, (std::vector<types::DepEdge>{edge("src/flask/app.py", "src/flask/helpers.py", DepKind::Call),
                                                  edge("tests/test_basic.py", "src/flask/app.py", DepKind::Call)}));
  }
}

// The callee of a call edge is a function, a method or a constructor its file defines
// (or a type a struct literal builds), reached as the call names it: `T::f` and `mod.f` inside T or mod only, a method of an
// object whose type is unknown only in the one visible file defining it for a type the
// caller declares the object with. Variables, fields and constants, generated, minified
// and asset files are never callees.
TEST(DepsAnalyze, CallEdgesReachOnlyCallableDefinitionsAsTheCallNamesThem) {
  {
    // A C++ library: a static method of one class is no other class's method, an
    // object's method is its declared type's, a standard container's method is none.
    TempRepo repo;
    repo.write("status.h", "class Status {\n public:\n  static Status Corruption(const char* m) { return Status(); }\n"
                           "  bool ok() const { return true; }\n};\n");
    repo.write("log_reader.h", "class LogReporter {\n public:\n  void Corruption(int bytes);\n};\n");
    repo.write("log_reader.cc", "#include \"log_reader.h\"\nvoid LogReporter::Corruption(int bytes) {}\n");
    repo.write("slice.h", "class Slice {\n public:\n  bool empty() const { return n_ == 0; }\n  int n_;\n};\n");
    repo.write("env.h", "class WritableFile {\n public:\n  virtual void Sync() = 0;\n};\n");
    repo.write("posix_env.cc", "#include \"env.h\"\nclass PosixWritableFile : public WritableFile {\n public:\n"
                               "  void Sync() override {}\n};\nvoid PosixWritableFile::Sync() {}\n");
    repo.write("db.cc", "#include \"status.h\"\n#include \"log_reader.h\"\n#include \"slice.h\"\n#include \"env.h\"\n"
                        "Status Open(WritableFile* file, const Slice& key, const std::string& name) {\n"
                        "  file->Sync();\n  if (key.empty() || name.empty()) return Status::Corruption(\"x\");\n"
                        "  return Status::Corruption(\"y\");\n}\n");
    auto map = make_map({{1, "status.h"}, {1, "log_reader.h"}, {1, "log_reader.cc"}, {1, "slice.h"}, {1, "env.h"},
                         {1, "posix_env.cc"}, {1, "db.cc"}});
    morvex_test::entry_of(map, "status.h").exports = std::vector<std::string>{"Status.Corruption", "Status"};
    morvex_test::entry_of(map, "log_reader.cc").exports = std::vector<std::string>{"LogReporter.Corruption"};
    morvex_test::entry_of(map, "slice.h").exports = std::vector<std::string>{"Slice.empty", "Slice"};
    morvex_test::entry_of(map, "posix_env.cc").exports = std::vector<std::string>{"PosixWritableFile.Sync"};
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("db.cc", "slice.h", DepKind::Call),
                                           edge("db.cc", "status.h", DepKind::Call)}));
  }
  {
    // Python: another module's `logger` variable is no callee of `logger.debug()`;
    // `mod.f()` reaches the module it names, not another defining f.
    TempRepo repo;
    repo.write("pkg/log.py", "import logging\nlogger = logging.getLogger(__name__)\n");
    repo.write("pkg/a.py", "def run():\n    pass\n");
    repo.write("pkg/b.py", "def run():\n    pass\n");
    repo.write("pkg/main.py", "import logging\nfrom . import a\nlogger = logging.getLogger(__name__)\n\n"
                              "def go():\n    logger.debug(\"x\")\n    a.run()\n");
    auto map = make_map({{1, "pkg/log.py"}, {1, "pkg/a.py"}, {1, "pkg/b.py"}, {3, "pkg/main.py"}});
    morvex_test::entry_of(map, "pkg/log.py").exports = std::vector<std::string>{"logger"};
    morvex_test::entry_of(map, "pkg/a.py").exports = std::vector<std::string>{"run"};
    morvex_test::entry_of(map, "pkg/b.py").exports = std::vector<std::string>{"run"};
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("pkg/main.py", "pkg/a.py", DepKind::Call)}));
  }
  {
    // A minified script or an asset never is a callee, nor a file of another language.
    TempRepo repo;
    repo.write("web/app.js", "import { render } from './vendor.min.js';\nimport { draw } from './assets/draw.js';\n"
                             "import { paint } from './bundle.js';\nexport function main() { render(); draw(); paint(); }\n");
    repo.write("web/vendor.min.js", "export function render() {}\n");
    repo.write("web/assets/draw.js", "export function draw() {}\n");
    repo.write("web/bundle.js", "export function paint() {}" + std::string(3000, ' ') + "function q() {}\n");
    auto map = make_map({{3, "web/app.js"}, {2, "web/vendor.min.js"}, {2, "web/assets/draw.js"}, {2, "web/bundle.js"}});
    morvex_test::entry_of(map, "web/vendor.min.js").exports = std::vector<std::string>{"render"};
    morvex_test::entry_of(map, "web/assets/draw.js").exports = std::vector<std::string>{"draw"};
    morvex_test::entry_of(map, "web/bundle.js").exports = std::vector<std::string>{"paint"};
    EXPECT_TRUE(calls_only(analyze(repo, map).graph.edges).empty());
  }
}

// Cuts of the corpus projects where a name alone used to reach a file the call never
// reaches: a call edge is a call the caller can make.
TEST(DepsAnalyze, CallEdgesAreCallsTheCallerCanMake) {
  {
    // fmt: a header sees what its includes include, not its directory; an overload
    // two visible headers define is neither's; a macro's arguments and a type in a
    // declaration are no calls.
    TempRepo repo;
    repo.write("include/fmt/base.h", "template <typename Out> Out vformat_to(Out out, const char* f);\n"
                                     "enum LoadStatus { LOAD_ERROR };\n");
    repo.write("include/fmt/format.h", "#include \"base.h\"\ntemplate <typename T> class basic_memory_buffer {};\n");
    repo.write("include/fmt/color.h", "#include \"format.h\"\nstruct text_style {};\n"
                                      "template <typename Out> Out vformat_to(Out out, const text_style& ts, const char* f);\n");
    repo.write("include/fmt/os.h", "#include \"format.h\"\nclass ostream {\n  void print(const char* f) {\n"
                                   "    vformat_to(out_, f);\n    auto b = basic_memory_buffer<char>();\n  }\n};\n");
    repo.write("include/fmt/xchar.h", "#include \"color.h\"\n#include \"format.h\"\n"
                                      "inline void print(const char* f) { vformat_to(out, f); }\n");
    repo.write("src/loader.cc", "#include \"fmt/base.h\"\nLoadStatus Load(const char* path) { return LOAD_ERROR; }\n");
    repo.write("test/args-test.cc", "struct custom_type { int i = 0; };\n");
    repo.write("test/compile-test.cc", "#include \"fmt/format.h\"\nTEST(compile_time_formatting_test, custom_type) {}\n");
    auto map = make_map({{1, "include/fmt/base.h"}, {1, "include/fmt/format.h"}, {1, "include/fmt/color.h"},
                         {1, "include/fmt/os.h"}, {1, "include/fmt/xchar.h"}, {1, "src/loader.cc"},
                         {4, "test/args-test.cc"}, {4, "test/compile-test.cc"}});
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("include/fmt/os.h", "include/fmt/base.h", DepKind::Call),
                                           edge("include/fmt/os.h", "include/fmt/format.h", DepKind::Call)}));
  }
  {
    // ripgrep: a closure's parameter and a local variable are no functions of another
    // file; a method inside a macro's tokens and a foreign type's associated function
    // are no free functions; a module's function is its module's.
    TempRepo repo;
    repo.write("crates/searcher/Cargo.toml", "[package]\nname = \"grep-searcher\"\n");
    repo.write("crates/searcher/src/lines.rs", "pub fn lines() {}\npub fn locate() {}\npub fn m() {}\npub fn look() {}\n");
    repo.write("crates/searcher/src/config.rs", "pub fn args() {}\n");
    repo.write("crates/searcher/src/testutil.rs",
               "use crate::lines;\n\nfn matched(mat: &SinkMatch, args: &Args) {\n    assert!(mat.lines().count() >= 1);\n"
               "    let found = it.map(|m| Match::new(m.start()));\n    take(args);\n    Hir::look(1);\n"
               "    lines::locate();\n}\n");
    auto map = make_map({{1, "crates/searcher/src/lines.rs"}, {1, "crates/searcher/src/config.rs"},
                         {1, "crates/searcher/src/testutil.rs"}});
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("crates/searcher/src/testutil.rs", "crates/searcher/src/lines.rs",
                                                DepKind::Call)}));
  }
  {
    // swift-argument-parser: an extension of the standard library's String defines no
    // String, and a nested type is its owner's.
    TempRepo repo;
    repo.write("Sources/ArgumentParser/ExpressibleByArgument.swift",
               "extension String: ExpressibleByArgument {\n  public init?(argument: String) { self = argument }\n}\n");
    repo.write("Sources/ArgumentParser/NameSpecification.swift",
               "public struct NameSpecification {\n  public struct Element: Hashable {\n    var base: Int\n  }\n"
               "  public init() {}\n}\n");
    repo.write("Sources/ArgumentParser/Flag.swift",
               "struct Flag<Element> {\n  func make(x: Int) {\n    let s = String(describing: x)\n"
               "    let e = [Element]()\n    let n = NameSpecification()\n  }\n}\n");
    auto map = make_map({{1, "Sources/ArgumentParser/ExpressibleByArgument.swift"},
                         {1, "Sources/ArgumentParser/NameSpecification.swift"}, {1, "Sources/ArgumentParser/Flag.swift"}});
    EXPECT_EQ(calls_only(analyze(repo, map).graph.edges),
              (std::vector<types::DepEdge>{edge("Sources/ArgumentParser/Flag.swift",
                                                "Sources/ArgumentParser/NameSpecification.swift", DepKind::Call)}));
  }
  {
    // cobra: a receiver declared with another package's type calls that type's method;
    // a constant named in the same package is a dependency, no call.
    TempRepo repo;
    repo.write("go.mod", "module github.com/spf13/cobra\n");
    repo.write("command.go", "package cobra\n\ntype Command struct{}\n\nfunc (c *Command) Name() string { return \"\" }\n");
    repo.write("completions.go", "package cobra\n\nconst ShellCompDirectiveError = 1\n");
    repo.write("bash_completions.go", "package cobra\n\n// Name and ShellCompDirectiveError in a comment.\n"
                                      "func write() int { return ShellCompDirectiveError }\n");
    repo.write("doc/md_docs.go", "package doc\n\nimport \"github.com/spf13/cobra\"\n\n"
                                 "func gen(cmd *cobra.Command) string { return cmd.Name() }\n");
    auto map = make_map({{1, "command.go"}, {1, "completions.go"}, {1, "bash_completions.go"}, {2, "doc/md_docs.go"}});
    const auto graph = analyze(repo, map).graph;
    EXPECT_EQ(calls_only(graph.edges),
              (std::vector<types::DepEdge>{edge("doc/md_docs.go", "command.go", DepKind::Call)}));
    EXPECT_NE(std::find(graph.edges.begin(), graph.edges.end(),
                        edge("bash_completions.go", "completions.go", DepKind::Import, true)),
              graph.edges.end());
  }
}
