/*
 * Checks how dependency names and their line numbers are drawn from four kinds of manifest:
 * Cargo.toml, package.json, pyproject.toml and go.mod. Each parser takes the manifest text and a
 * digest and returns records, which a local helper flattens to short strings for comparison. The
 * later tests cover the collector, which reads the manifests from a root directory and merges
 * their records, and the function that appends a single record.
 */
#include <gtest/gtest.h>

#include "base/src/json/codec.hpp"
#include "base/src/sha256.hpp"
#include "morvex/src/commands/chapters_cmd.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ch = morvex::commands::chapters_cmd;
using morvex_test::TempRepo;

namespace {

// "name@file:line" of each record, checking the fixed members on the way.
std::vector<std::string> listed(const ch::ExternalDependencies& deps, std::string_view digest = "d") {
  // The checks inside the loop are EXPECT, not ASSERT, so a bad record is reported and the rest of
  // the list is still built. A record covers one line, so start and end must agree. The digest is
  // compared as passed in: the parsers attach the caller's string, which is why a plain "d" will
  // do.
  std::vector<std::string> out;
  for (const auto& d : deps) {
    EXPECT_EQ(d.provenance, "computed");
    EXPECT_EQ(d.source.start_line, d.source.end_line);
    EXPECT_EQ(d.source.source_hash, std::string(digest));
    out.push_back(d.name + "@" + d.source.file + ":" + std::to_string(d.source.start_line));
  }
  return out;
}

using L = std::vector<std::string>;

}  // namespace

TEST(ExternalDependencies, CargoToml) {
  // The trailing numbers are the line numbers that the expectation refers to; adding or removing a
  // fixture line shifts those after it.
  const std::string cargo =
      "[package]\n"                                     // 1
      "name = \"demo\"\n"                               // 2
      "\n"                                              // 3
      "[dependencies]\n"                                // 4
      "# a comment = 1\n"                               // 5
      "serde = { version = \"1\" }\n"                   // 6
      "anyhow = \"1.0\"\n"                              // 7
      "local = { path = \"../local\" }\n"               // 8
      "\"quoted\" = \"2\"\n"                            // 9
      "   \n"                                           // 10
      "  tokio   =   \"1\"\r\n"                         // 11
      "#\n"                                             // 12
      "[dev-dependencies]\n"                            // 13
      "criterion = \"0.5\"\n"                           // 14
      "[workspace.dependencies]\n"                      // 15
      "hidden = \"1\"\n"                                // 16
      "[target.'cfg(unix)'.dependencies]\n"             // 17
      "libc = \"0.2\"\n";                               // 18
  EXPECT_EQ(listed(ch::cargo_toml_dependencies(cargo, "d")),
            (L{"serde@Cargo.toml:6", "anyhow@Cargo.toml:7", "quoted@Cargo.toml:9", "tokio@Cargo.toml:11"}));

  // Not TOML (a duplicate key): every assignment line of the section, path ones included.
  const std::string broken =
      "[dependencies]\nlocal = { path = \"x\" }\nlocal = \"1\"\n=\"empty name\"\nno_equals_sign\n"
      "[dependencies] # a header with a comment leaves the section\nafter = \"1\"\n";
  // Since the text cannot be parsed, lines are read one by one: both "local" lines count, though a
  // valid file would have its path entry skipped. A line with an empty name or without an equals
  // sign gives nothing, and "after" is missed because the section has already ended.
  EXPECT_EQ(listed(ch::cargo_toml_dependencies(broken, "d")), (L{"local@Cargo.toml:2", "local@Cargo.toml:3"}));
  EXPECT_TRUE(ch::cargo_toml_dependencies("", "d").empty());
}

