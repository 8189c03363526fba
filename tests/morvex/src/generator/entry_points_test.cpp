// Program entry points beyond their file names: a program's `main`, and what package
// manifests name as their entries, on an index `generate` wrote.

#include "morvex/src/generator/entry_points.hpp"

#include <gtest/gtest.h>

#include "morvex/src/index/files.hpp"
#include "tests/morvex/src/commands/generated_index.hpp"

namespace {

namespace files = morvex::index::files;

}  // namespace

// Entries arrive by two routes. A main function marks run.go and probe.c, while manifests mark
// index.js, cli.ts and cli.py. The remaining sources are near misses that must stay out.
TEST(EntryPoints, MainFunctionsAndManifestEntriesAreMarked) {
  morvex_test::TempRepo repo;
  repo.write("go.mod", "module example.com/tool\n\ngo 1.21\n");
  repo.write("cmd/tool/run.go", "package main\n\nfunc main() {\n\tstart()\n}\n");
  repo.write("lib/start.go", "package lib\n\n// A function named main outside package main.\nfunc main() {}\n");
  repo.write("native/Makefile", "probe: probe.c\n");
  repo.write("native/probe.c", "#include <stdio.h>\n\nint main(void) {\n  return 0;\n}\n");
  repo.write("native/util.c", "int twice(int x) { return 2 * x; }\n");
  // The main file exists as named, but dist/cli.js is never written, so the bin entry has to lead
  // to web/src/cli.ts, the source with the same stem.
  repo.write("web/package.json", "{\"name\": \"web\", \"main\": \"lib/index.js\", \"bin\": {\"web-cli\": \"./dist/cli.js\"}}\n");
  repo.write("web/lib/index.js", "export function boot() {}\n");
  repo.write("web/src/cli.ts", "export function cli(): void {}\n");
  repo.write("web/src/other.ts", "export function other(): void {}\n");
  // The part before the colon is a module path: pkg.cli becomes pkg/cli.py and is found below src.
  repo.write("pyproject.toml", "[project]\nname = \"pkg\"\n\n[project.scripts]\npkg-run = \"pkg.cli:run\"\n");
  repo.write("src/pkg/__init__.py", "");
  repo.write("src/pkg/cli.py", "def run():\n    pass\n");
  // Defining a function called main does not make a Python file an entry.
  repo.write("src/pkg/core.py", "def main():\n    pass\n");
  // A C main in a test file is not an entry of the program.
  repo.write("tests/probe_test.c", "int main(void) { return 0; }\n");
  morvex_test::generate_index(repo.root);
  const auto project = files::read_project(morvex::index::index_dir(repo.root));
  // Taking the wrong alternative with std::get would throw, so the test stops here if the index
  // could not be read.
  ASSERT_TRUE(std::holds_alternative<morvex::index::ProjectIndex>(project));
  std::vector<std::string> entries = std::get<morvex::index::ProjectIndex>(project).entry_points;
  // Sorting keeps the comparison independent of the stored order.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"cmd/tool/run.go", "native/probe.c", "src/pkg/cli.py",
                                               "web/lib/index.js", "web/src/cli.ts"}));
}

TEST(EntryPoints, ManifestEntriesResolveToMappedSources) {
  morvex_test::TempRepo repo;
  // Neither target is among the mapped paths. build/main.js resolves to app/src/main.ts, while
  // missing.js has no counterpart and is dropped without an error.
  repo.write("app/package.json", "{\"bin\": \"./build/main.js\", \"main\": \"missing.js\"}\n");
  repo.write("Cargo.toml", "[package]\nname = \"t\"\n\n[[bin]]\nname = \"extra\"\npath = \"tools/extra.rs\"\n");
  // The same module form as in pyproject.toml, but tool.main is found at the top of the
  // repository, as tool/main.py.
  repo.write("setup.cfg", "[options.entry_points]\nconsole_scripts =\n    tool = tool.main:cli\n");
  // Only the manifests exist on disk. The sources are present just as names in this set, so
  // resolving goes by the set and not by looking for files.
  const std::set<std::string> paths = {"app/package.json", "app/src/main.ts", "Cargo.toml", "tools/extra.rs",
                                       "setup.cfg",        "tool/main.py",    "tool/__init__.py"};
  EXPECT_EQ(morvex::generator::entry_points::manifest_entries(repo.root, paths),
            (std::set<std::string>{"app/src/main.ts", "tool/main.py", "tools/extra.rs"}));
}
