// Record files on disk: the envelope, store.meta, the whole-store load with its
// quarantine and the write by difference.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/unicode.hpp"
#include "base/src/toml/toml_render.hpp"
#include "base/src/toml/toml_value.hpp"
#include "src/model/project_store/io.hpp"
#include "src/model/project_store/shard.hpp"
#include "src/model/project_store/store_changes.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace fs = std::filesystem;
namespace shard = olvet::model::project_store::shard;
namespace store_changes = olvet::model::project_store::store_changes;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
namespace toml_value = base::toml::toml_value;
namespace toml_render = base::toml::toml_render;
using olvet::model::project_store::issue_types::IssueRecord;
using olvet::model::project_store::people_types::PersonRecord;
using shard::RecordKind;
using shard::StoreMeta;

namespace {

// A file that can't be read gives the same empty string as an empty file, so a test that cares
// about the difference has to check for the file itself.
std::string slurp(const fs::path& p) { return base::atomic_file::read_file(p).value_or(std::string()); }

// Makes the folders first, so tests can put files into a store that has not been written yet. A
// failed ASSERT leaves only this helper; the calling test goes on.
void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(base::atomic_file::write_file_atomic(p, bytes).ok()) << p;
}

// The decompressed text of a store file.
std::string text_of(const fs::path& p) { return shard::decompress(slurp(p), shard::max_record_bytes).value_or("?"); }

// Compresses the text as given and leaves its header alone. Tests use this to store records whose
// checksum no longer fits.
void put_text(const fs::path& p, std::string_view text) { put(p, shard::compress(text).value()); }

// Two optional fields are left out, so the written record has exactly three keys, which the tests
// below spell out byte for byte.
PersonRecord ann() { return PersonRecord{"u1", "Ann", std::nullopt, "Lead", std::nullopt}; }

// A small store with a record of every kind.
types::ProjectStore small_store() {
  types::ProjectStore s = types::ProjectStore::create("demo", "Demo");
  // In this store entries[0] is ISS-1. After a load it is ISS-07, because records come back in
  // file name order and "ISS-07.rec" sorts before "ISS-1.rec".
  s.issues.entries = {samples::minimal_issue(), samples::full_issue()};
  s.decisions.entries = {samples::minimal_decision()};
  s.milestones.entries = {samples::full_milestone()};
  s.epics.entries = {{"OPS", "Ops", std::nullopt, std::nullopt}};
  s.people.entries = {ann()};
  return s;
}

// Gives 0 both for a generation of 0 and for a store.meta that can't be read, so a result of 0
// does not prove that the file is there.
std::uint64_t disk_generation(const fs::path& dir) {
  auto m = shard::read_shard<StoreMeta>(dir / "store.meta");
  return m ? m->metadata.generation : 0;
}

std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a missing folder yields the end iterator and so an empty list instead of
  // an exception.
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the list with a fixed
  // one.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// ----- envelope ----------------------------------------------------------------------

template <class T>
void expect_round_trip(const T& value, const char* what) {
  // Writes the value in both formats over the same file and reads it back. The folder does not
  // exist at first, so write_shard has to create it too.
  base_test::TempDir tmp;
  for (std::uint32_t wire : {2u, 3u}) {
    const fs::path p = tmp.path / "records" / "x" / "R.rec";
    ASSERT_TRUE(shard::write_shard(p, value, wire).ok()) << what;
    auto back = shard::read_shard<T>(p);
    ASSERT_TRUE(back.ok()) << what << " format " << wire << ": " << back.message();
    EXPECT_TRUE(*back == value) << what << " format " << wire;
    // The record must be the one entry in its folder: a temporary or lock file left behind would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1) << what;
  }
}

TEST(RecordEnvelope, EveryStoredTypeRoundTripsInBothFormats) {
  expect_round_trip(samples::full_issue(), "full issue");
  expect_round_trip(samples::minimal_issue(), "minimal issue");
  expect_round_trip(samples::full_decision(), "decision");
  expect_round_trip(samples::full_milestone(), "milestone");
  expect_round_trip(olvet::model::project_store::milestone_types::EpicRecord{"OPS", "Ops", "d", "MS-1"}, "epic");
  expect_round_trip(samples::full_person(), "person");
  StoreMeta meta = StoreMeta::from_store(samples::full_store());
  // The sample store leaves this section empty, so it is filled here to be covered by the round
  // trip as well.
  meta.model_tier_map.cheap = {"haiku"};
  expect_round_trip(meta, "store meta");
}

// Pins the stored text byte for byte. Format 2 writes the keys in declared order, format 3 sorts
// them, and the checksum covers the lines below [record] without that header line.
TEST(RecordEnvelope, PersonTextsChecksumsAndFileTextAreExact) {
  const std::string v2 = "user_id = \"u1\"\nname = \"Ann\"\ntitle = \"Lead\"\n";
  const std::string v3 = "name = \"Ann\"\ntitle = \"Lead\"\nuser_id = \"u1\"\n";
  // The checksum of a typed value is taken over its keys in declared order, which makes it the
  // format 2 checksum.
  EXPECT_EQ(shard::checksum_for_value(ann()).value(), toml_render::checksum_of_text(v2));
  base_test::TempDir tmp;
  const fs::path p = tmp.path / "people" / "u1.rec";
  ASSERT_TRUE(shard::write_shard(p, ann(), 2).ok());
  EXPECT_EQ(text_of(p), "[header]\nmagic = \"olvet-record\"\nformat_version = 2\nchecksum = \"" +
                            toml_render::checksum_of_text(v2) + "\"\n\n[record]\n" + v2);
  ASSERT_TRUE(shard::write_shard(p, ann(), 3).ok());
  EXPECT_EQ(text_of(p), "[header]\nmagic = \"olvet-record\"\nformat_version = 3\nchecksum = \"" +
                            toml_render::checksum_of_text(v3) + "\"\n\n[record]\n" + v3);
  EXPECT_NE(toml_render::checksum_of_text(v2), toml_render::checksum_of_text(v3));
}

