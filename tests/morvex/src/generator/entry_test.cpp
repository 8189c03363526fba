// One file's map entry: stereotype, touch note, tags from badges and C++ metadata,
// evidence lines, the analysis and quality tags, and the semantic summary, built from
// the real facts of small fixture files.

#include "morvex/src/generator/entry.hpp"

#include <gtest/gtest.h>

#include "morvex/src/generator.hpp"
#include "tests/morvex/src/temp_repo.hpp"

namespace entry = morvex::generator::entry;
using morvex::types::BehaviorTag;
using morvex::types::FileEntry;
using morvex::types::FileRole;
using morvex::types::QualityTag;
using morvex::types::SurfaceTag;
using B = BehaviorTag;
using S = SurfaceTag;

namespace {

// Fixture that takes a source text through the whole path from file to map entry. One Built serves
// many build calls: its temporary repository keeps the files written so far, and the taxonomy is
// made once and passed to each call.
struct Built {
  morvex_test::TempRepo repo;
  tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::rules::built_in_taxonomy();

  // Writes the source under rel, extracts facts from the same text, and hands both to
  // create_entry_for_record. The file has to be written first, so that the path passed on names a
  // real file holding the very text the facts came from. Without local, the repository path
  // doubles as the local path. Callers pass the layer by hand, since it is not worked out from rel
  // here.
  FileEntry build(const std::string& rel, const std::string& source, std::uint8_t layer,
                  std::optional<std::string> local = std::nullopt) {
    repo.write(rel, source);
    const std::filesystem::path path = repo.root / rel;
    const morvex::generator::CachedFileFacts cached = morvex::generator::extract_file_facts(path.native(), source, {});
    const std::string local_path = local.value_or(rel);
    return entry::create_entry_for_record(rel, local_path, path, cached, layer, std::nullopt, taxonomy);
  }
};

const char* kPanicky =
    "pub fn load(path: &str) -> String {\n"
    "    std::fs::read_to_string(path).unwrap()\n"
    "}\n";

// The single unwrap is inside the cfg(test) module, and load itself turns the error into None with
// ok(). A panic reported for this text can therefore come from nothing but test code.
const char* kPanicOnlyInTests =
    "pub fn load(path: &str) -> Option<String> {\n"
    "    std::fs::read_to_string(path).ok()\n"
    "}\n"
    "#[cfg(test)]\n"
    "mod tests {\n"
    "    #[test]\n"
    "    fn loads() {\n"
    "        super::load(\"x\").unwrap();\n"
    "    }\n"
    "}\n";

}  // namespace

// The path drives these results: the same `pub struct A;` gives TYPE under src and fixtures, UTIL
// under vendor and nothing under benches. The vendor rule changes a stereotype but does not create
// one, which is why vendor/lib/plain.rs stays without.
TEST(MapEntry, StereotypeByCategory) {
  Built b;
  struct Case {
    const char* rel;
    const char* source;
    // An empty optional expects no stereotype at all, which is different from an empty string.
    std::optional<std::string> stereotype;
  } cases[] = {
      {"src/main.rs", "fn main() {}\n", "ENTRY"},
      {"src/model.rs", "pub struct A;\n", "TYPE"},
      {"src/services/run.rs", "pub fn run() {}\n", "CORE"},
      {"src/helpers.rs", "pub fn help() {}\n", "UTIL"},
      {"src/plain.rs", "pub fn plain() {}\n", std::nullopt},
      {"cmd/tool/run.rs", "pub fn plain() {}\n", "ENTRY"},  // Unknown, but an entry point by path
      {"fixtures/models.rs", "pub struct A;\n", "TYPE"},    // the test category keeps a stereotype
      {"vendor/lib/models.rs", "pub struct A;\n", "UTIL"},  // every vendored stereotype is UTIL
      {"vendor/lib/plain.rs", "pub fn plain() {}\n", std::nullopt},
      {"benches/models.rs", "pub struct A;\n", std::nullopt},
      {"docs/model.md", "# x\n", std::nullopt},  // documentation: no stereotype
  };
  // The cases share one repository, which works because their paths differ. Streaming the path
  // into the message tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(b.build(c.rel, c.source, 1).stereotype, c.stereotype) << c.rel;
}

