#include "tarnwick/src/capability.hpp"

#include <gtest/gtest.h>

namespace cap = tarnwick::capability;
using L = tarnwick::semantic_language::SemanticLanguage;

TEST(Capability, ManifestShape) {
  const cap::ManifestV1 m = cap::manifest_v1();
  EXPECT_EQ(m.schema, "1");
  EXPECT_EQ(m.version, "0.4.27");
  ASSERT_EQ(m.rows.size(), 7u);
  const char* ids[] = {"rust", "go", "python", "javascript", "typescript", "cpp", "swift"};
  const char* names[] = {"Rust", "Go", "Python", "JavaScript", "TypeScript", "C/C++", "Swift"};
  const char* tags[] = {"lang-rust", "lang-go", "lang-python", "lang-javascript", "lang-javascript", "lang-cpp",
                        "lang-swift"};
  for (std::size_t i = 0; i < m.rows.size(); ++i) {
    const auto& row = m.rows[i];
    EXPECT_EQ(row.identifier, ids[i]);
    EXPECT_EQ(row.display_name, names[i]);
    EXPECT_EQ(row.family_tag, tags[i]);
    ASSERT_EQ(row.primitives.size(), 10u);
    ASSERT_EQ(row.detectors.size(), 9u);
    EXPECT_EQ(row.primitives.front().primitive, "function_def");
    EXPECT_EQ(row.primitives.back().primitive, "field_access");
    EXPECT_EQ(row.detectors.front().detector, "state");
    EXPECT_EQ(row.detectors.back().detector, "logic");
    // The table is indexed by language.
    EXPECT_EQ(static_cast<std::size_t>(cap::capability_table()[i].language), i);
  }
  EXPECT_EQ(cap::manifest_v1(), m);
}

TEST(Capability, SupportLevels) {
  // One letter per language (Rust, Go, Python, JavaScript, TypeScript, C/C++, Swift):
  // f/p/n for primitives, a/d/u for detectors.
  const char* primitives[] = {"fffffff", "fffffff", "fffffff", "fffffff", "fffffff",
                              "fffffff", "fffffff", "fffffff", "fnnnnnn", "fppffnn"};
  const char* detectors[] = {"adddddd", "adddddd", "aadaaaa", "auuuuuu", "adddddd",
                             "adddddd", "adddddd", "adddddd", "adddddd"};
  const cap::ManifestV1 m = cap::manifest_v1();
  for (std::size_t lang = 0; lang < 7; ++lang) {
    for (std::size_t p = 0; p < 10; ++p) {
      EXPECT_EQ(m.rows[lang].primitives[p].support[0], primitives[p][lang]) << lang << " " << p;
    }
    for (std::size_t d = 0; d < 9; ++d) {
      EXPECT_EQ(m.rows[lang].detectors[d].support[0], detectors[d][lang]) << lang << " " << d;
    }
  }
  EXPECT_EQ(m.rows[1].primitives[9].support, "partial");
  EXPECT_EQ(m.rows[3].detectors[3].support, "unavailable");
}

TEST(Capability, Notes) {
  const cap::ManifestV1 m = cap::manifest_v1();
  for (std::size_t lang = 0; lang < 7; ++lang) {
    for (const auto& d : m.rows[lang].detectors) {
      if (lang == 0 || d.support == "active") EXPECT_EQ(d.note, "") << lang << " " << d.detector;
      else EXPECT_NE(d.note, "") << lang << " " << d.detector;
    }
  }
  EXPECT_EQ(m.rows[1].detectors[0].note, "Source-text heuristics only; no AST.");
  EXPECT_EQ(m.rows[2].detectors[2].note, "Shared semantic path only.");
  EXPECT_EQ(m.rows[6].detectors[3].note, "Rust-specific AST detector.");
  EXPECT_EQ(m.rows[4].detectors[5].note, "Name-pattern heuristics via tarnwick; no type inference.");
  EXPECT_EQ(m.rows[0].primitives[0].note, "");
  EXPECT_EQ(m.rows[0].primitives[4].note,
            "? operator tagged as RustQuestionMark (informational, scores 0 in cognitive complexity).");
  EXPECT_EQ(m.rows[3].primitives[1].note, "");
  EXPECT_EQ(m.rows[5].primitives[9].note, "C++ member access extraction is not implemented.");
  EXPECT_EQ(m.rows[6].primitives[2].note, "open/public \u2192 Public; internal or none \u2192 Internal; "
                                          "private/fileprivate \u2192 Private.");
}

TEST(Capability, Completeness) {
  EXPECT_EQ(cap::capability_completeness(L::Rust), 1.0f);
  EXPECT_NEAR(cap::capability_completeness(L::Go), 0.71f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Python), 0.6f * 0.85f + 0.4f * (4.0f / 9.0f), 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Python), 0.6878f, 1e-4);
  EXPECT_NEAR(cap::capability_completeness(L::JavaScript), 0.74f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::TypeScript), 0.74f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Cpp), 0.68f, 1e-6);
  EXPECT_NEAR(cap::capability_completeness(L::Swift), 0.68f, 1e-6);
}