// A writer asked for a version outside the known range uses the nearest one: 0 and 1 become 2, and
// 4 becomes 3. Reading is stricter, as the next test shows, and refuses a header that says 1 or 4.
TEST(RecordEnvelope, WireFormatVersionChoosesTheHeaderVersion) {
  base_test::TempDir tmp;
  const fs::path p = tmp.path / "u1.rec";
  for (auto [wire, header] : std::vector<std::pair<std::uint32_t, int>>{{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 3}}) {
    ASSERT_TRUE(shard::write_shard(p, ann(), wire).ok());
    EXPECT_NE(text_of(p).find("format_version = " + std::to_string(header) + "\n"), std::string::npos) << wire;
  }
}

// Feeds hand-made files to the reader and compares the start of each message. The cases follow a
// file inwards: compression, UTF-8, the envelope, the format version, the checksum, then the
// record itself.
TEST(RecordEnvelope, EveryReadCheckFailsWithItsMessage) {
  base_test::TempDir tmp;
  // Taken from the value and reused in the headers below, so a case that spoils the magic or the
  // version does not also fail on its checksum.
  const std::string sum2 = shard::checksum_for_value(ann()).value();
  const std::string body = "[record]\nuser_id = \"u1\"\nname = \"Ann\"\ntitle = \"Lead\"\n";
  // The version is passed as text so that a number too large for the field, such as 99999999999,
  // can be written as well.
  auto header = [](std::string magic, std::string version, std::string sum) {
    return "[header]\nmagic = \"" + magic + "\"\nformat_version = " + version + "\nchecksum = \"" + sum + "\"\n";
  };
  struct Case {
    const char* name;
    std::string bytes;    // stored as they are
    std::string message;  // its start; empty: reads
  };
  const std::string p = (tmp.path / "u1.rec").string();
  std::vector<Case> cases = {
      {"empty file", "", "Failed to decompress record " + p + ": "},
      {"no compression", header("olvet-record", "2", sum2) + body, "Failed to decompress record " + p + ": "},
      {"truncated frame", shard::compress(header("olvet-record", "2", sum2) + body).value().substr(0, 20),
       "Failed to decompress record " + p + ": "},
      {"invalid UTF-8", shard::compress("[header]\nmagic = \"\xff\"\n").value(), "Record " + p + " is not valid UTF-8: "},
      {"no record", shard::compress(header("olvet-record", "2", sum2)).value(), "Malformed record " + p + ": missing field `record`"},
      {"header twice", shard::compress(header("olvet-record", "2", sum2) + header("olvet-record", "2", sum2) + body).value(),
       "Malformed record " + p + ": "},
      {"magic", shard::compress(header("olvet-recorD", "2", sum2) + body).value(),
       "Malformed record " + p + ": invalid magic 'olvet-recorD'"},
      {"longer magic", shard::compress(header("olvet-record ", "2", sum2) + body).value(),
       "Malformed record " + p + ": invalid magic 'olvet-record '"},
      {"format 1", shard::compress(header("olvet-record", "1", sum2) + body).value(),
       "Record " + p + " uses format version 1, but this Olvet supports 2..=3"},
      {"format 4", shard::compress(header("olvet-record", "4", sum2) + body).value(),
       "Record " + p + " uses format version 4, but this Olvet supports 2..=3"},
      {"huge format", shard::compress(header("olvet-record", "99999999999", sum2) + body).value(),
       "Malformed record " + p + ": "},
      {"upper-case checksum", shard::compress(header("olvet-record", "2", base::unicode::ascii_upper(sum2)) + body).value(),
       "Malformed record " + p + ": checksum mismatch (tampered or corrupt)"},
      {"record reader", shard::compress(header("olvet-record", "2", sum2) + "[record]\nuser_id = 5\n").value(),
       "Malformed record " + p + ": "},
      {"format 2 with an unknown key added", shard::compress(header("olvet-record", "2", sum2) + body + "extra = 1\n").value(), ""},
      {"format 2 reordered and requoted",
       shard::compress(header("olvet-record", "2", sum2) + "[record]\ntitle = 'Lead'\nname = \"Ann\"\nuser_id = 'u1'\n").value(), ""},
      {"deep nesting", shard::compress(header("olvet-record", "2", sum2) + "[record]\nx = " + std::string(500, '[') +
                                       std::string(500, ']') + "\n").value(), "Malformed record " + p + ": "},
  };
  for (const Case& c : cases) {
    put(p, c.bytes);
    auto r = shard::read_shard<PersonRecord>(p);
    // An empty message marks bytes that must read. Format 2 is checked against the text the
    // decoded value gives when written again, so an unknown key, another key order or other quotes
    // are gone before the checksum is taken.
    if (c.message.empty()) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.message());
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.name;
    // Compares the start alone, because some messages go on with details from the decompressor or
    // the parser that the test leaves open.
    EXPECT_EQ(r.message().substr(0, c.message.size()), c.message) << c.name << ": " << r.message();
  }
  // Format 3 covers the record as stored: an added key fails, reordering does not.
  ASSERT_TRUE(shard::write_shard(fs::path(p), ann(), 3).ok());
  const std::string v3 = text_of(p);
  // [record] is the last section of the file, so a line appended to the text becomes one more key
  // of the record. Format 3 counts it, and the old checksum no longer fits.
  put_text(p, v3 + "extra = 1\n");
  EXPECT_EQ(shard::read_shard<PersonRecord>(p).message(), "Malformed record " + p + ": checksum mismatch (tampered or corrupt)");
  // Keeps the header with its checksum and rewrites the body in another order and with other
  // quotes. Format 3 sorts the parsed keys before it takes the checksum, so the file still reads.
  const std::string reordered = v3.substr(0, v3.find("[record]")) + "[record]\nuser_id = 'u1'\ntitle = \"Lead\"\nname = \"Ann\"\n";
  put_text(p, reordered);
  EXPECT_TRUE(shard::read_shard<PersonRecord>(p).ok());
  // A file gone is a read failure.
  EXPECT_EQ(shard::read_shard<PersonRecord>(tmp.path / "none.rec").message().substr(0, 19), "Failed to read reco");
}

