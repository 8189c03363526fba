// Parse and scan throughput over real source files: the tree-sitter grammars' own
// JavaScript and C sources and this repository's C++ files.
//
//   bench_parse [--benchmark_filter=...]
//
// Bare: tree-sitter alone (a parser per file, parse, free). Pass: the library's tree
// parse with its memo, syntax errors, symbol visibility and the fingerprint harvest.
// PassVsBare times both in each iteration and reports their ratio.
// Facts: the uncached facts bundle; FactsVsBare its ratio to the bare parse;
// FactsStage each extractor pass alone over trees parsed beforehand; PublicExtractors
// the per-topic extractors in a row, which the bundle's memo serves from one analysis.

#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "bench/common/bare_parse.hpp"
#include "bench/common/source_corpus.hpp"
#include "tarnwick/src/calls/extract.hpp"
#include "tarnwick/src/concurrency/extract.hpp"
#include "tarnwick/src/control_flow/extract.hpp"
#include "tarnwick/src/doc_linker.hpp"
#include "tarnwick/src/error_handling/extract.hpp"
#include "tarnwick/src/exports/extract.hpp"
#include "tarnwick/src/facts.hpp"
#include "tarnwick/src/fields/extract.hpp"
#include "tarnwick/src/functions/extract.hpp"
#include "tarnwick/src/statics/extract.hpp"
#include "tarnwick/src/types/extract.hpp"
#include "tarnwick/src/harvester.hpp"
#include "tarnwick/src/syntax.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"
#include "tarnwick/src/language.hpp"

namespace facts = tarnwick::facts;

namespace {

// The values serve both as benchmark arguments and as indexes into the four-slot tallies of
// corpus(). No file is ever given kAll: zero is the filter that in_group() lets every file
// through, and the slot in which the totals gather.
enum Group { kAll = 0, kGrammarJs = 1, kGrammarC = 2, kRepoCpp = 3 };

// One corpus file held in memory, so the benchmarks work on text already loaded. ext carries no
// leading dot, because corpus() compares it with plain "js", "cpp" and "hpp".
struct SourceFile {
  std::string path;
  std::string ext;
  std::string text;
  Group group;
};

// Builds the list on the first call and returns the same static vector from then on. It is never
// changed afterwards, so the stage benchmarks can keep pointers and references into it while they
// run.
const std::vector<SourceFile>& corpus() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> out;
    for (auto& f : olvet_bench::source_corpus()) {
      // Whatever is neither "js", "cpp" nor "hpp" falls to the C group, so a "c" or an "h" file
      // counts as grammar C. A further language in the corpus would land there too unless it gets
      // its own branch here.
      const Group group = f.ext == "js" ? kGrammarJs : f.ext == "cpp" || f.ext == "hpp" ? kRepoCpp : kGrammarC;
      out.push_back({f.path.string(), f.ext, std::move(f.text), group});
    }
    // Both arrays are indexed by Group, so a new group needs a larger size here as well as a new
    // enumerator. Each file is added twice, once to slot kAll and once to its own slot; the three
    // language slots therefore sum to slot 0.
    std::size_t bytes[4] = {};
    std::size_t count[4] = {};
    for (const auto& f : out) {
      bytes[kAll] += f.text.size();
      bytes[f.group] += f.text.size();
      ++count[kAll];
      ++count[f.group];
    }
    // The summary goes to stderr, which keeps it out of a benchmark report written to stdout.
    // Megabytes are decimal here, so 2,500,000 bytes print as 2.50 MB, the same unit that
    // versus_bare() uses for its rates.
    std::fprintf(stderr,
                 "corpus: %zu files, %.2f MB (grammar JavaScript %zu files %.2f MB, grammar C %zu files %.2f MB, "
                 "repository C++ %zu files %.2f MB)\n",
                 count[kAll], bytes[kAll] / 1e6, count[kGrammarJs], bytes[kGrammarJs] / 1e6, count[kGrammarC],
                 bytes[kGrammarC] / 1e6, count[kRepoCpp], bytes[kRepoCpp] / 1e6);
    return out;
  }();
  return files;
}

