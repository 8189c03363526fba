// The bundle's manifest.json and architecture.json as the governance export reads them:
// skipped keys, required keys, both empty forms of a freshness dimension, counts, the
// array form and every error text with its place.

#include <string>

#include <gtest/gtest.h>

#include "src/model/architecture_export.hpp"

namespace {

namespace ae = olvet::model::architecture_export;

// The manifest as the code-mapping tool writes it, with every key the reader skips.
constexpr const char* kWrittenManifest = R"({
  "schema": "morvex-architecture-docs/1",
  "architecture_schema": "morvex-architecture/1",
  "source_commit": "abc123",
  "morvex_version": "0.6.0",
  "extractor_version": "0.4.27",
  "profile": "ai",
  "format": "both",
  "inputs": [
    {
      "path": "src/a.rs",
      "digest": "00ff"
    }
  ],
  "documents": [
    {
      "path": "HEALTH.md",
      "sha256": "11"
    },
    {
      "path": "README.md",
      "sha256": "22"
    }
  ]
})";

// Keys such as "inputs", "morvex_version" and each document's "sha256" are passed over, so a
// manifest with additional keys still reads. The documents keep their file order.
TEST(ArchitectureBundleReader, ReadsTheWrittenManifestAndSkipsWhatItDoesNotUse) {
  auto m = ae::parse_bundle_manifest(kWrittenManifest);
  ASSERT_TRUE(m.ok()) << m.message();
  EXPECT_EQ(*m, (ae::MorvexBundleManifest{"morvex-architecture-docs/1",
                                          "morvex-architecture/1",
                                          "abc123",
                                          "ai",
                                          {{"HEALTH.md"}, {"README.md"}}}));
  // The array form: the five values in declaration order.
  auto a = ae::parse_bundle_manifest(R"(["s", "a", "", "AI", [{"path": "x"}, ["y"]]])");
  ASSERT_TRUE(a.ok()) << a.message();
  // Object and array forms may be mixed within one list: {"path": "x"} and ["y"] both become a
  // document. The profile keeps its capitals and the empty commit is accepted.
  EXPECT_EQ(*a, (ae::MorvexBundleManifest{"s", "a", "", "AI", {{"x"}, {"y"}}}));
  // A required key has to be present, but its text or list may be empty.
  auto empty_documents = ae::parse_bundle_manifest(R"({"schema":"","architecture_schema":"","source_commit":"",)"
                                                   R"("profile":"","documents":[]})");
  ASSERT_TRUE(empty_documents.ok()) << empty_documents.message();
  EXPECT_TRUE(empty_documents->documents.empty());
}

// One refused input: a label for failure output, the text to parse, and the complete message
// expected, including its line and column.
struct Refusal {
  const char* name;
  std::string text;
  std::string message;
};