TEST(RecordEnvelope, DecompressionIsBoundedAndTakesFramesWithoutAContentSize) {
  const std::string big(1 << 20, 'a');
  auto packed = shard::compress(big).value();
  // The bound is inclusive: a text of 1,048,576 bytes fails with a limit one byte lower and passes
  // with a limit of exactly its size.
  EXPECT_FALSE(shard::decompress(packed, (1 << 20) - 1).ok());
  EXPECT_EQ(shard::decompress(packed, 1 << 20).value_or("failed"), big);
  // A streamed frame carries no content size: a frame header without one and a
  // single raw block.
  const std::string streamed("\x28\xb5\x2f\xfd\x00\x00\x31\x00\x00hello\n", 15);
  EXPECT_EQ(shard::decompress(streamed, 100).value_or("failed"), "hello\n");
  // Twelve of the fifteen bytes leave just "hel" of the text. The call has to fail and not hand
  // back the part it got.
  EXPECT_FALSE(shard::decompress(streamed.substr(0, 12), 100).ok()) << "truncated";
  // Two frames read as one text.
  EXPECT_EQ(shard::decompress(shard::compress("ab").value() + shard::compress("cd").value(), 10).value(), "abcd");
  // The record reader stops beyond its bound and names the file.
  base_test::TempDir tmp;
  // About 2 KB of run-length blocks that expand past 64 MiB, in a frame that
  // declares no size.
  std::string bomb("\x28\xb5\x2f\xfd\x00\x38", 6);
  // A zstd block holds at most 128 KiB, so 512 blocks can reach 64 MiB but not exceed it; the
  // 513th takes the text over the limit. The last block differs in its first byte because it ends
  // the frame.
  for (int i = 0; i < 513; ++i) bomb += std::string(i == 512 ? "\x03\x00\x10 " : "\x02\x00\x10 ", 4);
  put(tmp.path / "x.rec", bomb);
  // The first 28 characters are the fixed part of the message; the path of the file comes after
  // them.
  EXPECT_EQ(shard::read_shard<PersonRecord>(tmp.path / "x.rec").message().substr(0, 28), "Failed to decompress record ");
}

TEST(RecordEnvelope, AFailedAtomicWriteNamesTheFileAndLeavesNoTemporary) {
  base_test::TempDir tmp;
  // The target is a directory: the rename fails, and neither it nor the folder changes.
  fs::create_directories(tmp.path / "ISS-1.rec" / "x");
  auto s = shard::atomic_write(tmp.path / "ISS-1.rec", "abc");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message().substr(0, 10), "Failed to ");
  EXPECT_NE(s.message().find((tmp.path / "ISS-1.rec").string()), std::string::npos);
  EXPECT_TRUE(fs::is_directory(tmp.path / "ISS-1.rec" / "x"));
  // ISS-1.rec is the only entry left, so the temporary file was removed after the failed rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);
  // A missing directory fails at the temporary file.
  EXPECT_NE(shard::atomic_write(tmp.path / "no" / "ISS-1.rec", "abc").message().find("cannot create temporary file"),
            std::string::npos);
}

// ----- store.meta ----------------------------------------------------------------------

TEST(StoreMetaFile, SparseAndFullFormsHoldNineAndSixteenKeys) {
  types::ProjectStore sparse = types::ProjectStore::create("demo", "Demo");
  // A list with entries would be written as a section of its own and bring a tenth key.
  sparse.home_hero_activity.entries.clear();
  auto nine = base::toml::record_codec::to_toml_table(StoreMeta::from_store(sparse)).value();
  std::vector<std::string> keys;
  for (const auto& e : nine.entries) keys.push_back(e.key);
  // The keys are listed in the order of the fields and not by name, so this also pins the declared
  // order that format 2 writes.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "project", "labels", "documents", "linked_projects", "plan",
                                            "roadmap", "metadata", "named_plans"}));
  StoreMeta full = StoreMeta::from_store(samples::full_store());
  // With the retired section filled, the seven optional sections join the nine fixed ones, which
  // makes sixteen.
  full.model_tier_map.cheap = {"c"};
  EXPECT_EQ(base::toml::record_codec::to_toml_table(full).value().size(), 16u);
  // The nine keys alone read back with the optional sections empty.
  base_test::TempDir tmp;
  ASSERT_TRUE(shard::write_shard(tmp.path / "store.meta", StoreMeta::from_store(sparse), 2).ok());
  auto back = shard::read_shard<StoreMeta>(tmp.path / "store.meta").value();
  // A section missing from the file has to read as absent or empty, not as an error.
  EXPECT_FALSE(back.version_config || back.work_style || back.scope_enforcement || back.charter);
  EXPECT_TRUE(back.version_history.entries.empty() && back.home_hero_activity.entries.empty());
  EXPECT_EQ(back.model_tier_map, shard::RetiredModelTierMap{});
  // The retired section holding only `cheap` is written with that key alone.
  ASSERT_TRUE(shard::write_shard(tmp.path / "store.meta", full, 2).ok());
  // The exact text also shows that the empty parts of the section are left out.
  EXPECT_NE(text_of(tmp.path / "store.meta").find("[record.model_tier_map]\ncheap = [\"c\"]\n"), std::string::npos);
}

TEST(StoreMetaFile, RequiredKeysAreCheckedInFieldOrderAndAgendaIsNotPlan) {
  auto tree = base::toml::record_codec::to_toml_value(StoreMeta::from_store(types::ProjectStore::create("d", "D"))).value();
  // Copies the table without the given keys. Inserting in sorted order keeps the copy in the same
  // key order as the tree it came from.
  auto without = [&](std::initializer_list<const char*> keys) {
    toml_value::Table t;
    for (const auto& e : tree.entries) {
      bool drop = false;
      for (const char* k : keys) drop = drop || e.key == k;
      if (!drop) t.insert_sorted(e.key, e.value);
    }
    return t;
  };
  struct Case {
    std::initializer_list<const char*> dropped;
    // The one key the message must name. With project, schema and labels dropped it is schema, the
    // first in field order, although labels comes first by name.
    std::string missing;
  } cases[] = {{{"plan"}, "plan"},
               {{"project", "schema", "labels"}, "schema"},
               {{"named_plans", "metadata"}, "metadata"},
               {{"roadmap", "documents"}, "documents"},
               {{"linked_projects"}, "linked_projects"}};
  for (const Case& c : cases) {
    toml_value::Table t = without(c.dropped);
    // The value under "agenda" is a valid plan, so the failure can come from nothing but the key's
    // name.
    if (c.missing == "plan") t.insert_sorted("agenda", *tree.find("plan"));
    auto r = base::toml::record_codec::from_record_file<StoreMeta>(toml_value::Value(t));
    ASSERT_FALSE(r.ok()) << c.missing;
    EXPECT_NE(r.message().find("missing field `" + c.missing + "`"), std::string::npos) << r.message();
  }
}

