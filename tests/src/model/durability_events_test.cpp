/*
 * Drives the sync journal through real files in temporary repositories: a cycle appends records,
 * and load_events, recent and parse_events read them back. The cycle carries its own id and
 * sequence number, and the journal on disk is the only state its records share with the readers.
 * Several tests write the journal by hand first, so that the reader or the next record meets
 * broken lines, a full journal or something that is no regular file. Raw text is compared as well
 * as parsed events, which pins the stored format and not just a round trip.
 */
#include "src/model/durability_events.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "base/src/datetime.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace de = olvet::model::durability_events;
using de::StepFields;
using de::StepState;
using de::SyncStep;
using morvex_test::TempRepo;

namespace {

// The marker stands in when nothing could be read, so an absent journal is not mistaken for an
// empty one.
std::string journal_text(const TempRepo& dir) {
  return base::atomic_file::read_file(dir.root / de::journal_file).value_or(std::string("<missing>"));
}

// A trailing newline adds no empty last element: "a\nb\n" gives "a" and "b". A blank line in the
// middle is kept, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    // On a last line without a newline nl is npos, so the count is far too large; substr cuts it
    // down to what is left of the text.
    lines.push_back(text.substr(start, nl - start));
    start = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

}  // namespace

TEST(DurabilityEvents, FirstRecordCreatesTheJournalWithOnlyTheGivenKeys) {
  TempRepo dir;
  EXPECT_TRUE(de::recent(dir.root, 200).empty());
  de::SyncCycle cycle = de::SyncCycle::start(dir.root);
  EXPECT_GT(cycle.cycle_id, 1'700'000'000'000u);
  EXPECT_EQ(cycle.seq, 0u);
  cycle.record(SyncStep::Fetch, StepState::Started, StepFields{}.set_ref_name("main"));
  // The record takes the current number and the counter moves on afterwards, so the first line
  // carries 0 while the cycle already stands at 1.
  EXPECT_EQ(cycle.seq, 1u);
  cycle.record(SyncStep::ReconcileStore, StepState::Refused,
               StepFields{"refs/olvet/store", "aaa", "bbb", "conflict: a \"b\""});

  const auto lines = lines_of(journal_text(dir));
  ASSERT_EQ(lines.size(), 2u);
  const auto events = de::load_events(dir.root);
  ASSERT_EQ(events.size(), 2u);
  // The time cannot be known beforehand, so it is copied from the loaded event and checked on its
  // own further down. Fields that were not given must be absent, not null: only ref_name follows
  // the time here.
  EXPECT_EQ(lines[0], fmt::format(R"({{"cycle_id":{},"seq":0,"step":"fetch","state":"started","at":"{}","ref_name":"main"}})",
                                  cycle.cycle_id, events[0].at));
  EXPECT_EQ(lines[1],
            fmt::format(R"({{"cycle_id":{},"seq":1,"step":"reconcile_store","state":"refused","at":"{}",)"
                        R"("ref_name":"refs/olvet/store","from_sha":"aaa","to_sha":"bbb","detail":"conflict: a \"b\""}})",
                        cycle.cycle_id, events[1].at));
  const auto at = base::datetime::parse_rfc3339(events[0].at);
  ASSERT_TRUE(at.has_value()) << events[0].at;
  EXPECT_TRUE(events[0].at.ends_with("Z"));
  EXPECT_EQ(events[1].fields.detail, "conflict: a \"b\"");
  // No temporary file may stay beside the journal once the records are written.
  EXPECT_FALSE(std::filesystem::exists(dir.root / ".olvet/durability-events.local.jsonl.tmp"));
}