TEST(ExternalDependencies, PackageJson) {
  const std::string json =
      "{\n"                                           // 1
      "  \"scripts\": { \"lint\": \"eslint\" },\n"    // 2
      "  \"devDependencies\": { \"react\": \"18\" },\n"  // 3
      "  \"dependencies\": {\n"                       // 4
      "    \"react\": \"18\",\n"                      // 5
      "    \"lint\": \"1\",\n"                        // 6
      "    \"@scope/pkg\": \"2\",\n"                  // 7
      "    \"\\u0061bc\": \"3\"\n"                    // 8: written escaped, found nowhere
      "  },\n"                                        // 9
      "  \"version\": \"1\"\n"                        // 10
      "}\n";
  // Sorted by key; each line is searched from the `dependencies` key on.
  EXPECT_EQ(listed(ch::package_json_dependencies(json, "d")),
            (L{"@scope/pkg@package.json:7", "abc@package.json:1", "lint@package.json:6", "react@package.json:5"}));

  // A key written only before the section (escaped inside it) still gets that line.
  EXPECT_EQ(listed(ch::package_json_dependencies("{\"abc\": 0,\n\"dependencies\": {\"\\u0061bc\": 1}}", "d")),
            (L{"abc@package.json:1"}));
  EXPECT_TRUE(ch::package_json_dependencies("{\"dependencies\": {\"x\": 1}}\n\"a\"", "d").empty());  // text after
  EXPECT_EQ(listed(ch::package_json_dependencies("{\"x\": 1,\n\"dependencies\":\n{\"x\": 1}}", "d")),
            (L{"x@package.json:3"}));
  // Only members of the section become records: the quoted z inside the note and the later key "z"
  // both lie outside it.
  EXPECT_EQ(listed(ch::package_json_dependencies("{\"dependencies\":\n{\"y\": 1}, \"note\": \"\\\"z\\\"\",\n"
                                                 "\"z\": 0}", "d")),
            (L{"y@package.json:2"}));
  // Covers empty input, a root that is not an object, a section of the wrong type or without
  // members, and an unclosed root object. In the final case the section key is repeated and its
  // last value is a number, so the earlier object is not used.
  for (const char* none : {"", "[]", "{\"dependencies\": []}", "{\"dependencies\": null}", "{\"dependencies\": {}}",
                           "{\"dependencies\": {\"a\": 1}", "{\"dependencies\": {\"a\": 1}, \"dependencies\": 3}"}) {
    // Streams the input into the failure message, since the loop would otherwise not show which
    // case failed.
    EXPECT_TRUE(ch::package_json_dependencies(none, "d").empty()) << none;
  }
  // The last of a repeated key counts.
  EXPECT_EQ(listed(ch::package_json_dependencies("{\"dependencies\": 3,\n\"dependencies\": {\"b\": 1}}", "d")),
            (L{"b@package.json:2"}));
}

TEST(ExternalDependencies, PyprojectToml) {
  // A name ends where the version, extras or spacing begins: "requests>=2.0" gives requests and
  // "rich[jupyter] ~= 13.0" gives rich, while the dot in "zope.interface" is kept. The number 7 is
  // not a string and is passed over.
  const std::string toml =
      "[project]\n"                              // 1
      "name = \"demo\"\n"                        // 2
      "dependencies = [\n"                       // 3
      "  \"requests>=2.0\",\n"                   // 4
      "  \"rich[jupyter] ~= 13.0\",\n"           // 5
      "  \"zope.interface\",\n"                  // 6
      "  7,\n"                                   // 7
      "  \">=1 weird\",\n"                       // 8: no name
      "  \"multi\\u0020line\",\n"                // 9: written escaped, found nowhere
      "]\n";
  EXPECT_EQ(listed(ch::pyproject_dependencies(toml, "d")),
            (L{"requests@pyproject.toml:4", "rich@pyproject.toml:5", "zope.interface@pyproject.toml:6",
               "multi@pyproject.toml:1"}));
  // In turn: empty text, a broken header, a string where an array is needed, a dependency array
  // outside the project table, and a project that is not a table.
  for (const char* none : {"", "[project\n", "[project]\ndependencies = \"x\"\n", "dependencies = [\"a\"]\n",
                           "project = 3\n"}) {
    EXPECT_TRUE(ch::pyproject_dependencies(none, "d").empty()) << none;
  }
}

TEST(ExternalDependencies, GoMod) {
  // Mixes the one-line form of require with the block form, and adds near misses: "requirex" is a
  // different word, a bare "require" names no module, and replace is another directive.
  const std::string gomod =
      "module example.com/demo\n"                            // 1
      "\n"                                                   // 2
      "require github.com/pkg/errors v0.9.1\n"               // 3
      "require (\n"                                          // 4
      "\tgolang.org/x/sys v0.1.0 // indirect\n"              // 5
      "\t// a comment names no module\n"                     // 6
      "\tgithub.com/pkg/errors v0.9.1\n"                     // 7
      ")\n"                                                  // 8
      "require (\n"                                          // 9
      "  example.com/other v1\n"                             // 10
      "require (\n"                                          // 11: opens again, yields nothing
      ")\n"                                                  // 12
      "requirex example.com/no v1\n"                         // 13
      "require\n"                                            // 14
      "replace example.com/a => ./a\n";                      // 15
  EXPECT_EQ(listed(ch::go_mod_dependencies(gomod, "d")),
            (L{"github.com/pkg/errors@go.mod:3", "golang.org/x/sys@go.mod:5", "github.com/pkg/errors@go.mod:7",
               "example.com/other@go.mod:10"}));
}