// Two halves: records held in files of their own must not influence store.meta, while equality has
// to notice a change of the generation or of the retired section.
TEST(StoreMetaFile, FromStoreIgnoresRecordsAndEqualityCoversGenerationAndTheRetiredSection) {
  types::ProjectStore s = samples::full_store();
  types::ProjectStore bare = s;
  bare.issues.entries.clear();
  bare.people.entries.clear();
  bare.decisions.entries.clear();
  EXPECT_EQ(StoreMeta::from_store(s), StoreMeta::from_store(bare));
  StoreMeta a = StoreMeta::from_store(s), b = a;
  b.metadata.generation += 1;
  EXPECT_NE(a, b);
  // Back to an equal copy first, so the second difference is tested on its own.
  b = a;
  b.model_tier_map.frontier = {"x"};
  EXPECT_NE(a, b);
}

TEST(StoreMetaFile, AnUnknownKeyPassesOrFailsByFormat) {
  base_test::TempDir tmp;
  const fs::path p = tmp.path / "store.meta";
  const StoreMeta meta = StoreMeta::from_store(types::ProjectStore::create("d", "D"));
  // Added to a format-2 file by hand: skipped.
  ASSERT_TRUE(shard::write_shard(p, meta, 2).ok());
  // The section name is written out from the root, so it can be appended after whatever section
  // comes last. The format 2 check writes the decoded value again without the unknown section and
  // gets the old checksum.
  put_text(p, text_of(p) + "\n[record.future]\nx = 1\n");
  EXPECT_TRUE(shard::read_shard<StoreMeta>(p).ok());
  // Present when a format-3 checksum was computed: skipped too.
  auto tree = base::toml::record_codec::to_toml_value(meta).value();
  // Inserted in sorted place, because the format 3 checksum is taken over sorted keys. An unsorted
  // key would give a text the reader does not reproduce.
  tree.insert_sorted("future", toml_value::Value(1));
  const std::string sum = shard::checksum_for_value(tree).value();
  toml_value::Table header;
  header.push_back("magic", "olvet-record");
  header.push_back("format_version", 3);
  header.push_back("checksum", sum);
  toml_value::Table env;
  env.push_back("header", header);
  env.push_back("record", tree);
  put_text(p, toml_render::render_document(env, toml_render::KeyOrder::Declared, toml_render::Form::Pretty).value());
  auto back = shard::read_shard<StoreMeta>(p);
  ASSERT_TRUE(back.ok()) << back.message();
  // The unknown section counts for the checksum but does not reach the value, so the result equals
  // the meta without it.
  EXPECT_EQ(*back, meta);
  // Present when a format-2 checksum was computed: the text written again lacks it.
  header.entries[1].value = toml_value::Value(2);
  // The table form keeps the declared order that format 2 is digested in, unlike the sorted tree
  // used above.
  auto declared = base::toml::record_codec::to_toml_table(meta).value();
  declared.push_back("future", 1);
  // This checksum covers the unknown key. The reader drops the key, writes the value again and
  // gets another checksum, so the format 2 file is refused where the format 3 one passed.
  header.entries[2].value = toml_value::Value(toml_render::checksum_of_table(declared, toml_render::KeyOrder::Declared).value());
  env.entries[0].value = header;
  env.entries[1].value = declared;
  put_text(p, toml_render::render_document(env, toml_render::KeyOrder::Declared, toml_render::Form::Pretty).value());
  EXPECT_NE(shard::read_shard<StoreMeta>(p).message().find("checksum mismatch"), std::string::npos);
}

// ----- load ---------------------------------------------------------------------------

TEST(ShardedLoad, RecordsComeInFileOrderWithUnreadableFilesSetAside) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  // An empty folder does not count as a store; the answer changes once store.meta exists.
  EXPECT_FALSE(shard::shards_present(dir));
  types::ProjectStore s = types::ProjectStore::create("d", "D");
  ASSERT_TRUE(shard::write_shard(dir / "store.meta", StoreMeta::from_store(s), 2).ok());
  // No records directory at all.
  auto empty = shard::load_from_shards(dir);
  // A store without a records folder is valid and simply has no records.
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_TRUE(empty->issues.entries.empty() && empty->quarantined_records.empty());
  for (const char* id : {"ISS-9", "ISS-10", "ISS-2"}) {
    IssueRecord r = samples::minimal_issue();
    r.issue_id = id;
    ASSERT_TRUE(shard::write_shard(shard::record_path(dir, RecordKind::Issue, id), r, 2).ok());
  }
  const fs::path issues = dir / "records" / "issues";
  // From here on come files that are no readable records. Of the names in this folder only
  // ISS-3.rec and old.rec count as records; the temporary file, the upper-case ending, the lock
  // and the bare ".rec" are passed over without a report.
  put(issues / "ISS-3.rec", "not zstd");
  put(issues / "ISS-3.rec.tmp.777", "x");
  put(issues / "ISS-3.REC", "x");
  put(issues / "ISS-3.lock", "x");
  put(issues / ".rec", "x");
  // A folder with a record's name is quarantined like a broken file and does not stop the load.
  fs::create_directories(issues / "old.rec");
  put(dir / "records" / "people" / "zed.rec", "");
  auto loaded = shard::load_from_shards(dir);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  std::vector<std::string> ids;
  for (const auto& r : loaded->issues.entries) ids.push_back(r.issue_id);
  // The order is that of text, not of numbers, so ISS-10 comes before ISS-2. It also does not
  // follow the order of writing, which was 9, 10, 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"ISS-10", "ISS-2", "ISS-9"}));
  ASSERT_EQ(loaded->quarantined_records.size(), 3u);
  EXPECT_EQ(loaded->quarantined_records[0].path, "records/issues/ISS-3.rec");
  EXPECT_EQ(loaded->quarantined_records[0].kind, "issues");
  EXPECT_EQ(loaded->quarantined_records[0].error.substr(0, 28), "Failed to decompress record ");
  EXPECT_EQ(loaded->quarantined_records[1].path, "records/issues/old.rec");
  EXPECT_EQ(loaded->quarantined_records[2].path, "records/people/zed.rec");
  EXPECT_EQ(shard::refuse_quarantined_write(*loaded).message(),
            "STORE_QUARANTINED: refusing to mutate a partially loaded store; unreadable records: "
            "records/issues/ISS-3.rec (issues), records/issues/old.rec (issues), records/people/zed.rec (people). "
            "Run `olvet doctor --fix` to restore each from its last good copy on refs/olvet/store (the unreadable "
            "file is kept under .olvet/quarantine/), or `olvet doctor` to inspect them first.");
  // A tampered checksum is quarantined with its message.
  std::string text = text_of(issues / "ISS-2.rec");
  // The search text is 11 characters long and its replacement has the same length. The header
  // keeps the old checksum, so the changed title is what makes the check fail.
  text.replace(text.find("title = \"t\""), 11, "title = \"T\"");
  put_text(issues / "ISS-2.rec", text);
  loaded = shard::load_from_shards(dir);
  ASSERT_TRUE(loaded.ok());
  // ISS-2.rec sorts before ISS-3.rec, so the new fault takes index 0 and moves the earlier ones
  // back.
  EXPECT_EQ(loaded->quarantined_records[0].error,
            "Malformed record " + (issues / "ISS-2.rec").string() + ": checksum mismatch (tampered or corrupt)");
  // store.meta alone reads whatever the records are.
  auto meta_only = shard::load_meta_only(dir);
  // Broken records are still on disk at this point, yet none is reported, because this call looks
  // at store.meta alone.
  ASSERT_TRUE(meta_only.ok());
  EXPECT_TRUE(meta_only->issues.entries.empty() && meta_only->quarantined_records.empty());
}

