// The three-way join of a store file that two clones changed apart: what each side
// changed is kept, and only a field both changed differently is a conflict, named.
#include "src/model/project_store/record_join.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/model/project_store/shard.hpp"
#include "tests/src/model/project_store/record_samples.hpp"

namespace {

namespace shard = olvet::model::project_store::shard;
namespace types = olvet::model::project_store::types;
namespace samples = olvet::model::project_store::samples;
namespace join = olvet::model::project_store::record_join;
using olvet::model::project_store::issue_types::CommentRecord;
using olvet::model::project_store::issue_types::IssueRecord;
using olvet::model::project_store::plan_types::NamedPlanRecord;
using olvet::model::project_store::plan_types::PlanEntryStore;
using shard::StoreMeta;

// The path tells join_store_file which record type to decode. The tests pass encoded bytes
// straight to the join, so no file has to exist under these names.
constexpr const char* kMeta = ".olvet/store.meta";
constexpr const char* kIssue = ".olvet/records/issues/ISS-07.rec";

// Gives each id its index as sort order: {"ISS-02", "ISS-01"} becomes ISS-02 at 0 and ISS-01 at 1.
// The first two fields are the same for every entry, so two lists differ by ids and places alone.
std::vector<PlanEntryStore> entries_of(const std::vector<std::string>& issues) {
  std::vector<PlanEntryStore> out;
  for (std::size_t i = 0; i < issues.size(); ++i) {
    out.push_back(PlanEntryStore{"", "local", issues[i], static_cast<std::uint32_t>(i)});
  }
  return out;
}

// Checks the places while it collects the ids: entry i must carry sort order i. A join that kept
// the right ids but left a gap or a repeated place fails here, in whichever test called.
std::vector<std::string> ids_of(const std::vector<PlanEntryStore>& entries) {
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ids.push_back(entries[i].issue_id);
    EXPECT_EQ(entries[i].sort_order, i) << "places given again from 0";
  }
  return ids;
}

// A store.meta with one named plan "P" (id plan-p), active, and a charter.
StoreMeta base_meta(std::uint64_t generation) {
  // The sample store fills the sections of store.meta, so the join also has to carry through the
  // ones a test leaves alone.
  StoreMeta meta = StoreMeta::from_store(samples::full_store());
  meta.named_plans.plans = {NamedPlanRecord{"plan-p", "P", entries_of({"ISS-01"}), false, std::nullopt}};
  meta.named_plans.active_plan_id = "plan-p";
  // The sample focuses on ISS-07. Clearing it makes a focus set on one side a change from nothing,
  // which the first case of the field test needs.
  meta.metadata.current_focus_issue_id.reset();
  meta.metadata.generation = generation;
  return meta;
}

std::string encoded(const StoreMeta& meta) { return shard::encode_shard(kMeta, meta, 3).value(); }

// What the tests look at after a join. `meta` is empty when the join failed or its bytes did not
// decode, so callers assert it before they read it.
struct MetaJoin {
  std::optional<StoreMeta> meta;
  std::vector<std::string> conflicts;
};

// Encodes base, ours and theirs, joins them and decodes the result again, so the tests compare
// values and not bytes. It uses EXPECT because a gtest ASSERT can't stand in a function that
// returns a value.
MetaJoin join_meta(const StoreMeta& b, const StoreMeta& o, const StoreMeta& t, join::Prefer prefer) {
  auto joined = join::join_store_file(kMeta, encoded(b), encoded(o), encoded(t), prefer);
  EXPECT_TRUE(joined.ok()) << joined.message();
  // A failed result has no bytes to decode. The empty MetaJoin then stops the caller at its own
  // ASSERT on `meta`.
  if (!joined.ok()) return {};
  auto meta = shard::decode_shard<StoreMeta>(kMeta, joined->bytes);
  EXPECT_TRUE(meta.ok()) << meta.message();
  return {meta.ok() ? std::optional<StoreMeta>(*meta) : std::nullopt, joined->conflicts};
}

// Finds a plan by name or appends one whose id is made from the name, so "QB" gets the id plan-QB.
// The reference points into the vector, and a later append can leave it dangling; the callers here
// copy the id out at once.
NamedPlanRecord& plan_named(StoreMeta& m, const std::string& name) {
  for (auto& p : m.named_plans.plans) {
    if (p.name == name) return p;
  }
  m.named_plans.plans.push_back(NamedPlanRecord{"plan-" + name, name, {}, false, std::nullopt});
  return m.named_plans.plans.back();
}