// Takes a plain int because the group arrives as a benchmark argument. kAll has to be tested on
// its own, since no file has that group.
bool in_group(const SourceFile& f, int group) { return group == kAll || f.group == group; }

// The denominator behind every throughput figure. It counts each file of the group, including one
// for which no tree could be made and the measured function returned early.
std::size_t group_bytes(int group) {
  std::size_t n = 0;
  for (const auto& f : corpus()) {
    if (in_group(f, group)) n += f.text.size();
  }
  return n;
}

// Narrows the shared helper to the one-argument shape that run_over_corpus() and versus_bare()
// call.
std::size_t bare_parse(const SourceFile& f) { return olvet_bench::bare_parse(f.ext, f.text); }

// The library's pass over one file.
std::size_t full_pass(const SourceFile& f) {
  // The tree has to stay alive to the end of the function: a TSNode only points into its tree, so
  // root and all that walks from it would dangle once the tree is freed.
  auto tree = facts::parse_tree_for_ext(f.ext, f.text);
  if (!tree) return 0;
  const TSNode root = ts_tree_root_node(tree->get());
  const auto errors = tarnwick::syntax::syntax_errors_from_root(root, f.text, f.ext, f.path);
  // Visibility gets the path and the text, not the root, unlike the two calls around it.
  const auto visibility = tarnwick::language::resolve_symbol_visibilities(f.path, f.text);
  const auto fingerprint = tarnwick::harvester::harvest_root(root, f.text, f.ext);
  // The sum has no meaning as a number. It makes the result depend on all three calls, so that
  // none of them can be dropped as unused once the caller hands the total to DoNotOptimize.
  return errors.size() + visibility.size() + fingerprint.imports.size();
}

// Runs fn over the chosen group once per iteration, so one iteration is a whole sweep and not a
// single file. fn must return a std::size_t drawn from its real result, because the sum is what
// keeps the work from being optimized away. The first benchmark argument has to be a Group value.
template <class Fn>
void run_over_corpus(benchmark::State& state, Fn fn) {
  const int group = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::size_t sink = 0;
    for (const auto& f : corpus()) {
      if (in_group(f, group)) sink += fn(f);
    }
    benchmark::DoNotOptimize(sink);
  }
  // Bytes are set once after the loop, when the iteration count is final. A group of 3 MB swept 10
  // times reports 30 MB processed, which the library divides by the elapsed time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(group_bytes(group)));
}

void BM_BareParse(benchmark::State& state) { run_over_corpus(state, bare_parse); }

void BM_Pass(benchmark::State& state) { run_over_corpus(state, full_pass); }

// Isolates the first step of full_pass(). Set beside BM_BareParse it shows what the library's own
// parse entry adds to tree-sitter, and set beside BM_Pass it shows what the later stages add.
void BM_TreeParse(benchmark::State& state) {
  run_over_corpus(state, [](const SourceFile& f) {
    auto tree = facts::parse_tree_for_ext(f.ext, f.text);
    return tree ? std::size_t{1} : std::size_t{0};
  });
}