// Faults that concern the store as a whole must fail the load and not end up in quarantine: a
// version that is too new, a records folder that can't be listed, or an unreadable store.meta.
TEST(ShardedLoad, StoreWideFaultsFailTheLoad) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  types::ProjectStore s = types::ProjectStore::create("d", "D");
  struct Gate {
    std::uint32_t reader, schema;
    std::string message;
  } gates[] = {
      {2, 2, "Store at " + dir.string() + " requires reader schema version 2, but this Olvet supports 1. Upgrade Olvet to read this store."},
      {1, 2, "Store at " + dir.string() + " uses schema version 2, but this Olvet supports up to 1. Upgrade Olvet to read this store."},
      {0, 0, ""},
  };
  for (const Gate& g : gates) {
    // In the first gate both numbers are too high and the message speaks of the reader version, so
    // that check comes first. The second gate passes it and fails on the schema version; 0 and 0
    // load.
    s.schema.min_supported_reader_version = g.reader;
    s.schema.schema_version = g.schema;
    ASSERT_TRUE(shard::write_shard(dir / "store.meta", StoreMeta::from_store(s), 2).ok());
    auto r = shard::load_from_shards(dir);
    EXPECT_EQ(r.ok() ? std::string() : r.message(), g.message);
  }
  // A plain file in place of the issues folder. No single record can be blamed for this, so the
  // whole load fails.
  put(dir / "records" / "issues", "a file");
  // Compares the message up to the separator after the store's path: 15 characters of "Failed to
  // read ", the path itself, and one more.
  EXPECT_EQ(shard::load_from_shards(dir).message().substr(0, 16 + dir.string().size()),
            "Failed to read " + (dir / "records").string().substr(0, dir.string().size() + 1));
  // Removed again so that the next failure comes from store.meta and not from this file.
  fs::remove(dir / "records" / "issues");
  put_text(dir / "store.meta", "[header]\n");
  EXPECT_EQ(shard::load_from_shards(dir).message().substr(0, 17), "Malformed record ");
  fs::remove(dir / "store.meta");
  fs::create_directories(dir / "store.meta");
  // Even a folder named store.meta counts as a store being present, so the load below reports an
  // error and does not treat the place as empty.
  EXPECT_TRUE(shard::shards_present(dir));
  EXPECT_FALSE(shard::load_from_shards(dir).ok());
}

TEST(ShardedLoad, DuplicateIdsLoadButNoWriteTakesThem) {
  types::ProjectStore s = small_store();
  // A repeated issue id already fails the store check. For a repeated decision id that check
  // passes, and the stricter write check is the one that refuses it.
  s.issues.entries.push_back(s.issues.entries[0]);
  EXPECT_EQ(shard::validate_store_invariants(s, "/x").message(),
            "Store invariant violated for /x: duplicate issue_id 'ISS-1'");
  s = small_store();
  s.decisions.entries.push_back(s.decisions.entries[0]);
  EXPECT_TRUE(shard::validate_store_invariants(s, "/x").ok());
  EXPECT_EQ(shard::validate_write_invariants(s, "/x").message(),
            "Store invariant violated for /x: duplicate decision_id '" + s.decisions.entries[0].decision_id + "'");
  s = small_store();
  s.people.entries.push_back(s.people.entries[0]);
  EXPECT_EQ(shard::validate_write_invariants(s, "/x").message(), "Store invariant violated for /x: duplicate user_id 'u1'");
}

// ----- write --------------------------------------------------------------------------

struct Written {
  std::vector<std::string> files;
  std::uint64_t generation;
};