// Joins the entries of one plan by id. A side that reordered sets the order, and what the other
// side filed goes behind it: theirs 02, 01 with ours 01, 02, 04 gives 02, 01, 04. When both sides
// filed, theirs comes first. Two different reorderings can't be merged and make one conflict.
TEST(StoreMetaJoin, PlansThatBothSidesChangedJoinEntryByEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> base, ours, theirs;
    std::optional<std::vector<std::string>> joined;  // nothing: the order is a conflict
  } cases[] = {
      {"each side filed one", {"ISS-01"}, {"ISS-01", "ISS-03"}, {"ISS-01", "ISS-02"}, {{"ISS-01", "ISS-02", "ISS-03"}}},
      {"ours removed one, theirs filed", {"ISS-01", "ISS-02"}, {"ISS-02"}, {"ISS-01", "ISS-02", "ISS-03"},
       {{"ISS-02", "ISS-03"}}},
      {"theirs reordered, ours filed", {"ISS-01", "ISS-02"}, {"ISS-01", "ISS-02", "ISS-04"}, {"ISS-02", "ISS-01"},
       {{"ISS-02", "ISS-01", "ISS-04"}}},
      {"ours reordered, theirs filed", {"ISS-01", "ISS-02"}, {"ISS-02", "ISS-01"}, {"ISS-01", "ISS-02", "ISS-03"},
       {{"ISS-02", "ISS-01", "ISS-03"}}},
      {"both filed the same", {"ISS-01"}, {"ISS-01", "ISS-02"}, {"ISS-01", "ISS-02"}, {{"ISS-01", "ISS-02"}}},
      {"both reordered, differently", {"ISS-01", "ISS-02", "ISS-03"}, {"ISS-02", "ISS-01", "ISS-03"},
       {"ISS-03", "ISS-01", "ISS-02"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The generations differ on purpose. The join takes the larger side plus one, here 9 + 1 = 10,
    // so the result is newer than either side.
    StoreMeta b = base_meta(4), o = base_meta(6), t = base_meta(9);
    b.named_plans.plans[0].entries = entries_of(c.base);
    o.named_plans.plans[0].entries = entries_of(c.ours);
    t.named_plans.plans[0].entries = entries_of(c.theirs);
    const MetaJoin j = join_meta(b, o, t, join::Prefer::Neither);
    ASSERT_TRUE(j.meta);
    EXPECT_EQ(j.meta->metadata.generation, 10U) << "after both sides";
    // A conflict of order is named once for the whole list, with the plan's id in the path. The
    // join still yields a decodable meta, but its order is not checked.
    if (!c.joined) {
      EXPECT_EQ(j.conflicts, std::vector<std::string>{"named_plans.plans[plan-p].entries order"});
      continue;
    }
    EXPECT_EQ(j.conflicts, std::vector<std::string>{});
    EXPECT_EQ(ids_of(j.meta->named_plans.plans[0].entries), *c.joined);
  }
}

// Runs each pair of changes through the join twice, with no preference and with ours preferred.
// Both runs must name the same conflicts; the second also shows which value ends up in the file.
TEST(StoreMetaJoin, EachFieldJoinsOnItsOwnAndOnlyAFieldBothChangedConflicts) {
  using Change = std::function<void(StoreMeta&)>;
  struct Case {
    const char* name;
    Change ours, theirs;
    std::vector<std::string> conflicts;
    std::function<void(const StoreMeta&)> check;  // of the join that prefers ours
  };
  const Case cases[] = {
      {"the focus here, a plan entry there", [](StoreMeta& m) { m.metadata.current_focus_issue_id = "ISS-01"; },
       [](StoreMeta& m) { m.named_plans.plans[0].entries = entries_of({"ISS-01", "ISS-02"}); }, {},
       [](const StoreMeta& m) {
         EXPECT_EQ(m.metadata.current_focus_issue_id, "ISS-01");
         EXPECT_EQ(ids_of(m.named_plans.plans[0].entries), (std::vector<std::string>{"ISS-01", "ISS-02"}));
       }},
      {"a new plan on each side, each made the active one",
       [](StoreMeta& m) { m.named_plans.active_plan_id = plan_named(m, "QB").plan_id; },
       [](StoreMeta& m) { m.named_plans.active_plan_id = plan_named(m, "QA").plan_id; },
       {"named_plans.active_plan_id"},
       [](const StoreMeta& m) {
         // The base plan stays at index 0, followed by theirs and then ours, which makes three.
         // Adding different plans is no conflict, but both sides moved the active plan away from
         // plan-p, so that field is one, and ours is taken.
         ASSERT_EQ(m.named_plans.plans.size(), 3U);
         EXPECT_EQ(m.named_plans.plans[1].name, "QA") << "origin's plans first";
         EXPECT_EQ(m.named_plans.plans[2].name, "QB");
         EXPECT_EQ(m.named_plans.active_plan_id, "plan-QB");
       }},
      {"different charter fields",
       [](StoreMeta& m) {
         m.charter->audience = "Developers";
         m.charter->updated_at = "2026-02-01T00:00:00Z";
       },
       [](StoreMeta& m) {
         m.charter->non_goals = "No mobile app";
         // Both sides changed updated_at to different values, yet no conflict is expected: this
         // field takes the later time, 2 February over 1 February.
         m.charter->updated_at = "2026-02-02T00:00:00Z";
       },
       {},
       [](const StoreMeta& m) {
         EXPECT_EQ(m.charter->audience, "Developers");
         EXPECT_EQ(m.charter->non_goals, "No mobile app");
         // Neither side touched this field, so it must still hold the sample's value.
         EXPECT_EQ(m.charter->success, "Shipped");
         EXPECT_EQ(m.charter->updated_at, "2026-02-02T00:00:00Z") << "the later change";
       }},
      {"one charter field both ways", [](StoreMeta& m) { m.charter->audience = "Mine"; },
       [](StoreMeta& m) { m.charter->audience = "Theirs"; }, {"charter.audience"},
       [](const StoreMeta& m) { EXPECT_EQ(m.charter->audience, "Mine"); }},
      {"a plan renamed both ways, and archived on one", [](StoreMeta& m) { m.named_plans.plans[0].name = "Mine"; },
       [](StoreMeta& m) {
         m.named_plans.plans[0].name = "Theirs";
         m.named_plans.plans[0].archived = true;
       },
       {"named_plans.plans[plan-p].name"},
       [](const StoreMeta& m) {
         EXPECT_EQ(m.named_plans.plans[0].name, "Mine");
         // The preference settles the name alone. Archiving was done on their side only, so it is
         // taken even though ours is preferred.
         EXPECT_TRUE(m.named_plans.plans[0].archived);
       }},
      {"a label on each side, a plan removed on one",
       [](StoreMeta& m) {
         m.labels.entries.push_back({"mine", "Mine", false});
         m.named_plans.plans.clear();
         // The active id is cleared along with its plan. Theirs left both alone, so both removals
         // go through without a conflict.
         m.named_plans.active_plan_id.reset();
       },
       [](StoreMeta& m) { m.labels.entries.push_back({"theirs", "Theirs", false}); }, {},
       [](const StoreMeta& m) {
         const auto& e = m.labels.entries;
         // The sample brings labels of its own, so the new ones are looked up from the end. Theirs
         // stands before ours, the same order as for new plans.
         ASSERT_GE(e.size(), 2U);
         EXPECT_EQ(e[e.size() - 2].key, "theirs");
         EXPECT_EQ(e.back().key, "mine");
         EXPECT_TRUE(m.named_plans.plans.empty());
         EXPECT_FALSE(m.named_plans.active_plan_id);
       }},
      {"a plan removed on one side, filed into on the other",
       [](StoreMeta& m) { m.named_plans.plans.clear(); },
       [](StoreMeta& m) { m.named_plans.plans[0].entries = entries_of({"ISS-01", "ISS-02"}); },
       {"named_plans.plans[plan-p]"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoreMeta b = base_meta(4);
    // The sides get generations 5 and 7, so the joined file must carry 8.
    StoreMeta o = base_meta(5), t = base_meta(7);
    c.ours(o);
    c.theirs(t);
    EXPECT_EQ(join_meta(b, o, t, join::Prefer::Neither).conflicts, c.conflicts);
    const MetaJoin mine = join_meta(b, o, t, join::Prefer::Ours);
    ASSERT_TRUE(mine.meta);
    EXPECT_EQ(mine.conflicts, c.conflicts) << "the fields a side was chosen for";
    EXPECT_EQ(mine.meta->metadata.generation, 8U);
    // The last case has no check: a plan removed here and filed into there is one conflict on the
    // plan as a whole, and only its name and the generation are tested.
    if (c.check) c.check(*mine.meta);
  }
}

// ----- record files --------------------------------------------------------------------

IssueRecord base_issue() {
  // The sample's two comments, one of them blank, give way to a single known one. Its author and
  // time together form the key that shows up in conflict names, as in
  // comments[ann/2026-01-02T03:04:05.000000001Z].
  IssueRecord r = samples::full_issue();
  r.comments = {CommentRecord{"ann", "2026-01-02T03:04:05.000000001Z", "first"}};
  return r;
}

CommentRecord comment(const char* author, const char* at, const char* text) { return CommentRecord{author, at, text}; }

// Comments are joined one by one, keyed by author and time, while the other fields follow the
// three-way rule. If one side has a higher ownership epoch, the other side's field edits are set
// aside even when that side is preferred, but the comments it added are kept.
TEST(IssueRecordJoin, CommentsOfBothSidesStayInTimeOrderAndAnOwnerChangeFencesEdits) {
  using Change = std::function<void(IssueRecord&)>;
  const CommentRecord first = base_issue().comments[0];
  // Origin's comment is the earlier one, so the expected order first, early, late shows sorting by
  // time and not by side. Another case adds a comment by bob at this same instant: both stay,
  // origin's ahead of the local one.
  const CommentRecord early = comment("bob", "2026-01-03T00:00:00.5Z", "from origin");
  const CommentRecord late = comment("cee", "2026-01-04T00:00:00.25Z", "from here");
  // The comment is captured by value, so the returned function does not depend on the argument of
  // `add`, which is gone by the time the change runs.
  const auto add = [](CommentRecord c) { return [c](IssueRecord& r) { r.comments.push_back(c); }; };
  const auto retitle = [](const char* title) { return [title](IssueRecord& r) { r.title = title; }; };
  const auto take_over = [](IssueRecord& r) {
    r.owner_id = "dee";
    // Owner and epoch move together: the sample's epoch 3 becomes 4, and the higher number marks
    // the later owner.
    r.ownership_epoch += 1;
  };
  struct Case {
    const char* name;
    Change ours, theirs;
    std::vector<std::string> conflicts;
    std::vector<CommentRecord> comments;  // of the join that prefers ours
    std::string title;
    // The side whose ownership won, or nothing when neither side took over.
    std::optional<join::Prefer> fenced;
  };
  const std::string title = base_issue().title;
  const Case cases[] = {
      {"each side added one", add(late), add(early), {}, {first, early, late}, title, std::nullopt},
      {"both added the same one", add(late), add(late), {}, {first, late}, title, std::nullopt},
      {"two added in the same instant by one author",
       add(comment("bob", "2026-01-03T00:00:00.5Z", "mine")), add(early), {},
       {first, early, comment("bob", "2026-01-03T00:00:00.5Z", "mine")}, title, std::nullopt},
      {"the old one edited here, one added there", [](IssueRecord& r) { r.comments[0].text = "first, edited"; },
       add(early), {}, {comment("ann", "2026-01-02T03:04:05.000000001Z", "first, edited"), early}, title,
       std::nullopt},
      {"the old one removed here, one added there", [](IssueRecord& r) { r.comments.clear(); }, add(early), {},
       {early}, title, std::nullopt},
      {"the old one edited both ways", [](IssueRecord& r) { r.comments[0].text = "mine"; },
       [](IssueRecord& r) { r.comments[0].text = "theirs"; }, {"comments[ann/2026-01-02T03:04:05.000000001Z].text"},
       {comment("ann", "2026-01-02T03:04:05.000000001Z", "mine")}, title, std::nullopt},
      {"the old one removed here, edited there", [](IssueRecord& r) { r.comments.clear(); },
       [](IssueRecord& r) { r.comments[0].text = "theirs"; }, {"comments[ann/2026-01-02T03:04:05.000000001Z]"}, {},
       title, std::nullopt},
      {"a comment here, a title there", add(late), retitle("Retitled on origin"), {}, {first, late},
       "Retitled on origin", std::nullopt},
      {"a title each side", retitle("Mine"), retitle("Theirs"), {"title"}, {first}, "Mine", std::nullopt},
      {"taken over there, a comment here", add(late), take_over, {}, {first, late}, title, join::Prefer::Theirs},
      {"taken over there, retitled and commented here",
       [&](IssueRecord& r) {
         // This edit comes from a side that has lost the issue. The joined title stays that of the
         // base, and the conflict is reported as ownership_epoch, not as title.
         r.title = "Stale edit";
         r.comments.push_back(late);
       },
       take_over, {"ownership_epoch"}, {first, late}, title, join::Prefer::Theirs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IssueRecord b = base_issue();
    IssueRecord o = b, t = b;
    c.ours(o);
    c.theirs(t);
    const auto bytes = [](const IssueRecord& r, std::uint32_t format) {
      return shard::encode_shard(kIssue, r, format).value();
    };
    // Ours is encoded in format 2, base and theirs in format 3. The join must read both formats in
    // one call and write its result in the format of ours.
    auto asked = join::join_store_file(kIssue, bytes(b, 3), bytes(o, 2), bytes(t, 3), join::Prefer::Neither);
    ASSERT_TRUE(asked.ok()) << asked.message();
    EXPECT_EQ(asked->conflicts, c.conflicts);
    auto mine = join::join_store_file(kIssue, bytes(b, 3), bytes(o, 2), bytes(t, 3), join::Prefer::Ours);
    ASSERT_TRUE(mine.ok()) << mine.message();
    // The fence is looked at in the run that prefers ours, which shows that the preference can't
    // override an ownership change.
    EXPECT_EQ(mine->fenced, c.fenced);
    auto joined = shard::decode_shard_with_format<IssueRecord>(kIssue, mine->bytes);
    ASSERT_TRUE(joined.ok()) << joined.message();
    EXPECT_EQ(joined->format_version, 2U) << "written as ours was";
    EXPECT_EQ(joined->value.comments, c.comments);
    EXPECT_EQ(joined->value.title, c.title);
    if (c.fenced) {
      EXPECT_EQ(joined->value.owner_id, "dee") << "the later owner";
    }
  }
}

TEST(RecordJoin, EveryRecordKindJoinsFieldByField) {
  using olvet::model::project_store::decision_types::DecisionRecord;
  // Static, so the lambda below can use it without a capture.
  static constexpr const char* kDecision = ".olvet/records/decisions/DEC-01.rec";
  const DecisionRecord b = samples::full_decision();
  DecisionRecord o = b, t = b;
  o.title = "Retitled here";
  t.tags = {"store"};
  t.rule = "A rule from origin";
  const auto bytes = [](const DecisionRecord& r) { return shard::encode_shard(kDecision, r, 3).value(); };
  auto joined = join::join_store_file(kDecision, bytes(b), bytes(o), bytes(t), join::Prefer::Neither);
  ASSERT_TRUE(joined.ok()) << joined.message();
  EXPECT_EQ(joined->conflicts, std::vector<std::string>{});
  // Starts from ours, which holds the only title change, then takes the two fields that theirs
  // changed.
  DecisionRecord expected = o;
  expected.tags = t.tags;
  expected.rule = t.rule;
  EXPECT_EQ(shard::decode_shard<DecisionRecord>(kDecision, joined->bytes).value(), expected);
  // Now both sides have changed the title. The tags and the rule are still changed on one side
  // alone and must not be named.
  t.title = "Retitled on origin";
  EXPECT_EQ(join::join_store_file(kDecision, bytes(b), bytes(o), bytes(t), join::Prefer::Neither)->conflicts,
            std::vector<std::string>{"title"});
}

// Three ways to get no result at all, as opposed to a result with conflicts: one side's bytes
// don't decode, the path is none the join knows, or the bytes hold another type than the path
// calls for.
TEST(RecordJoin, AFileThatDoesNotReadOrIsNoStoreFileDoesNotJoin) {
  const std::string meta = encoded(base_meta(1));
  EXPECT_FALSE(join::join_store_file(kMeta, meta, meta, "not a record", join::Prefer::Neither).ok());
  EXPECT_FALSE(join::join_store_file(".olvet/other.toml", meta, meta, meta, join::Prefer::Neither).ok());
  EXPECT_FALSE(join::join_store_file(".olvet/records/issues/ISS-07.rec", meta, meta, meta, join::Prefer::Neither).ok())
      << "store.meta bytes are no issue record";
}

}  // namespace
