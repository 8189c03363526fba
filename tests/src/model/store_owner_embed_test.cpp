// The owner's embedding worker with the tiny model: chunks and saves, no model for
// current entries, the dimension reset, faults, removals, its one thread, and the
// embedding delta of workspace saves.
#include "src/model/store_owner_embed.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "base/src/thread_name.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/issue_search/search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace so = olvet::model::store_owner;
namespace cache = olvet::model::issue_search::cache;
using olvet::model::model_types::Issue;
using olvet::model::workspace::EmbedDelta;
using olvet::model::workspace::issue_embed_delta;
using search_test::IssueSpec;
using search_test::Project;

// The real model's loader, counting loads and the size of each embedding call, and
// the cache's entry count seen at each call (the saves of earlier chunks).
struct CountingLoader {
  // Must be set before the first embedding call, which reads this project's cache through it.
  const Project* project = nullptr;
  // Counts attempts: it goes up before the real loader runs, so a failed load counts too.
  int loads = 0;
  std::vector<std::size_t> chunks;
  std::vector<std::size_t> saved_before;
  // Zero-based; the default -1 matches no call.
  int throw_on_call = -1;  // which embedding call throws, if any

  // The loader and the model it returns both hold this object's address, so the counter has to
  // outlive the embedder that uses them.
  so::ModelLoader loader() {
    return [this]() -> base::Result<so::EmbedModel> {
      ++loads;
      auto real = so::default_model_loader()();
      if (!real.ok()) return real.error();
      return so::EmbedModel{[this, inner = std::move(*real)](const std::vector<std::string>& texts) {
        // Read before this call's vectors exist, so the number shows only what earlier chunks have
        // already saved.
        saved_before.push_back(project->read_cache().entries.size());
        chunks.push_back(texts.size());
        // The size was pushed just above, so the first call compares 1 - 1 = 0. A call that throws
        // is therefore still recorded, and the retry after it has index 1.
        if (static_cast<int>(chunks.size()) - 1 == throw_on_call) throw std::runtime_error("fault");
        return inner.embed(texts);
      }};
    };
  }
};

// Ids count from 1 with two digits: numbered(2) gives ISS-01 "the cat 1" and ISS-02 "the cat 2".
std::vector<IssueSpec> numbered(int n) {
  std::vector<IssueSpec> out;
  for (int i = 1; i <= n; ++i) out.push_back({fmt::format("ISS-{:02}", i), fmt::format("the cat {}", i)});
  return out;
}

std::vector<std::string> all_ids(const Project& p) {
  std::vector<std::string> out;
  for (const auto& i : p.issues()) out.push_back(i.id);
  return out;
}

// A changed inode shows that the file was replaced by a new one. The result is 0 when the file
// cannot be read by stat.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts this process's threads by the name the kernel holds for them. A thread that ends during
// the walk leaves comm empty and so is not counted.
int comm_count(std::string_view name) {
  int n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    std::getline(in, comm);
    n += comm == name ? 1 : 0;
  }
  return n;
}

// Calls process directly on the test's thread, so the results can be checked without waiting. 70
// issues split into 32 + 32 + 6, and the cache holding 0, 32 and 64 entries at the three calls
// shows that each full chunk was saved before the next one began.
TEST(OwnerEmbedWorker, SeventyIssuesGoInChunksOf32WithASaveAfterEach) {
  Project p(numbered(70));
  p.install_model();
  auto owner = so::start(p.root()).value();
  CountingLoader counting;
  counting.project = &p;
  so::OwnerEmbedder embedder;
  embedder.load_model = counting.loader();
  embedder.process(owner, {so::EmbedTask::Embed{all_ids(p)}});
  EXPECT_EQ(counting.chunks, (std::vector<std::size_t>{32, 32, 6}));
  EXPECT_EQ(counting.saved_before, (std::vector<std::size_t>{0, 32, 64}));
  const auto c = p.read_cache();
  EXPECT_EQ(c.entries.size(), 70u);
  EXPECT_EQ(c.dim, 8u);
  const auto issues = p.issues();
  const auto hashes = cache::issue_hashes(issues);
  // The stored hashes match the present issue texts, so no issue is left in need of an embedding.
  EXPECT_TRUE(c.partition_current(issues, hashes).need.empty());

  // Everything current: no model is loaded, nothing is embedded.
  CountingLoader idle;
  idle.project = &p;
  // A new embedder holds no model, so zero loads means that the cache was compared with the issues
  // before a model was asked for.
  so::OwnerEmbedder second;
  second.load_model = idle.loader();
  second.process(owner, {so::EmbedTask::Embed{all_ids(p)}});
  EXPECT_EQ(idle.loads, 0);
  EXPECT_TRUE(p.diagnostics().empty());
}