TEST(ShardedWrite, ASaveWritesOnlyWhatChanged) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  types::ProjectStore base = small_store();
  base.metadata.generation = 0;
  // Without a baseline there is nothing to compare with, so the whole store is written. No
  // store.meta exists yet, which counts as generation 0, and the new one gets 1.
  ASSERT_TRUE(shard::write_sharded_store(dir, nullptr, base).ok());
  EXPECT_EQ(disk_generation(dir), 1u);
  // Loaded again so that the baseline holds the generation on disk. This also puts the issues in
  // file order, with ISS-07 first.
  base = shard::load_from_shards(dir).value();
  // Leaves out the cache folder, because the guard's focus file there is written even by a save
  // that changes nothing else.
  auto mtimes = [&] {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& f : files_under(dir)) {
      if (!f.starts_with("cache/")) out[f] = fs::last_write_time(dir / f);
    }
    return out;
  };
  // Set back an hour, so that any rewrite shows in a file's time however fine the clock.
  for (const auto& f : files_under(dir)) fs::last_write_time(dir / f, fs::last_write_time(dir / f) - std::chrono::hours(1));
  const auto before = mtimes();
  // Equal to the baseline: nothing written but the guard's focus file.
  ASSERT_TRUE(shard::write_sharded_store(dir, &base, base).ok());
  EXPECT_EQ(mtimes(), before);
  EXPECT_EQ(slurp(dir / "cache" / "agent-guard.state"), "version = 1\nfocus_id = \"\"\nfocus_status = \"NONE\"\n");
  // One issue's title: that file alone.
  types::ProjectStore next = base;
  next.issues.entries[0].title = "changed";
  ASSERT_TRUE(shard::write_sharded_store(dir, &base, next).ok());
  auto after = mtimes();
  const std::string touched = "records/issues/" + next.issues.entries[0].issue_id + ".rec";
  // Goes through the files one by one: the time may differ for the touched record and must be the
  // same for the others. A file that has vanished gets a default time from the map and so shows up
  // as changed.
  for (const auto& [f, t] : before) EXPECT_EQ(t != after[f], f == touched) << f;
  // A change to a record alone leaves store.meta untouched, and with it the generation.
  EXPECT_EQ(disk_generation(dir), 1u);
  // A label: store.meta alone, generation + 1.
  base = next;
  next.labels.entries.push_back({"new", "New", false});
  ASSERT_TRUE(shard::write_sharded_store(dir, &base, next).ok());
  EXPECT_EQ(disk_generation(dir), 2u);
  // A removed issue and a renamed one.
  base = shard::load_from_shards(dir).value();
  next = base;
  // A save matches records by id, so a new id means one file written and the old one removed.
  // ISS-07 becomes ISS-100, and ISS-1 is dropped by the next line.
  next.issues.entries[0].issue_id = "ISS-100";
  next.issues.entries.pop_back();
  ASSERT_TRUE(shard::write_sharded_store(dir, &base, next).ok());
  EXPECT_EQ(files_under(dir / "records" / "issues"), (std::vector<std::string>{"ISS-100.rec"}));
  EXPECT_EQ(shard::load_from_shards(dir).value().issues.entries, next.issues.entries);
}

// A save without a baseline makes the record folders match the store: a .rec file that belongs to
// no record goes, while files with other names stay.
TEST(ShardedWrite, AWholeWriteRemovesStrayRecordsOnly) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  const fs::path issues = dir / "records" / "issues";
  put(issues / "ISS-99.rec", "x");
  put(issues / "ISS-99.rec.tmp.5", "x");
  put(issues / "ISS-98.lock", "x");
  put(issues / "README.md", "x");
  types::ProjectStore s = small_store();
  s.people.entries.clear();
  // Deliberately far from the disk, which has no store.meta yet. The file must get 0 + 1 and not
  // 41.
  s.metadata.generation = 40;
  ASSERT_TRUE(shard::write_sharded_store(dir, nullptr, s).ok());
  EXPECT_EQ(files_under(issues), (std::vector<std::string>{"ISS-07.rec", "ISS-1.rec", "ISS-98.lock", "ISS-99.rec.tmp.5",
                                                           "README.md"}));
  EXPECT_EQ(disk_generation(dir), 1u) << "on disk plus one, whatever the store holds";
  // A kind without records gets no folder.
  EXPECT_FALSE(fs::exists(dir / "records" / "people"));
  // The explode writes everything as it stands and removes nothing.
  put(issues / "ISS-77.rec", "x");
  ASSERT_TRUE(shard::explode_to_shards(dir, s).ok());
  EXPECT_TRUE(fs::exists(issues / "ISS-77.rec"));
  // The explode takes the generation from the store as it is. The tests below use this to set up a
  // disk with a chosen generation.
  EXPECT_EQ(disk_generation(dir), 40u);
}

TEST(ShardedWrite, AWholeWriteRemovesTemporaryFilesOfEndedWritersInEitherForm) {
  const pid_t ended = ::fork();
  // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
  // buffers it inherited from the test process.
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  base_test::TempDir tmp;
  const fs::path issues = tmp.path / "records" / "issues";
  // This process is still running, so files that carry its id belong to a live writer and must
  // stay.
  const std::string mine = std::to_string(::getpid());
  const std::string gone = std::to_string(ended);
  for (const std::string& name : {"ISS-5.rec.tmp." + gone, ".ISS-6.rec.tmp." + gone + ".3", "ISS-7.rec.tmp." + mine,
                                  ".ISS-8.rec.tmp." + mine + ".1"}) {
    put(issues / name, "x");
  }
  ASSERT_TRUE(shard::write_sharded_store(tmp.path, nullptr, small_store()).ok());
  const std::vector<std::string> left = files_under(issues);
  for (const std::string& name : {"ISS-5.rec.tmp." + gone, ".ISS-6.rec.tmp." + gone + ".3"}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name;
  }
  for (const std::string& name : {"ISS-7.rec.tmp." + mine, ".ISS-8.rec.tmp." + mine + ".1"}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  }

  // The folders sealed as a commit leaves them; an ended writer's file put there since
  // (which changes the folder) is still removed by the next save of one issue.
  store_changes::forget_changes(tmp.path, "base");
  // The starting point for the next step: right after sealing, no folder may count as changed, or
  // the check that follows would prove nothing.
  ASSERT_TRUE(store_changes::folders_changed_since_sealed(tmp.path).empty());
  const std::string late = ".ISS-9.rec.tmp." + gone + ".4";
  put(issues / late, "x");
  EXPECT_EQ(store_changes::folders_changed_since_sealed(tmp.path), (std::vector<std::string>{"records/issues"}));
  // A save against a baseline, unlike the whole write above. It changes one issue and still has to
  // clean up the folder, because the folder has changed since it was sealed.
  types::ProjectStore base = shard::load_from_shards(tmp.path).value();
  types::ProjectStore next = base;
  next.issues.entries[0].title = "changed";
  ASSERT_TRUE(shard::write_sharded_store(tmp.path, &base, next).ok());
  const std::vector<std::string> after = files_under(issues);
  EXPECT_EQ(std::count(after.begin(), after.end(), late), 0);
}

