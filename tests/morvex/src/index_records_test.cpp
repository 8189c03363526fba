#include "morvex/src/index.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace idx = morvex::index;
using base::json::codec::from_json;
using base::json::codec::to_json;

namespace {

template <class T>
std::string read_error(std::string_view text) {
  auto r = from_json<T>(text);
  return r ? "ok" : r.message();
}

// Written, read back and written again: the same record and the same bytes.
template <class T>
void expect_round_trip(const T& value, const char* name) {
  const std::string text = to_json(value);
  auto back = from_json<T>(std::string_view(text));
  ASSERT_TRUE(back.ok()) << name << ": " << back.message() << "\n" << text;
  EXPECT_EQ(*back, value) << name;
  EXPECT_EQ(to_json(*back), text) << name;
  EXPECT_TRUE(nlohmann::json::accept(text)) << name;
}

idx::ProjectIndex sample_project() {
  idx::ProjectIndex p;
  p.name = "demo";
  p.one_liner = "A demo.";
  p.language_primary = "rust";
  p.languages = {"rust"};
  p.total_files = 2;
  p.total_lines = 18446744073709551615ULL;
  p.subsystems = {"core"};
  p.entry_points = {"src/main.rs"};
  p.generated_at = "2024-05-01T09:30:00Z";
  p.tarnwick_version = "0.1.0";
  p.file_hashes = {{"src/a/b.rs", "binary"}, {"src/a.rs", "unreadable"}, {"Z.rs", "e3b0"}, {"a.rs", "00"}};
  p.generated_at_commit = "abc";
  return p;
}

}  // namespace

TEST(ProjectIndexRecord, WrittenFormAndRoundTrip) {
  idx::ProjectIndex p = sample_project();
  EXPECT_EQ(to_json(p), R"({
  "name": "demo",
  "one_liner": "A demo.",
  "language_primary": "rust",
  "languages": [
    "rust"
  ],
  "total_files": 2,
  "total_lines": 18446744073709551615,
  "subsystems": [
    "core"
  ],
  "entry_points": [
    "src/main.rs"
  ],
  "generated_at": "2024-05-01T09:30:00Z",
  "tarnwick_version": "0.1.0",
  "file_hashes": {
    "Z.rs": "e3b0",
    "a.rs": "00",
    "src/a.rs": "unreadable",
    "src/a/b.rs": "binary"
  },
  "generated_at_commit": "abc"
})");
  expect_round_trip(p, "without note");
  p.flat_repo_note = "grouped by top-level directory";
  p.file_hashes.clear();
  const std::string text = to_json(p);
  EXPECT_NE(text.find("\"flat_repo_note\": \"grouped by top-level directory\",\n  \"file_hashes\": {},"),
            std::string::npos)
      << text;
  expect_round_trip(p, "with note, empty hashes");
}

TEST(ProjectIndexRecord, ReadingRules) {
  const std::string full = to_json(sample_project());
  auto without = [&](const std::string& key) {
    auto tree = nlohmann::ordered_json::parse(full);
    tree.erase(key);
    return tree.dump(2);
  };
  auto with = [&](const std::string& key, const nlohmann::ordered_json& value) {
    auto tree = nlohmann::ordered_json::parse(full);
    tree[key] = value;
    return tree.dump(2);
  };
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"no note", without("flat_repo_note"), "ok"},
      {"null note", with("flat_repo_note", nullptr), "ok"},
      {"an extra key of a later version", with("future", {{"x", {1, 2}}}), "ok"},
      {"no file_hashes", without("file_hashes"), "missing field `file_hashes` at line 19 column 1"},
      {"no generated_at_commit", without("generated_at_commit"),
       "missing field `generated_at_commit` at line 24 column 1"},
      {"total_files past 32 bits", with("total_files", 4294967296ULL),
       "invalid value: integer `4294967296`, expected u32 at line 8 column 18"},
      {"negative total_lines", with("total_lines", -1),
       "invalid value: integer `-1`, expected u64 at line 9 column 18"},
      {"a list of the wrong type", with("languages", "rust"),
       "invalid type: string \"rust\", expected a sequence at line 5 column 16"},
      {"a number as a fingerprint", with("file_hashes", {{"a.rs", 1}}),
       "invalid type: integer `1`, expected a string at line 19 column 13"},
      {"a key twice", "{\"name\":\"a\",\"name\":\"b\"}", "duplicate field `name` at line 1 column 13"},
      {"the top level as a string", "\"demo\"", "invalid type: string \"demo\", expected struct ProjectIndex at line 1 column 1"},
      {"an array of 12 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{}])",
       "invalid length 12, expected struct ProjectIndex with 13 elements at line 1 column 45"},
      {"an array of 13 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c"])", "ok"},
      {"an array of 14 values", R"(["n","o","rust",[],1,2,[],[],"t","v",null,{},"c",1])",
       "trailing characters at line 1 column 50"},
      {"empty file", "", "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<idx::ProjectIndex>(c.text), c.expected) << c.name;
  auto note = from_json<idx::ProjectIndex>(std::string_view(with("flat_repo_note", nullptr)));
  ASSERT_TRUE(note.ok());
  EXPECT_EQ(note->flat_repo_note, std::nullopt);
  auto big = from_json<idx::ProjectIndex>(std::string_view(with("total_lines", 18446744073709551615ULL)));
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->total_lines, 18446744073709551615ULL);
}