// The stages after the parse, each on its own, over trees parsed beforehand.
void BM_Stage(benchmark::State& state) {
  const int group = static_cast<int>(state.range(0));
  const int stage = static_cast<int>(state.range(1));
  // Each entry pairs a pointer into the static corpus with a tree it owns. The trees are made
  // before the timing loop and live through it, so the roots taken inside the loop stay valid and
  // no parse of this function's own is timed.
  std::vector<std::pair<const SourceFile*, facts::SyntaxTree>> trees;
  for (const auto& f : corpus()) {
    if (!in_group(f, group)) continue;
    if (auto tree = facts::parse_tree_for_ext(f.ext, f.text)) trees.emplace_back(&f, std::move(*tree));
  }
  for (auto _ : state) {
    std::size_t sink = 0;
    for (const auto& [f, tree] : trees) {
      const TSNode root = ts_tree_root_node(tree.get());
      // The numbers 0, 1 and 2 must agree with the label chosen below and with the arguments that
      // stages() registers. Any other number would do no work and still be labelled "harvest".
      if (stage == 0) sink += tarnwick::syntax::syntax_errors_from_root(root, f->text, f->ext, f->path).size();
      if (stage == 1) sink += tarnwick::language::resolve_symbol_visibilities(f->path, f->text).size();
      if (stage == 2) sink += tarnwick::harvester::harvest_root(root, f->text, f->ext).imports.size();
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetLabel(stage == 0 ? "syntax errors" : stage == 1 ? "visibility" : "harvest");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(group_bytes(group)));
}

// Both in every iteration, so the ratio compares like with like.
template <class Fn>
void versus_bare(benchmark::State& state, Fn fn, const char* rate_name, const char* ratio_name) {
  // Sweeps the whole group with the bare parse first and with fn second, and sums the two times
  // apart over all iterations. Slow drift of the machine, such as a change of clock speed, then
  // falls on both sides much alike, which it would not if they ran as two separate benchmarks.
  const int group = static_cast<int>(state.range(0));
  double bare_seconds = 0;
  double fn_seconds = 0;
  for (auto _ : state) {
    std::size_t sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& f : corpus()) {
      if (in_group(f, group)) sink += bare_parse(f);
    }
    // One stamp closes the bare sweep and opens the other, so no time between them goes uncounted.
    // The steady clock cannot jump backwards when the system time is adjusted.
    const auto t1 = std::chrono::steady_clock::now();
    for (const auto& f : corpus()) {
      if (in_group(f, group)) sink += fn(f);
    }
    const auto t2 = std::chrono::steady_clock::now();
    bare_seconds += std::chrono::duration<double>(t1 - t0).count();
    fn_seconds += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(sink);
  }
  // The counters are plain values already divided by seconds, not rates left to the library. With
  // a 3 MB group, 10 iterations, 0.5 s bare and 1.25 s for fn, mb is 30, the rates are 60 and 24
  // MB/s, and the ratio is 2.5. The benchmark's own time column covers both sweeps together.
  const double mb = static_cast<double>(group_bytes(group)) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["bare_MB_per_s"] = mb / bare_seconds;
  state.counters[rate_name] = mb / fn_seconds;
  state.counters[ratio_name] = fn_seconds / bare_seconds;
}

void BM_PassVsBare(benchmark::State& state) { versus_bare(state, full_pass, "pass_MB_per_s", "pass_over_bare"); }

// Extracts the whole bundle but returns only its function count, which is enough to tie the call
// to the caller's sink. The uncached entry matters: the same files come round in every iteration,
// and a memo could answer for them.
std::size_t facts_pass(const SourceFile& f) {
  return facts::Facts::extract_for_ext_uncached(f.path, f.text, f.ext).functions.size();
}

void BM_Facts(benchmark::State& state) { run_over_corpus(state, facts_pass); }

void BM_FactsVsBare(benchmark::State& state) {
  versus_bare(state, facts_pass, "facts_MB_per_s", "facts_over_bare");
}

// Indexed by the stage argument, so the order must match the cases in BM_FactsStage, and the
// number of names must match the bound of 14 in facts_stages(). Adding a pass means changing all
// three places.
constexpr const char* kFactsStages[] = {"functions",   "types",       "statics",     "calls",   "error handling",
                                        "control flow", "concurrency", "fields+effects", "exports",
                                        "activation", "guard scan", "body fingerprints", "thin wrappers",
                                        "doc links+comment fingerprints"};

