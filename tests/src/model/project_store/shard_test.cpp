/*
 * Checks how a record id becomes a file name and how record_path places that name in its kind's
 * directory, with exact expected strings, so a change to the hash or the layout fails here.
 */
#include "src/model/project_store/shard.hpp"

#include <gtest/gtest.h>

namespace shard = olvet::model::project_store::shard;
using shard::RecordKind;

// Ids made of ASCII letters, digits, dot, underscore and hyphen pass unchanged; any other gets
// underscores plus a hyphen and 16 hex digits, and so does the empty id.
TEST(RecordPaths, SafeFilenameKeepsPlainIdsAndHashesTheRest) {
  struct Case {
    std::string id, stem;
  } cases[] = {
      {"ISS-12", "ISS-12"},
      {"DEC-3", "DEC-3"},
      {"a.b_C-9", "a.b_C-9"},
      {"a b", "a_b-e63f991904833892"},
      {"x/y", "x_y-becfa9197f2d6333"},
      {"\xC3\xA9" "1", "_1-5feb521c1dfb4b90"},  // é: one underscore for its two bytes, hash over both
      {"", "-cbf29ce484222325"},
      {"..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(shard::safe_filename(c.id), c.stem) << c.id;
  // Ids that differ only in replaced characters stay apart.
  EXPECT_NE(shard::safe_filename("a b"), shard::safe_filename("a/b"));
  // Six characters cover the one underscore for Ω, then "mega" and the hyphen, leaving the hash
  // digits unchecked.
  EXPECT_EQ(shard::safe_filename("Ωmega").substr(0, 6), "_mega-") << "letters outside ASCII are replaced";
}

TEST(RecordPaths, EveryKindHasItsDirectoryUnderRecords) {
  struct Case {
    RecordKind kind;
    std::string id, path;
  } cases[] = {
      {RecordKind::Issue, "ISS-12", "/r/.olvet/records/issues/ISS-12.rec"},
      {RecordKind::Decision, "DEC-3", "/r/.olvet/records/decisions/DEC-3.rec"},
      {RecordKind::Milestone, "M1", "/r/.olvet/records/milestones/M1.rec"},
      {RecordKind::Epic, "CORE", "/r/.olvet/records/epics/CORE.rec"},
      {RecordKind::Person, "alice", "/r/.olvet/records/people/alice.rec"},
      {RecordKind::Person, "", "/r/.olvet/records/people/-cbf29ce484222325.rec"},
  };
  for (const auto& c : cases) EXPECT_EQ(shard::record_path("/r/.olvet", c.kind, c.id).string(), c.path) << c.id;
  // No id reaches outside its kind's directory.
  for (const char* id : {"../x", "a/../../b", "/etc/passwd", ".."}) {
    // safe_filename leaves ".." as it is, so the added extension is what turns it into the
    // ordinary name "...rec".
    const auto p = shard::record_path("/r/.olvet", RecordKind::Issue, id);
    EXPECT_EQ(p.parent_path().string(), "/r/.olvet/records/issues") << id;
    EXPECT_NE(p.filename().string(), "..") << id;
  }
  // The table above is written by hand, so a sixth kind would only show up in this count.
  EXPECT_EQ(shard::all_record_kinds.size(), 5u);
  EXPECT_EQ(shard::record_kind_dir(shard::all_record_kinds[4]), "people");
}