// The note needs three things together: a Rust file, a test marker in its text and a suitable
// layer. Each of the last three checks takes one of them away and expects no note.
TEST(MapEntry, TouchNoteForInlineRustTests) {
  Built b;
  const char* tested = "pub fn a() {}\n#[cfg(test)]\nmod tests {}\n";
  EXPECT_EQ(b.build("src/a.rs", tested, 1).touch, "Contains inline Rust tests alongside runtime code.");
  // A bare #[test] function is enough, with no cfg(test) module around it, and layer 2 gets the
  // note as layer 1 does.
  EXPECT_EQ(b.build("src/b.rs", "pub fn b() {}\n#[test]\nfn t() {}\n", 2).touch,
            "Contains inline Rust tests alongside runtime code.");
  // Same text as src/a.rs, so the change from layer 1 to layer 4 is what removes the note.
  EXPECT_EQ(b.build("src/c.rs", tested, 4).touch, std::nullopt);
  EXPECT_EQ(b.build("src/d.rs", "pub fn d() {}\n", 1).touch, std::nullopt);
  // Here the text and layer are those of src/a.rs and the .go extension removes the note.
  EXPECT_EQ(b.build("src/e.go", tested, 1).touch, std::nullopt);
}

TEST(MapEntry, BenchmarkAndExampleFilesGetNoTags) {
  Built b;
  // The text holds an unwrap and a #[test] function, so the empty tags and evidence below result
  // from the benches directory and not from a lack of findings.
  const FileEntry e = b.build("benches/load.rs", std::string(kPanicky) + "#[test]\nfn t() {}\n", 2);
  EXPECT_FALSE(e.stereotype);
  EXPECT_TRUE(e.behavior_tags.empty());
  EXPECT_TRUE(e.evidence_lines.empty());
  EXPECT_TRUE(e.quality_tags.empty());
  EXPECT_FALSE(e.description.empty());
  // Facts that are not tags survive in a benchmark file: description, exports, touch note and
  // analysis. The private function t is not among the exports.
  EXPECT_EQ(e.exports, (std::vector<std::string>{"load"}));
  EXPECT_TRUE(e.touch);
  ASSERT_TRUE(e.analysis);
  EXPECT_TRUE(e.analysis->functions);
  EXPECT_TRUE(e.analysis->error_handling);
  // The same file elsewhere gets the tag, its evidence and its summary.
  const FileEntry src = b.build("src/load.rs", kPanicky, 2);
  EXPECT_EQ(src.behavior_tags, (std::vector<BehaviorTag>{B::PanicsOnError}));
  // Both lines name the enclosing function and its span. The file read shows up as a persistence
  // pattern in the evidence, yet the tags above hold no Persists, so an evidence line does not
  // imply a matching tag.
  EXPECT_EQ(src.evidence_lines, (std::vector<std::string>{"panic-on-error site in `load` (L1-L3)",
                                                          "persistence pattern in `load` (L1-L3)"}));
  EXPECT_EQ(src.semantic_summary, "panics on error");
}

// Follows one test-only unwrap through each place where it could surface: behavior tags, evidence
// lines, badge functions, badge behaviors and the error-handling counts. All of them have to agree
// that the production code does not panic.
TEST(MapEntry, BadgesOfTestCodeAreDropped) {
  Built b;
  const FileEntry e = b.build("src/load.rs", kPanicOnlyInTests, 1);
  EXPECT_TRUE(std::find(e.behavior_tags.begin(), e.behavior_tags.end(), B::PanicsOnError) == e.behavior_tags.end());
  // Looks for the bare word "panic" so that a reworded evidence line would still be caught. The
  // loop also passes when there are no evidence lines.
  for (const auto& line : e.evidence_lines) EXPECT_EQ(line.find("panic"), std::string::npos) << line;
  ASSERT_TRUE(e.badges);
  for (const auto& f : e.badges->functions) EXPECT_NE(f.name, "loads");
  EXPECT_TRUE(std::find(e.badges->behaviors.begin(), e.badges->behaviors.end(), "panic-on-error") ==
              e.badges->behaviors.end());
  // The error-handling summary counts only production sites.
  ASSERT_TRUE(e.analysis);
  // Holds both when the error-handling summary is absent and when it is present with a panic count
  // of zero.
  EXPECT_FALSE(e.analysis->error_handling && e.analysis->error_handling->panics > 0);
}