// Prepares for every file what the later passes take as input, then times one pass over all files.
// The stage argument must be 0 to 13, as it also indexes kFactsStages. The group argument is not
// read; the sweep and the byte count cover the whole corpus.
void BM_FactsStage(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(1));
  struct Prepared {
    const SourceFile* file;
    facts::SyntaxTree tree;
    std::vector<tarnwick::functions::model::FunctionDef> functions;
    std::vector<tarnwick::types::model::TypeDef> types;
    std::vector<tarnwick::statics::model::StaticDef> statics;
    tarnwick::calls::model::CallExtraction calls;
  };
  std::vector<Prepared> prepared;
  for (const auto& f : corpus()) {
    auto tree = facts::parse_tree_for_ext(f.ext, f.text);
    if (!tree) continue;
    const TSNode root = ts_tree_root_node(tree->get());
    // The order follows the data: types need the functions, and calls need both. All of them are
    // read from root before the tree is moved into Prepared.
    auto fns = tarnwick::functions::extract::functions_from_root(root, f.text, f.ext);
    auto types = tarnwick::types::extract::types_from_root(root, f.text, f.path, f.ext, fns);
    std::vector<tarnwick::statics::model::StaticDef> statics;
    tarnwick::statics::extract::walk(root, f.text, f.ext, statics);
    auto calls = tarnwick::calls::extract::calls_from_root(root, f.text, f.ext, fns, types);
    prepared.push_back({&f, std::move(*tree), std::move(fns), std::move(types), std::move(statics), std::move(calls)});
  }
  for (auto _ : state) {
    std::size_t sink = 0;
    for (const auto& p : prepared) {
      // The root is taken afresh from the stored tree, because the one used during preparation
      // belonged to a local that has since been moved from.
      const TSNode root = ts_tree_root_node(p.tree.get());
      const std::string& text = p.file->text;
      const std::string& ext = p.file->ext;
      switch (stage) {
        case 0: sink += tarnwick::functions::extract::functions_from_root(root, text, ext).size(); break;
        case 1: sink += tarnwick::types::extract::types_from_root(root, text, p.file->path, ext, p.functions).size(); break;
        case 2: {
          std::vector<tarnwick::statics::model::StaticDef> out;
          tarnwick::statics::extract::walk(root, text, ext, out);
          sink += out.size();
          break;
        }
        case 3: sink += tarnwick::calls::extract::calls_from_root(root, text, ext, p.functions, p.types).calls.size(); break;
        case 4: {
          std::vector<tarnwick::error_handling::model::ErrorHandlingSite> out;
          tarnwick::error_handling::extract::walk(root, text, ext, p.functions, out);
          sink += out.size();
          break;
        }
        case 5: {
          std::vector<tarnwick::control_flow::model::ControlFlowNode> out;
          tarnwick::control_flow::extract::walk(root, text, ext, 0, out);
          sink += out.size();
          break;
        }
        case 6: {
          // The list is seeded from the prepared functions and then handed on to the walk, so the
          // two sources of sites are timed as one stage.
          auto out = tarnwick::concurrency::extract::async_function_sites(p.functions);
          tarnwick::concurrency::extract::walk(root, text, ext, p.functions, out);
          sink += out.size();
          break;
        }
        case 7: {
          std::vector<tarnwick::fields::model::FieldAccess> out;
          tarnwick::fields::extract::walk(root, text, ext, false, out);
          // Effect calls are derived from a call extraction, and this stage makes its own instead
          // of using p.calls. Its time therefore contains the work of stage 3 as well, and the
          // stage times should not be added up as if they were disjoint.
          const auto calls = tarnwick::calls::extract::calls_from_root(root, text, ext, p.functions, p.types);
          sink += out.size() + tarnwick::calls::model::effect_calls_from_calls(calls.calls, false, {}).size();
          break;
        }
        case 8: sink += tarnwick::exports::extract::extract_exports(p.file->path, text).size(); break;
        case 9: sink += tarnwick::activation::activation_sites_from_parts(text, ext, p.functions, p.calls).sites.size(); break;
        case 10: {
          // Splitting the text into lines and turning functions into spans happen inside the timed
          // loop, so both are part of the guard scan's cost.
          const auto lines = tarnwick::lines::split_lines(text);
          sink += tarnwick::guard_sites::guard_sites_from_lines(lines, tarnwick::function_span::spans_of(p.functions))
                      .sites.size();
          break;
        }
        case 11: sink += tarnwick::body_fingerprint::body_fingerprints_from_functions(text, p.functions).size(); break;
        case 12: sink += tarnwick::thin_wrapper::thin_wrappers_from_functions(text, p.functions).size(); break;
        case 13: {
          // The fingerprints are computed from the links, so this stage times both steps and is
          // the one that uses the prepared statics.
          const auto links = tarnwick::doc_linker::link_doc_to_symbols(p.file->path, text, p.functions, p.types, p.statics);
          sink += tarnwick::comment_fingerprint::fingerprint_from_links(links).size();
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetLabel(kFactsStages[stage]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(group_bytes(kAll)));
}

// Each extractor is given just the path and the text, as an outside caller would do. All seven run
// on one file before the next file starts, which keeps the requests for the same text next to each
// other.
void BM_PublicExtractors(benchmark::State& state) {
  run_over_corpus(state, [](const SourceFile& f) {
    std::size_t n = tarnwick::functions::extract::extract_functions(f.path, f.text).size();
    n += tarnwick::types::extract::extract_types(f.path, f.text).size();
    n += tarnwick::statics::extract::extract_statics(f.path, f.text).size();
    n += tarnwick::calls::extract::extract_calls(f.path, f.text).calls.size();
    n += tarnwick::concurrency::extract::extract_concurrency_primitives(f.path, f.text).size();
    n += tarnwick::error_handling::extract::extract_error_handling(f.path, f.text).size();
    n += tarnwick::exports::extract::extract_exports(f.path, f.text).size();
    return n;
  });
}

// The bundle of each file, then its evaluation with the built-in taxonomy.
void BM_EvaluateSource(benchmark::State& state) {
  // Built once before the loop and captured by reference, so the cost of making the taxonomy stays
  // out of the figures.
  const tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::rules::built_in_taxonomy();
  run_over_corpus(state, [&](const SourceFile& f) {
    // The memo is dropped before every file, so that extract_shared has to build the bundle and
    // cannot return one kept from before. Without this the benchmark could end up timing the
    // evaluation alone.
    facts::facts_memo().reset();
    const auto bundle = facts::Facts::extract_shared(f.path, f.text);
    return taxonomy.evaluate_source(f.path, f.text, bundle->fingerprint).functions.size();
  });
}

// Registers one row for each group. Rates are based on wall-clock time, so work done on other
// threads would not distort them as CPU time of the main thread could.
void groups(benchmark::internal::Benchmark* b) {
  b->ArgName("group");
  for (int g : {kAll, kGrammarJs, kGrammarC, kRepoCpp}) b->Arg(g);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Supplies the two arguments that BM_Stage reads, the group first and the stage second. Only the
// whole corpus is registered, although the benchmark itself honours any group.
void stages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"group", "stage"});
  for (int s : {0, 1, 2}) b->Args({kAll, s});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void facts_stages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"group", "stage"});
  for (int s = 0; s < 14; ++s) b->Args({kAll, s});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_BareParse)->Apply(groups);
BENCHMARK(BM_TreeParse)->Apply(groups);
BENCHMARK(BM_Pass)->Apply(groups);
// A benchmark that reads state.range(1) needs a registration with two arguments. With groups() in
// place of stages() there would be no second one to read.
BENCHMARK(BM_Stage)->Apply(stages);
BENCHMARK(BM_PassVsBare)->Apply(groups);
BENCHMARK(BM_Facts)->Apply(groups);
BENCHMARK(BM_FactsVsBare)->Apply(groups);
BENCHMARK(BM_FactsStage)->Apply(facts_stages);
BENCHMARK(BM_PublicExtractors)->Apply(groups);
BENCHMARK(BM_EvaluateSource)->Apply(groups);

BENCHMARK_MAIN();