TEST(ExternalDependencies, CollectedFromTheRootSortedOncePerManifest) {
  TempRepo repo;
  // A root without manifests is not an error; the list is simply empty.
  EXPECT_TRUE(ch::external_dependencies(repo.root).empty());
  repo.write("Cargo.toml", "[dependencies]\nserde = \"1\"\nzeta = \"1\"\n");
  repo.write("package.json", "{\"dependencies\": {\"serde\": \"1\", \"alpha\": \"2\"}}");
  repo.write("go.mod", "require (\n\tb.io/x v1\n\tb.io/x v2\n)\n");
  repo.write("pyproject.toml", "[project\n");  // not TOML: nothing
  const auto deps = ch::external_dependencies(repo.root);
  std::vector<std::string> names;
  for (const auto& d : deps) names.push_back(d.name + "@" + d.source.file + ":" + std::to_string(d.source.start_line));
  // Repeats are dropped within a manifest, not across them: "serde" stays once for Cargo.toml and
  // once for package.json. The merged list is ordered by name, whichever manifest a record came
  // from.
  EXPECT_EQ(names, (L{"alpha@package.json:1", "b.io/x@go.mod:2", "serde@Cargo.toml:2", "serde@package.json:1",
                      "zeta@Cargo.toml:3"}));
  // The first record is "alpha", and its hash covers the whole text of package.json, not just its
  // own line. The literal must therefore match the one written above byte for byte.
  EXPECT_EQ(deps.front().source.source_hash,
            base::sha256::hex_digest("{\"dependencies\": {\"serde\": \"1\", \"alpha\": \"2\"}}"));
  EXPECT_EQ(base::json::codec::to_json(deps.front()),
            "{\n  \"name\": \"alpha\",\n  \"source\": {\n    \"file\": \"package.json\",\n    \"start_line\": 1,\n"
            "    \"end_line\": 1,\n    \"source_hash\": \"" +
                base::sha256::hex_digest("{\"dependencies\": {\"serde\": \"1\", \"alpha\": \"2\"}}") +
                "\"\n  },\n  \"provenance\": \"computed\"\n}");

  // A manifest that is a link to a device, or not UTF-8, gives nothing.
  std::filesystem::remove(repo.root / "Cargo.toml");
  // The old file has to be removed first, because a symlink cannot be created over an existing
  // path. Reading /dev/zero never reaches an end, so a collector that read it whole would not
  // return.
  std::filesystem::create_symlink("/dev/zero", repo.root / "Cargo.toml");
  // The byte 0xFF cannot occur in valid UTF-8. The space after it also ends the hex escape, which
  // would otherwise take in any hex digits that followed.
  repo.write("go.mod", "require b.io/\xff v1\n");
  names.clear();
  for (const auto& d : ch::external_dependencies(repo.root)) names.push_back(d.name);
  // Only package.json still yields records, so "serde" now appears once; one unusable manifest
  // does not spoil the others.
  EXPECT_EQ(names, (L{"alpha", "serde"}));
}

TEST(ExternalDependencies, LinesSaturateAtTheLargest32BitValue) {
  ch::ExternalDependencies list;
  ch::push_external_dependency(list, "a", "go.mod", 0, "d");
  // 4294967294 + 1 is 4294967295, the largest value that fits in 32 bits, so this is the last
  // index stored exactly.
  ch::push_external_dependency(list, "b", "go.mod", 4294967294ull, "d");
  ch::push_external_dependency(list, "c", "go.mod", 4294967295ull, "d");
  // Adding one to the largest 64-bit value wraps to 0, so a limit applied only after a plain
  // addition would miss this case.
  ch::push_external_dependency(list, "d", "go.mod", ~0ull, "d");
  // An empty name appends nothing, which is why five calls leave four records.
  ch::push_external_dependency(list, "", "go.mod", 3, "d");
  EXPECT_EQ(listed(list), (L{"a@go.mod:1", "b@go.mod:4294967295", "c@go.mod:4294967295", "d@go.mod:4294967295"}));
}