TEST(ArchitectureBundleReader, RefusesAManifestThatDoesNotFitWithThePlace) {
  // The prefix takes 18 columns, so column 146 in the expected message is the 128th opening
  // bracket, or level 129 when the outer object is counted. The limit therefore holds even for a
  // value under a key that is otherwise skipped.
  const std::string deep = R"({"schema":"s","x":)" + std::string(129, '[') + std::string(129, ']') + "}";
  // The columns follow a pattern. A missing key is reported at the closing brace, since only there
  // is it known to be absent: the first text is 75 characters long, giving column 75. A wrong type
  // is reported where the value starts, as with null at column 88. A repeated key is reported at
  // its opening quote, column 15. An array that is too short points at its closing bracket, and
  // one that is too long points at the first extra value.
  const Refusal cases[] = {
      {"no profile", R"({"schema":"s","architecture_schema":"a","source_commit":"c","documents":[]})",
       "missing field `profile` at line 1 column 75"},
      {"declaration order names schema first", R"({"profile":"ai","source_commit":"c","architecture_schema":"a"})",
       "missing field `schema` at line 1 column 62"},
      {"a key given twice, even with equal values", R"({"schema":"s","schema":"s"})",
       "duplicate field `schema` at line 1 column 15"},
      {"a document without its path", R"({"schema":"s","architecture_schema":"a","source_commit":"c","profile":"ai",)"
                                      R"("documents":[{"sha256":"00"}]})",
       "missing field `path` at line 1 column 103"},
      {"null documents", R"({"schema":"s","architecture_schema":"a","source_commit":"c","profile":"ai","documents":null})",
       "invalid type: null, expected a sequence at line 1 column 88"},
      {"a key in other letter case is another key",
       R"({"Schema":"s","architecture_schema":"a","source_commit":"c","profile":"ai","documents":[]})",
       "missing field `schema` at line 1 column 90"},
      {"null is never an absent text", R"({"schema":null})", "invalid type: null, expected a string at line 1 column 11"},
      {"text after the object", R"({"schema":"s","architecture_schema":"a","source_commit":"c","profile":"ai","documents":[]} x)",
       "trailing characters at line 1 column 92"},
      {"an array one short", R"(["s","a","c","ai"])",
       "invalid length 4, expected struct MorvexBundleManifest with 5 elements at line 1 column 18"},
      {"an array one long", R"(["s","a","c","ai",[],"more"])", "trailing characters at line 1 column 22"},
      {"a document array too long", R"(["s","a","c","ai",[["p","q"]]])", "trailing characters at line 1 column 25"},
      {"not a record", R"("manifest")", "invalid type: string \"manifest\", expected struct MorvexBundleManifest at line 1 column 1"},
      {"nesting past 128 inside a skipped value", deep, "recursion limit exceeded at line 1 column 146"},
  };
  for (const auto& c : cases) {
    auto m = ae::parse_bundle_manifest(c.text);
    ASSERT_FALSE(m.ok()) << c.name;
    // The whole message is compared, so a change in wording or in how columns are counted fails
    // here.
    EXPECT_EQ(m.message(), c.message) << c.name;
  }
  // Invalid UTF-8 inside a text or a key fails in the reader, whatever its wording.
  EXPECT_FALSE(ae::parse_bundle_manifest("{\"schema\":\"\xff\"}").ok());
  // C3 opens a two-byte sequence, but a quote follows it, so the key is broken off in the middle
  // of a character.
  EXPECT_FALSE(ae::parse_bundle_manifest("{\"sch\xc3\":\"s\"}").ok());
}

// A bare member without outer braces, for use by the helper below. Its length enters into the
// expected columns of the refusal cases, so editing it shifts them.
constexpr const char* kProject = R"("project":{"name":"demo","source_commit":"c0ffee","languages":["rust"]})";

// The caller's text has to begin with a comma, or be empty. The fixed part fills columns 1 to 105,
// so the caller's text starts at column 106; with empty text that column holds the closing brace.
std::string architecture(const std::string& rest) {
  return std::string(R"({"schema":"morvex-architecture/1",)") + kProject + rest + "}";
}

// A dimension that is absent must equal a value-initialised struct, while one that is present but
// empty gets the status "unknown", the provenance "computed" and zero counts.
TEST(ArchitectureBundleReader, KeepsTheTwoEmptyFormsOfAFreshnessDimensionApart) {
  const ae::MorvexProjectionFreshness no_projection{};
  const ae::MorvexDocumentationFreshness no_documentation{};
  const ae::MorvexProjectionFreshness present_projection{"unknown", "computed", 0, {}};
  const ae::MorvexDocumentationFreshness present_documentation{"unknown", "computed", 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::string freshness;
    ae::MorvexFreshness expected;
  };
  // In the array form, position decides: [] holds no projection, whereas [[]] holds an empty one
  // as its first element. A short array such as ["fresh","computed",7] leaves the remaining list
  // empty. The count 18446744073709551615 is the largest 64-bit value and has to come through
  // exactly.
  const Case cases[] = {
      {"no freshness key", "", {no_projection, no_documentation}},
      {"an empty freshness object", R"(,"freshness":{})", {no_projection, no_documentation}},
      {"an empty freshness array", R"(,"freshness":[])", {no_projection, no_documentation}},
      {"an empty projection object", R"(,"freshness":{"projection":{}})", {present_projection, no_documentation}},
      {"an empty projection array", R"(,"freshness":[[]])", {present_projection, no_documentation}},
      {"both present, empty", R"(,"freshness":{"authored_documentation":{},"projection":{}})",
       {present_projection, present_documentation}},
      {"filled as the writer writes them",
       R"(,"freshness":{"projection":{"status":"stale","provenance":"computed","checked_files":12,)"
       R"("stale_files":["a","b","c"]},"authored_documentation":{"status":"complete","provenance":"computed",)"
       R"("fresh":1,"verified":2,"stale":3,"unavailable":4,"unsupported":18446744073709551615}})",
       {{"stale", "computed", 12, {"a", "b", "c"}}, {"complete", "computed", 1, 2, 3, 4, 18446744073709551615ULL}}},
      {"a partial array form", R"(,"freshness":[["fresh","computed",7]])",
       {{"fresh", "computed", 7, {}}, no_documentation}},
  };
  for (const auto& c : cases) {
    // The subsystems key is added in each case because the reader refuses data without it.
    auto a = ae::parse_architecture(architecture(c.freshness + R"(,"subsystems":[])"));
    ASSERT_TRUE(a.ok()) << c.name << ": " << a.message();
    EXPECT_EQ(a->freshness, c.expected) << c.name;
  }
}