// Builds one C++ drawing method under three directories. Under src it has role, tags and summary,
// under fixtures the role alone, and under examples not even the role.
TEST(MapEntry, TestFilesKeepTheCppRoleButNotTheTags) {
  Built b;
  const char* plot = "void CPlot::OnDraw(CDC* dc) { dc->BitBlt(); }\n";
  const FileEntry test = b.build("fixtures/views/plot.cpp", plot, 4);
  EXPECT_EQ(test.role, FileRole::Rendering);
  EXPECT_TRUE(test.behavior_tags.empty());
  EXPECT_TRUE(test.surface_tags.empty());
  EXPECT_FALSE(test.semantic_summary);
  const FileEntry prod = b.build("src/views/plot.cpp", plot, 3);
  EXPECT_EQ(prod.role, FileRole::Rendering);
  EXPECT_EQ(prod.behavior_tags, (std::vector<BehaviorTag>{B::Renders}));
  EXPECT_EQ(prod.surface_tags, (std::vector<SurfaceTag>{S::CppGdi, S::CppView}));
  // The tags include two C++ surfaces, yet the summary is just the behavior word, since those
  // surfaces contribute no phrase.
  EXPECT_EQ(prod.semantic_summary, "rendering");
  EXPECT_FALSE(b.build("examples/views/plot.cpp", plot, 4).role);
}

TEST(MapEntry, EvidenceLinesAndTheirCap) {
  Built b;
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "pub const C" + std::to_string(i) + ": u8 = 1;\n";
  const FileEntry e = b.build("src/consts.rs", eleven, 1);
  // Eight facts plus one closing line that counts the rest: 11 - 8 = 3 omitted, in the last slot
  // at index 8.
  ASSERT_EQ(e.evidence_lines.size(), 9u);
  EXPECT_EQ(e.evidence_lines[0], "module-level const `C0` (L1)");
  EXPECT_EQ(e.evidence_lines[1], "module-level const `C10` (L11)");  // byte order: "0" before "`"
  EXPECT_EQ(e.evidence_lines[2], "module-level const `C1` (L2)");
  EXPECT_EQ(e.evidence_lines[8], "3 more detector facts omitted from MORVEX.md");
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "pub const C" + std::to_string(i) + ": u8 = 1;\n";
  // Exactly eight facts fit, so no closing line is added and the size is 8 rather than 9.
  EXPECT_EQ(b.build("src/eight.rs", eight, 1).evidence_lines.size(), 8u);

  const std::string spans =
      "\n\nstatic mut TABLE: [u8; 3] = [\n    1,\n    2,\n    3,\n\n\n];\n\n\npub const LIMIT: u8 = 4;\nstatic NAME: "
      "&str = \"x\";\n";
  EXPECT_EQ(b.build("src/spans.rs", spans, 1).evidence_lines,
            (std::vector<std::string>{"module-level const `LIMIT` (L12)", "module-level mutable static `TABLE` (L3-L9)",
                                      "module-level static `NAME` (L13)"}));
}