TEST(ShardedWrite, GenerationCheckAndPlanMerge) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  auto plan_entry = [](const char* id, std::uint32_t order) {
    return olvet::model::project_store::plan_types::PlanEntryStore{"p", "local", id, order};
  };
  auto named = [](const char* id, const char* name) {
    return olvet::model::project_store::plan_types::NamedPlanRecord{id, name, {}, false, std::nullopt};
  };
  types::ProjectStore loaded = small_store();
  // ISS-1 comes first here, so the case that swaps the two entries is recognised by ISS-07 in
  // front.
  loaded.plan.entries = {plan_entry("ISS-1", 0), plan_entry("ISS-07", 1)};
  loaded.named_plans.plans = {named("a", "A"), named("b", "B")};
  loaded.metadata.generation = 7;
  struct Case {
    const char* name;
    std::function<void(types::ProjectStore&)> other, mine;
    // The exact message of a refusal. When it is empty, the save must succeed and `check` looks at
    // the result.
    std::string outcome;  // "refused", or what to check
    std::function<bool(const StoreMeta&)> check;
  };
  const std::string stale7_8 =
      "stale store write: store changed on disk since it was loaded (loaded generation 7, on-disk generation 8); "
      "reload the store and reapply the change";
  std::vector<Case> cases = {
      {"same generation", nullptr, [](auto& s) { s.labels.entries.push_back({"x", "X", false}); }, "", 
       [](const StoreMeta& m) { return m.metadata.generation == 8; }},
      {"charter over a newer store", [](auto& s) { s.labels.entries.push_back({"o", "O", false}); },
       [](auto& s) { s.charter = types::Charter{"p", "", "", "", "t", "t"}; }, stale7_8, nullptr},
      {"plan order over a new label",
       [](auto& s) { s.labels.entries.push_back({"o", "O", false}); },
       [&](auto& s) { std::swap(s.plan.entries[0], s.plan.entries[1]); }, "",
       [](const StoreMeta& m) {
         // Counts up twice, 7 to 8 for the label and 8 to 9 for the plan order. The label from the
         // other writer must still be there, which shows a merge and not an overwrite.
         return m.metadata.generation == 9 && m.labels.entries.back().key == "o" && m.plan.entries[0].issue_id == "ISS-07";
       }},
      {"one named plan each", [](auto& s) { s.named_plans.plans[0].name = "A2"; },
       [](auto& s) {
         // Plan b is changed before the insert, which moves it from index 1 to 2.
         s.named_plans.plans[1].name = "B2";
         s.named_plans.plans.insert(s.named_plans.plans.begin(), {"c", "C", {}, false, std::nullopt});
       },
       "",
       [](const StoreMeta& m) {
         // The order on disk wins: a and b keep their places and the new plan c goes to the end,
         // although this writer had put it in front.
         return m.named_plans.plans.size() == 3 && m.named_plans.plans[0].name == "A2" &&
                m.named_plans.plans[1].name == "B2" && m.named_plans.plans[2].plan_id == "c";
       }},
      {"one named plan both", [](auto& s) { s.named_plans.plans[0].name = "A2"; },
       [](auto& s) { s.named_plans.plans[0].name = "A3"; }, stale7_8, nullptr},
      {"removed here, changed there", [](auto& s) { s.named_plans.plans[0].name = "A2"; },
       [](auto& s) { s.named_plans.plans.erase(s.named_plans.plans.begin()); }, stale7_8, nullptr},
      {"removed here, unchanged there", [](auto& s) { s.labels.entries.push_back({"o", "O", false}); },
       [](auto& s) { s.named_plans.plans.erase(s.named_plans.plans.begin()); }, "",
       [](const StoreMeta& m) { return m.named_plans.plans.size() == 1 && m.named_plans.plans[0].plan_id == "b"; }},
      {"active plan both", [](auto& s) { s.named_plans.active_plan_id = "a"; },
       [](auto& s) { s.named_plans.active_plan_id = "b"; }, stale7_8, nullptr},
      {"active plan here", [](auto& s) { s.labels.entries.push_back({"o", "O", false}); },
       [](auto& s) { s.named_plans.active_plan_id = "b"; }, "",
       [](const StoreMeta& m) { return m.named_plans.active_plan_id == "b"; }},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Exploded and not saved, so the disk starts at exactly generation 7, the number the loaded
    // store carries.
    ASSERT_TRUE(shard::explode_to_shards(dir, loaded).ok());
    if (c.other) {
      types::ProjectStore other = loaded;
      c.other(other);
      ASSERT_TRUE(shard::write_sharded_store(dir, &loaded, other).ok()) << c.name;
      // Confirms that the other writer did change store.meta. Without that, the save below would
      // meet no newer generation.
      ASSERT_EQ(disk_generation(dir), 8u);
    }
    types::ProjectStore mine = loaded;
    c.mine(mine);
    const std::string before = slurp(dir / "store.meta");
    auto s = shard::write_sharded_store(dir, &loaded, mine);
    if (!c.outcome.empty()) {
      EXPECT_EQ(s.ok() ? "" : s.message(), c.outcome) << c.name;
      // A refused save must leave the file exactly as the other writer wrote it.
      EXPECT_EQ(slurp(dir / "store.meta"), before) << c.name;
      continue;
    }
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.message();
    EXPECT_TRUE(c.check(shard::read_shard<StoreMeta>(dir / "store.meta").value())) << c.name;
  }
  // store.meta gone while the baseline says 7.
  fs::remove(dir / "store.meta");
  types::ProjectStore mine = loaded;
  // The sequence is kept in store.meta, so this save has to look at the generation there. The
  // missing file counts as 0, which does not match the loaded 7.
  mine.roadmap.sequence = {"OPS"};
  EXPECT_EQ(shard::write_sharded_store(dir, &loaded, mine).message(),
            "stale store write: store changed on disk since it was loaded (loaded generation 7, on-disk generation 0); "
            "reload the store and reapply the change");
  // The generation saturates at the largest TOML integer.
  loaded.metadata.generation = shard::max_generation;
  ASSERT_TRUE(shard::explode_to_shards(dir, loaded).ok());
  mine = loaded;
  mine.roadmap.sequence = {"X"};
  ASSERT_TRUE(shard::write_sharded_store(dir, &loaded, mine).ok());
  // At the limit the number stays where it is, since one more would no longer fit a TOML integer.
  EXPECT_EQ(disk_generation(dir), shard::max_generation);
  // Both stores carry the limit as their generation, as does the disk, so the check still matches
  // and saving goes on.
  ASSERT_TRUE(shard::write_sharded_store(dir, &mine, loaded).ok()) << "still writable at the limit";
}