TEST(DurabilityEvents, ReadingSkipsWhatDoesNotParseAndTheNextRecordDropsIt) {
  const std::string good = R"({"cycle_id":7,"seq":0,"step":"fetch","state":"ok","at":"t"})";
  struct Case {
    const char* name;
    std::string line;
    // Whether the line must yield one event; otherwise it must yield none.
    bool reads;
  } cases[] = {
      {"good", good, true},
      {"extra key and null detail", R"({"cycle_id":7,"seq":1,"step":"atomic_push","state":"failed","at":"t","x":[1],"detail":null})", true},
      {"blank", "   \t", false},
      {"invalid JSON", "{\"cycle_id\":", false},
      {"unknown state", R"({"cycle_id":7,"seq":0,"step":"fetch","state":"done","at":"t"})", false},
      {"unknown step", R"({"cycle_id":7,"seq":0,"step":"Fetch","state":"ok","at":"t"})", false},
      {"missing at", R"({"cycle_id":7,"seq":0,"step":"fetch","state":"ok"})", false},
      {"seq beyond 32 bits", R"({"cycle_id":7,"seq":4294967296,"step":"fetch","state":"ok","at":"t"})", false},
      {"negative cycle", R"({"cycle_id":-1,"seq":0,"step":"fetch","state":"ok","at":"t"})", false},
      {"detail of the wrong type", R"({"cycle_id":7,"seq":0,"step":"fetch","state":"ok","at":"t","detail":3})", false},
      {"an array", "[1,2]", false},
  };
  for (const auto& c : cases) {
    // The CRLF ending is part of the check: a good line must still parse with a carriage return
    // before the newline.
    EXPECT_EQ(de::parse_events(c.line + "\r\n").size(), c.reads ? 1u : 0u) << c.name;
  }
  // The table is used by position here and again below for the unknown state, so a case inserted
  // above those two would change what is tested.
  const auto null_detail = de::parse_events(cases[1].line);
  ASSERT_EQ(null_detail.size(), 1u);
  EXPECT_EQ(null_detail[0].fields.detail, std::nullopt);
  EXPECT_EQ(null_detail[0].step, SyncStep::AtomicPush);

  TempRepo dir;
  // Four lines, of which only the first parses: a good one, broken JSON, a blank and an unknown
  // state.
  dir.write(std::string(de::journal_file), good + "\n{not json\n\n" + cases[4].line + "\n");
  ASSERT_EQ(de::load_events(dir.root).size(), 1u);
  // Built directly instead of through start, so that the id and the sequence number are fixed and
  // the expected line can be written out.
  de::SyncCycle cycle{dir.root, 9, 0};
  cycle.record(SyncStep::Fetch, StepState::Skipped, {});
  const auto lines = lines_of(journal_text(dir));
  // Recording rewrites the journal from what could be read: the good line stays byte for byte, the
  // three others go, and the new one follows.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], good);
  EXPECT_TRUE(lines[1].starts_with(R"({"cycle_id":9,"seq":0,"step":"fetch","state":"skipped","at":")")) << lines[1];

  TempRepo bad_utf8;
  // The byte 0xff cannot occur in UTF-8. It costs the whole journal, the good line included,
  // whereas broken JSON costs only its own line.
  bad_utf8.write(std::string(de::journal_file), good + "\n\xff\n");
  EXPECT_TRUE(de::load_events(bad_utf8.root).empty());
}

TEST(DurabilityEvents, KeepsTheNewest200AndRecentCountsFromTheEnd) {
  TempRepo dir;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += fmt::format(R"({{"cycle_id":1,"seq":{},"step":"fetch","state":"ok","at":"t"}})", i) + "\n";
  }
  dir.write(std::string(de::journal_file), text);
  de::SyncCycle cycle{dir.root, 2, 0};
  cycle.record(SyncStep::AtomicPush, StepState::Ok, {});
  const auto events = de::load_events(dir.root);
  ASSERT_EQ(events.size(), 200u);
  // The journal held 0 to 199; the 201st record pushes out the oldest, so the front is now 1.
  EXPECT_EQ(events.front().seq, 1u);
  EXPECT_EQ(events.back().cycle_id, 2u);
  EXPECT_EQ(events.back().step, SyncStep::AtomicPush);

  const auto last3 = de::recent(dir.root, 3);
  ASSERT_EQ(last3.size(), 3u);
  // The newest three come back oldest first: 198, 199, then the record just added.
  EXPECT_EQ(last3[0].seq, 198u);
  EXPECT_EQ(last3[1].seq, 199u);
  EXPECT_EQ(last3[2].cycle_id, 2u);
  EXPECT_EQ(de::recent(dir.root, 1000).size(), 200u);
  EXPECT_TRUE(de::recent(dir.root, 0).empty());
}

TEST(DurabilityEvents, SequenceStopsAtTheLargestValueAndWriteFailuresAreSilent) {
  TempRepo dir;
  // Starts one below the largest 32-bit value. The three records carry 4294967294, 4294967295 and
  // 4294967295 again: the counter stays at the top and does not wrap to 0.
  de::SyncCycle cycle{dir.root, 3, 4294967294u};
  for (int i = 0; i < 3; ++i) cycle.record(SyncStep::Fetch, StepState::Ok, {});
  EXPECT_EQ(cycle.seq, 4294967295u);
  const auto events = de::load_events(dir.root);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].seq, 4294967294u);
  EXPECT_EQ(events[1].seq, 4294967295u);
  EXPECT_EQ(events[2].seq, 4294967295u);

  // `.olvet` is a file: nothing can be written, and nothing is reported.
  TempRepo blocked;
  blocked.write(".olvet", "not a directory");
  de::SyncCycle other{blocked.root, 1, 0};
  other.record(SyncStep::Fetch, StepState::Started, {});
  // The counter moves on even though the record could not be written.
  EXPECT_EQ(other.seq, 1u);
  EXPECT_EQ(base::atomic_file::read_file(blocked.root / ".olvet").value_or(""), "not a directory");
}

// The journal is read at every render of the dashboard's activity rail: a checkout that
// carries a FIFO or a link to an endless device there must read as no journal, at once.
TEST(DurabilityEvents, AJournalThatIsNoRegularFileReadsAsEmpty) {
  TempRepo dir;
  const std::filesystem::path journal = dir.root / de::journal_file;
  std::filesystem::create_directories(journal.parent_path());
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
  EXPECT_TRUE(de::recent(dir.root, 200).empty());
  std::filesystem::remove(journal);
  // Reading this device never reaches an end of file, so a reader that follows the link and reads
  // to the end would not return.
  std::filesystem::create_symlink("/dev/zero", journal);
  EXPECT_TRUE(de::load_events(dir.root).empty());
}