// The file exports six names, more than the four an entry may list here. The interface must hold
// the front place whatever the functions beside it are called.
TEST(MapEntry, GoInterfacesArePinnedAndMarked) {
  Built b;
  const char* go =
      "package store\n\n"
      "type Store interface {\n\tGet(k string) string\n}\n\n"
      "func AlphaBetaGamma() {}\n"
      "func DeltaEpsilonZeta() {}\n"
      "func EtaThetaIota() {}\n"
      "func KappaLambdaMu() {}\n"
      "func NuXiOmicron() {}\n";
  const FileEntry e = b.build("pkg/store/store.go", go, 1);
  ASSERT_TRUE(e.exports);
  ASSERT_FALSE(e.exports->empty());
  EXPECT_EQ(e.exports->front(), "Store");
  EXPECT_LE(e.exports->size(), 4u);
  EXPECT_EQ(e.stereotype, "INTERFACE");
  // The marker is appended to a stereotype that is already there, so UTIL from the vendor rule
  // becomes "UTIL INTERFACE". In pkg/store/store.go it stood alone.
  const FileEntry vendored = b.build("vendor/x/models.go", go, 1);
  EXPECT_EQ(vendored.stereotype, "UTIL INTERFACE");
  // Goroutines and channels, sorted to tag order by the tag pass.
  const FileEntry worker =
      b.build("pkg/run/run.go", "package run\n\nfunc Run() {\n\tc := make(chan int)\n\tgo func() { c <- 1 }()\n}\n", 1);
  // The source makes the channel before it starts the goroutine, yet SpawnsWorker comes first, so
  // the order of discovery must not leak into the entry.
  EXPECT_EQ(worker.behavior_tags, (std::vector<BehaviorTag>{B::SpawnsWorker, B::SyncPrimitives}));
  // In a benchmark or example directory the annotator does not run.
  EXPECT_FALSE(b.build("examples/store.go", go, 4).stereotype);
}