// A save that changes records alone does not move the generation, so the generation can't reveal
// another writer here. Each record to be written or removed is compared with its file on disk, and
// one that differs refuses the whole save unless the file already is as this save wants it.
TEST(ShardedWrite, RecordsChangedOnDiskSinceTheLoadRefuseTheWholeSave) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  const types::ProjectStore loaded = small_store();
  // Takes the store by value, so the shared one stays as it is and each case gets its own copy.
  // entries[0] is ISS-1, the record named in the refusals.
  auto changed = [](types::ProjectStore s, const char* title) {
    s.issues.entries[0].title = title;
    return s;
  };
  auto with_new = [](types::ProjectStore s, const char* title) {
    IssueRecord r = samples::minimal_issue();
    // An id the loaded store does not have. If both sides add it with different titles, neither
    // may overwrite the other.
    r.issue_id = "ISS-50";
    r.title = title;
    s.issues.entries.push_back(r);
    return s;
  };
  auto without_first = [](types::ProjectStore s) {
    s.issues.entries.erase(s.issues.entries.begin());
    return s;
  };
  const std::string stale = "stale store write: records/issues/ISS-1.rec changed on disk since it was loaded; "
                            "reload the store and reapply the change";
  struct Case {
    const char* name;
    types::ProjectStore other, mine;
    std::string refusal;
  } cases[] = {
      {"same record, different change", changed(loaded, "theirs"), changed(loaded, "mine"), stale},
      {"same record, same change", changed(loaded, "same"), changed(loaded, "same"), ""},
      {"different records", with_new(loaded, "x"), changed(loaded, "mine"), ""},
      {"one new id twice", with_new(loaded, "theirs"), with_new(loaded, "mine"),
       "stale store write: records/issues/ISS-50.rec changed on disk since it was loaded; reload the store and "
       "reapply the change"},
      {"removed here, changed there", changed(loaded, "theirs"), without_first(loaded), stale},
      {"removed on both", without_first(loaded), without_first(loaded), ""},
      {"changed here, removed there", without_first(loaded), changed(loaded, "mine"), stale},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    // Each case starts from an empty folder and a whole write, followed by the other writer's
    // save. Only then does the save under test run, still against the first baseline.
    ASSERT_TRUE(shard::write_sharded_store(dir, nullptr, loaded).ok());
    ASSERT_TRUE(shard::write_sharded_store(dir, &loaded, c.other).ok()) << c.name;
    // Remembers the names and the bytes, so the checks below also catch a refusal that wrote some
    // of the files, or created a new one, before it stopped.
    const auto files = files_under(dir);
    std::map<std::string, std::string> bytes;
    for (const auto& f : files) bytes[f] = slurp(dir / f);
    auto s = shard::write_sharded_store(dir, &loaded, c.mine);
    if (c.refusal.empty()) {
      EXPECT_TRUE(s.ok()) << c.name << ": " << s.message();
      continue;
    }
    EXPECT_EQ(s.ok() ? "" : s.message(), c.refusal) << c.name;
    EXPECT_EQ(files_under(dir), files) << c.name;
    for (const auto& f : files) EXPECT_EQ(slurp(dir / f), bytes[f]) << c.name << " " << f;
  }
}

TEST(ShardedWrite, AFailedRemovalFailsTheSave) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path;
  const types::ProjectStore loaded = small_store();
  ASSERT_TRUE(shard::write_sharded_store(dir, nullptr, loaded).ok());
  types::ProjectStore next = loaded;
  // Without its epic, the save has to remove OPS.rec, and that removal needs the lock that can't
  // be had.
  next.epics.entries.clear();
  // A directory where the epic's lock file goes: its removal lock is never obtained.
  fs::create_directories(dir / "records" / "epics" / "OPS.lock");
  auto s = shard::write_sharded_store(dir, &loaded, next);
  ASSERT_FALSE(s.ok());
  // The error has to say which record could not be removed.
  EXPECT_NE(s.message().find("OPS"), std::string::npos) << s.message();
  // The record stays on disk, so the failed save has not lost it.
  EXPECT_TRUE(fs::exists(dir / "records" / "epics" / "OPS.rec"));
}

TEST(StoreMetaFile, PositionalFormsNameTheFirstMissingPositionAndRefuseTrailingValues) {
  namespace rc = base::toml::record_codec;
  toml_value::Array two_texts = {toml_value::Value("purpose"), toml_value::Value("audience")};
  // Two values are given, yet the message says 4. Counted from 0, positions 2 and 3 may be left
  // out, and position 4 is the first one that may not.
  EXPECT_EQ(rc::from_record_file<types::Charter>(toml_value::Value(two_texts)).message(),
            "invalid length 4, expected struct Charter with 6 elements");
  // store.meta as the array of its sixteen values in field order reads; a seventeenth fails.
  const StoreMeta meta = StoreMeta::from_store(samples::full_store());
  auto tree = rc::to_toml_value(meta).value();
  toml_value::Array values;
  // The array form has no keys, so the order of the fields alone decides which value goes where. A
  // section left out of the tree still needs an element in its place, or the values after it would
  // slide forward.
  for (const auto& f : rc::RecordSpec<StoreMeta>::desc().fields) {
    const toml_value::Value* v = tree.find(f.key);
    values.push_back(v != nullptr ? *v : toml_value::Value(toml_value::Table{}));
  }
  values[10] = toml_value::Value(toml_value::Table{});  // the retired section, empty
  auto positional = rc::from_record_file<StoreMeta>(toml_value::Value(values));
  ASSERT_TRUE(positional.ok()) << positional.message();
  EXPECT_EQ(*positional, meta);
  // One value more than there are fields. The record reader refuses it, where a reader that
  // ignored the rest would hide a file that does not fit the type.
  values.push_back(toml_value::Value(1));
  EXPECT_EQ(rc::from_record_file<StoreMeta>(toml_value::Value(values)).message(),
            "invalid length 17, expected fewer elements in array");
  // The whole-store reader ignores trailing values and names its own width.
  EXPECT_EQ(rc::from_store_document<types::ProjectStore>(toml_value::Value(toml_value::Array{})).message(),
            "invalid length 0, expected struct ProjectStore with 20 elements");
}