// Skipped keys appear at several levels here: "coverage" and "flows" at the top, "declared" in a
// subsystem and "language" in a file.
TEST(ArchitectureBundleReader, ReadsSubsystemsWithTheirFilesInFileOrder) {
  auto a = ae::parse_architecture(architecture(
      R"(,"coverage":{"production_files":3},"subsystems":[{"name":"Core engine","declared":true,)"
      R"("files":[{"path":"src/core/a.rs","language":"rust"},{"path":"src/core/a.rs"}]},{"name":"","files":[]}],)"
      R"("flows":[])"));
  ASSERT_TRUE(a.ok()) << a.message();
  EXPECT_EQ(a->schema, "morvex-architecture/1");
  EXPECT_EQ(a->project.source_commit, "c0ffee");
  // A path given twice stays twice, and a subsystem with an empty name and no files is kept.
  EXPECT_EQ(a->subsystems,
            (std::vector<ae::MorvexSubsystem>{{"Core engine", {{"src/core/a.rs"}, {"src/core/a.rs"}}}, {"", {}}}));
}

TEST(ArchitectureBundleReader, RefusesArchitectureDataThatDoesNotFitWithThePlace) {
  // Counts must be whole numbers from 0 to 2^64 - 1. The value 18446744073709551616 is one too
  // large, so it is treated as floating point and refused for its type. The array form without
  // subsystems reports length 3 although two values were given: the missing freshness is optional
  // and filled by default, so the first gap that counts is the fourth element. A project array has
  // room for one value, the source commit, so "d" at column 11 is already too many.
  const Refusal cases[] = {
      {"null freshness", architecture(R"(,"freshness":null,"subsystems":[])"),
       "invalid type: null, expected struct MorvexFreshness at line 1 column 119"},
      {"a negative count", architecture(R"(,"freshness":{"projection":{"checked_files":-1}},"subsystems":[])"),
       "invalid value: integer `-1`, expected u64 at line 1 column 150"},
      {"a fractional count", architecture(R"(,"freshness":{"projection":{"checked_files":2.5}},"subsystems":[])"),
       "invalid type: floating point `2.5`, expected u64 at line 1 column 150"},
      {"a count as text", architecture(R"(,"freshness":{"authored_documentation":{"fresh":"3"}},"subsystems":[])"),
       "invalid type: string \"3\", expected u64 at line 1 column 154"},
      {"a count past 64 bits",
       architecture(R"(,"freshness":{"projection":{"checked_files":18446744073709551616}},"subsystems":[])"),
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 150"},
      {"no subsystems", architecture(""), "missing field `subsystems` at line 1 column 106"},
      {"a subsystem without files", architecture(R"(,"subsystems":[{"name":"x"}])"),
       "missing field `files` at line 1 column 132"},
      {"text after the object", architecture(R"(,"subsystems":[])") + "}",
       "trailing characters at line 1 column 123"},
      {"the array form without subsystems", R"(["morvex-architecture/1",{"source_commit":""}])",
       "invalid length 3, expected struct MorvexArchitecture with 4 elements at line 1 column 46"},
      {"the array form without project", R"(["morvex-architecture/1"])",
       "invalid length 1, expected struct MorvexArchitecture with 4 elements at line 1 column 25"},
      {"a project array too long", R"(["s",["c","d"],{},[]])", "trailing characters at line 1 column 11"},
      {"a file array one short", R"(["s",["c"],{},[["n",[[]]]]])",
       "invalid length 0, expected struct MorvexFile with 1 element at line 1 column 23"},
  };
  for (const auto& c : cases) {
    auto a = ae::parse_architecture(c.text);
    ASSERT_FALSE(a.ok()) << c.name;
    // Comparing the position as well shows that errors inside nested records are placed in the
    // whole text, not relative to the record.
    EXPECT_EQ(a.message(), c.message) << c.name;
  }
}

}  // namespace