TEST(OwnerEmbedWorker, AnotherVectorLengthEmptiesTheCacheFirst) {
  Project p(numbered(2));
  p.install_model();
  auto wide = cache::EmbeddingCache::fresh(cache::kModelId, 384);
  // A vector of 384 numbers cannot stay beside the tiny model's 8, so this entry has to go when
  // the first new vector is saved.
  wide.entries["ISS-77"] = {std::vector<float>(384, 0.1f), 1};
  wide.save(p.cache_file());
  so::OwnerEmbedder embedder;
  // ISS-99 is no issue of the project and gets no entry, which leaves ISS-02 as the only one.
  embedder.process(so::start(p.root()).value(), {so::EmbedTask::Embed{{"ISS-02", "ISS-99"}}});
  const auto c = p.read_cache();
  EXPECT_EQ(c.dim, 8u);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries.at("ISS-02").vec.size(), 8u);
}

TEST(OwnerEmbedWorker, AFaultResetsTheModelAndTheNextTaskLoadsItAgain) {
  Project p(numbered(2));
  p.install_model();
  auto owner = so::start(p.root()).value();
  CountingLoader counting;
  counting.project = &p;
  counting.throw_on_call = 0;
  so::OwnerEmbedder embedder;
  embedder.load_model = counting.loader();
  // The exception does not leave process: it becomes a diagnostic and the model is dropped. The
  // same task sent again then loads a second time and succeeds.
  embedder.process(owner, {so::EmbedTask::Embed{{"ISS-01"}}});
  EXPECT_FALSE(embedder.model);
  EXPECT_EQ(p.diagnostics_of("owner_embed"), std::vector<std::string>{"embed task panicked; embedder reset"});
  embedder.process(owner, {so::EmbedTask::Embed{{"ISS-01"}}});
  EXPECT_EQ(counting.loads, 2);
  EXPECT_EQ(p.read_cache().entries.count("ISS-01"), 1u);
  // The model stays loaded for the next task.
  embedder.process(owner, {so::EmbedTask::Embed{{"ISS-02"}}});
  EXPECT_EQ(counting.loads, 2);
}

TEST(OwnerEmbedWorker, FailuresAreRecordedAsDiagnostics) {
  Project p(numbered(1));  // no model in the hub cache, and the hub unreachable
  auto owner = so::start(p.root()).value();
  so::OwnerEmbedder embedder;
  embedder.process(owner, {so::EmbedTask::Embed{{"ISS-01"}}});
  const auto logged = p.diagnostics_of("owner_embed");
  ASSERT_EQ(logged.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the cause after
  // the colon is left open.
  EXPECT_EQ(logged[0].rfind("could not fetch model config: ", 0), 0u) << logged[0];
  EXPECT_FALSE(fs::exists(p.cache_file()));
  // The model asked for again before any issue is read, once its retry period has passed:
  // with the store's records gone unreadable, the failure is still the model's, not the
  // store's.
  fs::remove_all(p.root() / ".olvet" / "records");
  // The failure above happened before this clock reading, so at least one full retry period has
  // passed by the time the replaced clock returns.
  const auto later = std::chrono::steady_clock::now() + so::kModelRetryPeriod;
  embedder.now = [later] { return later; };
  embedder.process(owner, {so::EmbedTask::Embed{{"ISS-01"}}});
  const auto again = p.diagnostics_of("owner_embed");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].rfind("could not fetch model config: ", 0), 0u) << again[1];

  morvex_test::TempRepo bare;  // no store: the workspace load fails
  so::OwnerEmbedder fresh;
  fresh.process(so::start(bare.root).value(), {so::EmbedTask::Embed{{"ISS-01"}}});
  const auto text =
      base::atomic_file::read_file(bare.root / ".olvet/cache/issue-search-diagnostics.jsonl").value_or("");
  EXPECT_NE(text.find("\"stage\":\"owner_embed\""), std::string::npos) << text;
}

