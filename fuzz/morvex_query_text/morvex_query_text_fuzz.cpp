// Query and source text of any bytes through the tokenisers, the documentation sentence,
// the skeleton of each extension and the file analysis. None may crash; tokens are never
// empty, a sentence ends in "." and evidence always holds tokens.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvex/src/analyze.hpp"
#include "morvex/src/commands/search_cmd.hpp"
#include "morvex/src/retrieval.hpp"
#include "morvex/src/skeleton.hpp"

namespace {

// The message goes out before the abort, so the log names the broken rule next to the crash that
// the fuzzer records. Since this never returns, a check can call it and the code after it may rely
// on the rule.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

// The check after generate_skeleton names "go", "" and "tsx" by hand as the extensions whose text
// must come back unchanged. Another such extension added here must be added there too.
constexpr std::string_view kExtensions[] = {"rs", "js", "ts", "py", "go", "", "tsx"};
constexpr std::string_view kPaths[] = {"src/a.rs", "src/a.py", "src/a.ts", "src/a.js", "src/a.go", "src/a.cpp",
                                       "src/a.swift", "a.txt"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without this, data[0] would be read from an empty input and size - 1 would wrap round to a
  // huge length.
  if (size == 0) return 0;
  // One byte makes both choices. 44 gives 44 % 7 = 2, the extension "ts", and 44 >> 3 = 5, the
  // path "src/a.cpp". Eight neighbouring bytes share a path and cover all seven remainders, so
  // every extension meets every path.
  const std::uint8_t pick = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace r = morvex::retrieval;

  for (const std::string& t : r::norm_tokens(text)) {
    if (t.empty()) finding("an empty normalised token");
  }
  (void)r::stem(text);
  for (const std::string& t : r::task_tokens(text)) {
    if (t.size() < 2) finding("a task token shorter than 2 bytes");
  }
  (void)r::query_tokens(text);
  for (const std::string& t : morvex::commands::search_cmd::tokenize_query(text)) {
    if (t.size() < 2) finding("a search token shorter than 2 bytes");
  }
  // Finding no sentence is a valid answer; only a returned one has to end in a dot.
  if (const auto s = r::first_doc_sentence(text); s && !s->ends_with('.')) finding("a sentence without its dot");
  if (const auto e = r::doc_evidence("f", text); e && e->tokens.empty()) finding("evidence without tokens");

  const std::string_view ext = kExtensions[pick % std::size(kExtensions)];
  const std::string skeleton = morvex::skeleton::generate_skeleton(text, ext);
  if ((ext == "go" || ext.empty() || ext == "tsx") && skeleton != text) finding("an unsupported text changed");

  const std::string_view path = kPaths[(pick >> 3) % std::size(kPaths)];
  const auto analysis = morvex::analyze::analyze_file(path, text);
  // The heading is required for each path, "a.txt" included, and for whatever the analysis found
  // in the text.
  const std::string report = morvex::analyze::render_analysis(analysis, path);
  if (!report.starts_with("## Intra-file analysis: ")) finding("a report without its heading");
  return 0;
}