// Pins how the sentence is put together: behavior words, then the surfaces joined by slashes, then
// the error behavior as a "that ..." clause. Async, Dispatches and Mutates with two surfaces give
// "async stateful orchestration with HTTP handler/database surface", and ReturnsNilOnError adds
// "that returns nil on error". With no other words to attach to, an error tag becomes the summary
// itself, as in "error-swallowing".
TEST(MapEntry, SemanticSummaries) {
  using Bs = std::vector<BehaviorTag>;
  using Ss = std::vector<SurfaceTag>;
  struct Case {
    Bs behaviors;
    Ss surfaces;
    // No value means there is nothing to say: no tags at all, or just surfaces without a phrase,
    // as with CppGdi and CppView.
    std::optional<std::string> summary;
  } cases[] = {
      {{B::Async, B::Dispatches, B::Mutates},
       {S::HttpHandler, S::Database},
       "async stateful orchestration with HTTP handler/database surface"},
      {{B::Async, B::Dispatches, B::Mutates, B::ReturnsNilOnError},
       {S::HttpHandler, S::Database},
       "async stateful orchestration with HTTP handler/database surface that returns nil on error"},
      {{B::SwallowsErrors}, {}, "error-swallowing"},
      {{B::Persists, B::SwallowsErrors}, {}, "persistence that swallows errors"},
      {{B::Persists, B::OwnsState}, {}, "mutating persistence"},
      {{B::Dispatches}, {}, "orchestration"},
      {{}, {S::CppGdi, S::CppView}, std::nullopt},
      {{B::Renders}, {S::CppGdi}, "rendering"},
      {{B::SpawnsWorker, B::SyncPrimitives}, {}, "concurrent"},
      {{B::SyncPrimitives}, {}, "synchronized"},
      {{B::OwnsState}, {}, "mutable static evidence"},
      {{B::OwnsConstState}, {}, "module-level constants"},
      {{B::Mutates}, {}, "mutating module"},
      {{B::Observes}, {}, "observer"},
      {{},
       {S::Filesystem, S::Shell, S::Clipboard, S::ExternalApi, S::Template},
       "with filesystem/shell/clipboard/external API/template surface"},
      {{B::PanicsOnError, B::SwallowsErrors}, {}, "panics on error"},
      {{B::PropagatesErrors}, {}, "error-propagating"},
      {{B::LogsAndContinues}, {}, "logs and continues"},
      {{B::ReturnsNilOnError}, {}, "returns nil on error"},
      {{}, {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(entry::semantic_summary(c.behaviors, c.surfaces), c.summary);
  // The error clause follows a fixed precedence and not the order of the list: swallowing wins
  // although propagating is given first. Among the cases above, panicking in turn wins over
  // swallowing.
  EXPECT_EQ(entry::append_error_behavior("x", {B::PropagatesErrors, B::SwallowsErrors}), "x that swallows errors");
  // Without an error tag the text comes back unchanged, with no dangling "that".
  EXPECT_EQ(entry::append_error_behavior("x", {B::Async}), "x");
  EXPECT_EQ(entry::surface_phrase(S::HttpHandler), "HTTP handler");
  // A surface without a phrase gives no value, which lets the summary leave it out instead of
  // printing an empty piece between slashes.
  EXPECT_EQ(entry::surface_phrase(S::CppFrame), std::nullopt);
}

// Fills the facts by hand instead of parsing a file, so each count can be worked out from the
// loops below. The same facts are then reused with other concurrency and documentation numbers to
// see which quality tags change.
TEST(MapEntry, AnalysisSummaryAndQualityTags) {
  tarnwick::facts::Facts facts;
  // Five functions with complexities adding up to 28. The value 2 occurs twice and is the one made
  // public, which gives two public functions that also share the name f2.
  for (std::uint64_t cc : {1, 2, 2, 3, 20}) {
    tarnwick::functions::model::FunctionDef f;
    f.name = "f" + std::to_string(cc);
    f.cognitive_complexity = cc;
    f.visibility = cc == 2 ? tarnwick::visibility::Visibility::Public : tarnwick::visibility::Visibility::Private;
    facts.functions.push_back(f);
  }
  using K = tarnwick::concurrency::model::ConcurrencyKind;
  auto site = [](K kind) {
    tarnwick::concurrency::model::ConcurrencySite s;
    s.kind = kind;
    return s;
  };
  facts.concurrency.sites = {site(K::Await), site(K::Lock)};
  facts.rust_test_spans = {{10, 20}};
  for (std::uint64_t line : {1, 2, 3, 4, 5, 15}) {
    tarnwick::error_handling::model::ErrorHandlingSite e;
    e.category = line == 1 ? tarnwick::error_handling::model::ErrorHandlingCategory::Swallowed
                           : tarnwick::error_handling::model::ErrorHandlingCategory::Panic;
    e.start_line = e.end_line = line;
    facts.error_handling.push_back(e);
  }
  facts.guards.sites = {{"a", 12, 12}};  // inside test code only
  tarnwick::syntax::SyntaxErrorSpan missing;
  missing.missing = true;
  facts.syntax_errors = {missing};
  const morvex::types::FileAnalysis a = entry::analysis_summary(facts, 0, 3);
  ASSERT_TRUE(a.functions);
  // Five functions, two public, a highest complexity of 20 and a mean of 28 / 5 = 5.6, cut to 5.
  EXPECT_EQ(*a.functions, (morvex::types::FunctionSummary{5, 2, 20, 5}));
  // A group with no facts is absent altogether and not a summary full of zeros.
  EXPECT_FALSE(a.types);
  EXPECT_FALSE(a.calls);
  EXPECT_FALSE(a.control_flow);
  EXPECT_EQ(a.error_handling, (morvex::types::ErrorSummary{5, 4, 1, 0}));
  EXPECT_EQ(a.concurrency, (morvex::types::ConcurrencySummary{2, true, true, false}));
  EXPECT_EQ(a.docs, (morvex::types::DocSummary{0, 3}));
  // The one syntax span is marked missing, so it goes into the second count and leaves the first
  // at zero.
  EXPECT_EQ(a.syntax, (morvex::types::SyntaxSummary{0, 1}));
  EXPECT_FALSE(a.activation);
  // The only guard lies in test code, so after filtering the group is empty and is dropped like
  // the ones that had no facts.
  EXPECT_FALSE(a.guards);
  EXPECT_EQ(entry::quality_tags(a), (std::vector<QualityTag>{QualityTag::Undocumented, QualityTag::ComplexFlow,
                                                             QualityTag::ErrorBoundary, QualityTag::ConcurrencyHeavy}));
  // Replaces the concurrency sites and keeps the rest, so ComplexFlow and ErrorBoundary must still
  // follow from the same functions and error sites. A single spawn does not earn ConcurrencyHeavy,
  // and documentation numbers of 1 and 0 instead of 0 and 3 remove Undocumented.
  facts.concurrency.sites = {site(K::TaskSpawn)};
  const morvex::types::FileAnalysis spawn = entry::analysis_summary(facts, 1, 0);
  EXPECT_EQ(spawn.concurrency, (morvex::types::ConcurrencySummary{1, false, false, true}));
  EXPECT_EQ(entry::quality_tags(spawn), (std::vector<QualityTag>{QualityTag::ComplexFlow, QualityTag::ErrorBoundary}));
}