// A model that would not load is asked for once per retry period, not by every task: an
// edit after another neither downloads again nor reads an issue, and the whole store is
// never read for missing embeddings meanwhile. Once the model is there, the look for
// missing embeddings makes every one.
TEST(OwnerEmbedWorker, AMissingModelIsAskedForOncePerPeriod) {
  Project p(numbered(3));  // no model in the hub cache, and the hub unreachable
  auto owner = so::start(p.root()).value();
  CountingLoader counting;
  counting.project = &p;
  so::OwnerEmbedder embedder;
  embedder.load_model = counting.loader();
  auto at = std::chrono::steady_clock::now();
  // Holds the variable by reference, so adding to it moves the embedder's clock and the test need
  // not sleep.
  embedder.now = [&at] { return at; };
  // Whole loads are compared with this starting value, not with zero.
  const std::uint64_t loads = owner->full_loads.load();
  struct Step {
    const char* name;
    std::chrono::seconds after;  // since the step before
    so::EmbedTask task;
    int model_loads;  // in all, after the step
  };
  // Counted from the first failure, the steps fall at 0, 1 s, 2 s, the period less 1 s, the period
  // plus 1 s and the period plus 2 s. Only the first and the fifth may ask, and the sixth is held
  // back by the fifth's failure.
  const std::vector<Step> steps = {
      {"the first edit asks", std::chrono::seconds(0), {so::EmbedTask::Embed{{"ISS-01"}}}, 1},
      {"the next edit does not", std::chrono::seconds(1), {so::EmbedTask::Embed{{"ISS-02"}}}, 1},
      {"nor the look for missing ones", std::chrono::seconds(1), {so::EmbedTask::Missing{}}, 1},
      {"just before the period ends", so::kModelRetryPeriod - std::chrono::seconds(3),
       {so::EmbedTask::Embed{{"ISS-01"}}}, 1},
      {"once it has passed", std::chrono::seconds(2), {so::EmbedTask::Embed{{"ISS-01"}}}, 2},
      {"and then not again", std::chrono::seconds(1), {so::EmbedTask::Missing{}}, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    at += step.after;
    embedder.process(owner, step.task);
    EXPECT_EQ(counting.loads, step.model_loads);
    EXPECT_EQ(owner->full_loads.load(), loads) << "no whole load without the model";
  }
  // One diagnostic for each of the two failed loads; the tasks in between that were held back
  // record nothing.
  EXPECT_EQ(p.diagnostics_of("owner_embed").size(), 2u);
  EXPECT_FALSE(fs::exists(p.cache_file()));

  p.install_model();
  // The last failed ask was 1 s before the final step, so this puts the clock past the end of its
  // period.
  at += so::kModelRetryPeriod;
  embedder.process(owner, {so::EmbedTask::Missing{}});
  EXPECT_EQ(counting.loads, 3);
  // The look for missing embeddings costs one whole load, and that covers all three issues, also
  // those whose edits were held back before.
  EXPECT_EQ(owner->full_loads.load(), loads + 1);
  EXPECT_EQ(p.read_cache().entries.size(), 3u);
  // While this flag is set, queue_missing_embeddings neither loads the store nor starts the
  // worker, so a successful load has to clear it.
  EXPECT_FALSE(owner->embed_model_missing.load());
}

TEST(OwnerEmbedWorker, RemoveDropsEntriesAndLeavesTheFileAloneForAbsentIds) {
  // No model is installed here: removing entries does not need one.
  Project p(numbered(1));
  auto c = cache::EmbeddingCache::fresh(cache::kModelId, 1);
  c.entries["ISS-01"] = {{1.0f}, 1};
  c.entries["ISS-02"] = {{1.0f}, 2};
  c.save(p.cache_file());
  const ino_t before = inode_of(p.cache_file());
  so::OwnerEmbedder embedder;
  auto owner = so::start(p.root()).value();
  embedder.process(owner, {so::EmbedTask::Remove{{"ISS-08", "ISS-09"}}});
  // The same inode means that no save took place, as neither id was in the cache.
  EXPECT_EQ(inode_of(p.cache_file()), before);
  // One known id among absent ones is enough for a save, and the absent one is ignored.
  embedder.process(owner, {so::EmbedTask::Remove{{"ISS-02", "ISS-09"}}});
  EXPECT_NE(inode_of(p.cache_file()), before);
  const auto after = p.read_cache();
  EXPECT_EQ(after.entries.size(), 1u);
  EXPECT_EQ(after.entries.count("ISS-01"), 1u);
}

TEST(OwnerEmbedWorker, TheFirstTaskStartsOneNamedThread) {
  Project p(numbered(2));
  p.install_model();
  auto owner = so::start(p.root()).value();
  // The program's own record of running threads; comm_count asks the kernel instead, and both must
  // agree on one new thread.
  auto recorded = [] {
    const auto names = base::thread_name::running();
    return std::count(names.begin(), names.end(), std::string(so::kEmbedThreadName));
  };
  // Workers from earlier tests may still be running in this process, so the test compares
  // differences and not totals.
  const auto recorded_before = recorded();
  // Linux keeps at most 15 characters of a thread name, and this literal has exactly 15.
  const int comm_before = comm_count("olvet-owner-emb");
  // An empty id list queues nothing and must not start the worker.
  so::enqueue_embed(owner, {});
  {
    // The sender is read under the owner's embed lock, and the block releases that lock before the
    // next task is queued.
    base::poison_lock::Guard guard(owner->embed);
    EXPECT_FALSE(owner->embed_sender.has_value());
  }
  so::enqueue_embed(owner, {"ISS-01"});
  // A second task by the other entry point has to reach the thread that is already there.
  so::send_embed_task(owner, {so::EmbedTask::Embed{{"ISS-02"}}});
  EXPECT_TRUE(Project::eventually([&] { return p.read_cache().entries.size() == 2; }));
  EXPECT_EQ(comm_count("olvet-owner-emb"), comm_before + 1);
  EXPECT_EQ(recorded(), recorded_before + 1);
}

TEST(WorkspaceEmbedDelta, ChangedAndRemovedIds) {
  auto make = [](std::string id, std::string title) {
    Issue i;
    i.id = std::move(id);
    i.title = std::move(title);
    return i;
  };
  const std::vector<Issue> base = {make("ISS-01", "a"), make("ISS-02", "b"), make("ISS-03", "c")};
  auto status_changed = base;
  status_changed[1].status = olvet::model::model_types::Status::Done;
  auto renamed = base;
  // A new id under the same title counts as one issue added and another removed, since issues are
  // matched by id.
  renamed[2].id = "ISS-09";
  auto created_deleted = std::vector<Issue>{base[0], base[2], make("ISS-04", "d")};
  auto duplicated_base = base;
  // ISS-01 now stands twice, first with title "a" and last with "later". Compared with "a"
  // afterwards it is reported as changed, which holds only if the last one counts.
  duplicated_base.push_back(make("ISS-01", "later"));
  struct Case {
    const char* name;
    std::vector<Issue> before, after;
    EmbedDelta delta;
  };
  const std::vector<Case> cases = {
      {"unchanged", base, base, {}},
      {"status only", base, status_changed, {{"ISS-02"}, {}}},
      {"renamed", base, renamed, {{"ISS-09"}, {"ISS-03"}}},
      {"created and deleted", base, created_deleted, {{"ISS-04"}, {"ISS-02"}}},
      {"the later duplicate is the base", duplicated_base, base, {{"ISS-01"}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(issue_embed_delta(c.before, c.after), c.delta) << c.name;
}

TEST(WorkspaceEmbedDelta, SavesQueueTheirDeltaForTheWorker) {
  Project p(numbered(2));
  p.install_model();
  auto ws = olvet::model::workspace::Workspace::load(p.root()).value();
  ws.issues[0].title = "the dog";
  ASSERT_TRUE(ws.save().ok());
  const auto issue_hash = [&](const Issue& i) { return cache::content_hash(cache::content_text(i)); };
  // Waits for the hash of the new title and not just for an entry, so an embedding of the old text
  // would not pass.
  EXPECT_TRUE(Project::eventually([&] {
    const auto c = p.read_cache();
    // The count comes first because at throws for an absent id.
    return c.entries.count("ISS-01") == 1 && c.entries.at("ISS-01").hash == issue_hash(ws.issues[0]);
  }));
  EXPECT_EQ(p.read_cache().entries.count("ISS-02"), 0u);  // unchanged: not queued

  auto second = olvet::model::workspace::Workspace::load(p.root()).value();
  second.issues.erase(second.issues.begin());
  ASSERT_TRUE(second.save().ok());
  // The entry made above has to disappear again, so this waits for a real removal and not for a
  // state that held from the start.
  EXPECT_TRUE(Project::eventually([&] { return p.read_cache().entries.count("ISS-01") == 0; }));

  // A save without an owner to reach still succeeds.
  olvet::model::workspace::enqueue_embed_delta(p.root() / "no-such-dir", {{"ISS-01"}, {}});
}

}  // namespace
