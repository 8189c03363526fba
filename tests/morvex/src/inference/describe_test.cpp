// The single-file description sources: the dominant or file-named symbol's
// documentation, the text helpers, style sheets, pages and tests, and the name-based
// fallback by extension.

#include "morvex/src/inference/describe.hpp"

#include <gtest/gtest.h>

#include "tarnwick/src/swum.hpp"

namespace d = morvex::inference::describe;
using Text = std::optional<std::string>;

namespace {

// A Rust file of `lines` lines whose documented struct spans lines first..last.
std::string rust_file(int lines, int first, int last) {
  std::string out;
  for (int n = 1; n <= lines; ++n) {
    // Each pass appends exactly one line feed, so pass n writes line n and the file has `lines`
    // lines. The documentation takes the line before the struct, so `first` must be at least 2 for
    // it to appear, and `last` must be greater than `first` for the closing brace.
    if (n == first - 1) {
      out += "/// The job queue. Holds pending jobs.\n";
    } else if (n == first) {
      out += "pub struct JobQueue {\n";
    } else if (n == last) {
      out += "}\n";
    } else if (n > first && n < last) {
      out += "    f" + std::to_string(n) + ": u8,\n";
    } else {
      out += "\n";
    }
  }
  return out;
}

}  // namespace

TEST(DominantSymbolDoc, HalfTheFileBoundary) {
  // Span 18 (lines 3 to 21): 2 * 18 + 2 = 38 is less than 40 lines.
  EXPECT_EQ(d::dominant_symbol_doc("/r/src/a.rs", rust_file(40, 3, 21)), std::nullopt);
  // Span 19: 40 is not less than 40.
  EXPECT_EQ(d::dominant_symbol_doc("/r/src/a.rs", rust_file(40, 3, 22)), Text("The job queue."));
  // Text without any symbol, whether empty or only line feeds, gives no description and no error.
  EXPECT_EQ(d::dominant_symbol_doc("/r/src/a.rs", ""), std::nullopt);
  EXPECT_EQ(d::dominant_symbol_doc("/r/src/a.rs", "\n\n"), std::nullopt);
}

TEST(DominantSymbolDoc, EqualSpansGoToTheLaterCandidate) {
  // A type and a function of equal span: the function wins, and only the type is
  // documented, so the dominant routine finds nothing; the file-named one does.
  const std::string text =
      "/// The widget state.\n"
      "pub struct Widget {\n"
      "    a: u8,\n"
      "}\n"
      "fn helper() {\n"
      "    let x = 1;\n"
      "}\n";
  EXPECT_EQ(d::dominant_symbol_doc("/r/src/widget.rs", text), std::nullopt);
  // The stem `widget` matches `Widget` whatever the case, and the function of equal span plays no
  // part because its name lacks the word.
  EXPECT_EQ(d::stem_matching_symbol_doc("/r/src/widget.rs", text), Text("The widget state."));
  EXPECT_EQ(d::stem_matching_symbol_doc("/r/src/other.rs", text), std::nullopt);
}

TEST(StemMatchingSymbolDoc, EveryStemWordInTheSymbolName) {
  // The stem `job_queues` becomes the words job and queue. `other` has neither; `job_queue_blank`
  // has both, but its documentation starts with a blank line and yields no sentence; `queue_job`
  // has both in another order, which is enough.
  const std::string text =
      "/// Unrelated.\nfn other() {}\n\n"
      "///\n/// blank first line\nfn job_queue_blank() {}\n\n"
      "/// Runs queued jobs.\nfn queue_job() {}\n";
  EXPECT_EQ(d::stem_matching_symbol_doc("/r/src/job_queues.rs", text), Text("Runs queued jobs."));
  const std::string type = "/// Works the queue.\npub struct JobQueueWorker;\n";
  // Extra words in the symbol's name, here Worker, do not prevent a match.
  EXPECT_EQ(d::stem_matching_symbol_doc("/r/src/job_queues.rs", type), Text("Works the queue."));
  // An extra word in the stem does: `x` has no counterpart in JobQueueWorker.
  EXPECT_EQ(d::stem_matching_symbol_doc("/r/src/job_queues_x.rs", type), std::nullopt);
}

TEST(DescribeHelpers, FirstDocSentence) {
  // Lines are trimmed and joined with one space until a sentence ends, a blank line comes or a
  // field such as `@param` or `:returns:` starts, and a missing full stop is added. A stop with no
  // white space after it does not end the sentence, so "Run the job.Then exit." stays whole. Text
  // that opens with a blank line or a field yields nothing, even if prose follows the blank line.
  struct Case {
    const char* doc;
    Text sentence;
  } cases[] = {
      {"Loads the index.\nReturns an error when missing.", "Loads the index."},
      {"Loads the index\nfrom disk.", "Loads the index from disk."},
      {"Parses tokens\n@param s source", "Parses tokens."},
      {"Parses tokens\n:returns: x", "Parses tokens."},
      {"Parses tokens\n:returns:", "Parses tokens."},
      {"- Returns: A non-empty collection or `nil`.", std::nullopt},  // Swift's fields
      {"Makes a tool.\n- Parameter name: its name.", "Makes a tool."},
      {"- item one\n- item two", "- item one - item two."},
      // A role in running text is text (flask's scaffold.py).
      {"Common behavior shared between :class:`~flask.Flask` and\n:class:`~flask.blueprints.Blueprint`.\n\n:param x: y",
       "Common behavior shared between :class:`~flask.Flask` and :class:`~flask.blueprints.Blueprint`."},
      {"\nLoads the index.", std::nullopt},
      {"Run the job.Then exit.", "Run the job.Then exit."},
      {"  First line  \r\n  second  \n\nthird", "First line second."},
      {"", std::nullopt},
      {"@param only", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(d::first_doc_sentence(c.doc), c.sentence) << c.doc;
}

TEST(DescribeHelpers, WordsSingularsAndDomains) {
  using V = std::vector<std::string>;
  // Names are split at case changes as well as at underscores, then lower-cased and made singular,
  // so `JobQueues` and `job_queues` give the same words.
  EXPECT_EQ(d::normalized_name_tokens("JobQueues"), (V{"job", "queue"}));
  EXPECT_EQ(d::normalized_name_tokens("job_queues"), (V{"job", "queue"}));
  EXPECT_EQ(d::normalized_name_tokens("Categories_Classes"), (V{"category", "class"}));
  // The expected values follow word endings and not a dictionary, so a result need not be an
  // English word: `status` gives `statu` and `class` gives `clas`. `bus` and `ies` stay as they
  // are, while `buses` loses `es` and `categories` swaps `ies` for `y`.
  struct Singular {
    const char* word;
    const char* singular;
  } singulars[] = {{"bus", "bus"},       {"axes", "axe"},     {"categories", "category"},
                   {"classes", "class"}, {"buses", "bus"},    {"jobs", "job"},
                   {"class", "clas"},    {"status", "statu"}, {"data", "data"},
                   {"ies", "ies"},       {"sses", "ss"}};
  for (const Singular& s : singulars) EXPECT_EQ(d::singularize(s.word), s.singular) << s.word;
  // The domain is the folder that directly holds the file, with `_` and `-` turned into spaces and
  // the ends trimmed. A blank folder gives no domain, and the search does not climb further: `a/
  // /c.rs` does not fall back to `a`.
  struct Domain {
    const char* path;
    Text domain;
  } domains[] = {
      {"src/user_auth/login.rs", "user auth"},        {"login.rs", std::nullopt}, {"/login.rs", std::nullopt},
      {"crates\\core-engine\\lib.rs", "core engine"}, {"a/ b /c.rs", "b"},        {"a/ /c.rs", std::nullopt}};
  for (const Domain& c : domains) EXPECT_EQ(d::path_domain(c.path), c.domain) << c.path;
}

TEST(DescribeHelpers, HighSignalSummary) {
  // After "Handles", two words are too few and three are enough: "user session" fails where "user
  // session state" passes. Letter case and a final stop make no difference. "Parses tokens."
  // passes with a single word after its verb, so that minimum does not apply to every verb.
  struct Case {
    const char* phrase;
    bool high;
  } cases[] = {
      {"Handles readme.", false},
      {"Handles morvex", false},
      {"Implements default functionality.", false},
      {"Implements function functionality.", false},
      {"Handles user session state", true},
      {"Handles user session", false},
      {"HANDLES User Session.", false},
      {"Parses tokens.", true},
      {"  ...  ", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(d::is_high_signal_summary(c.phrase), c.high) << c.phrase;
}

TEST(DescribeHelpers, StylesPagesAndTests) {
  // The expected text is built with the same expansion function, so a change in how `styles`
  // expands does not break this test.
  EXPECT_EQ(d::html_or_style_description("/r/web/styles.css", ""),
            Text(tarnwick::swum::expand_identifier("styles") + " styles."));
  EXPECT_EQ(d::html_or_style_description("/r/web/index.html", "<title>Home</title>"), Text("Home"));
  EXPECT_EQ(d::html_or_style_description("/r/web/index.html", "<p>x</p>"), std::nullopt);
  // The extension is compared with its case, so `.CSS` is not taken for a style sheet.
  EXPECT_EQ(d::html_or_style_description("/r/web/a.CSS", ""), std::nullopt);
  // The modules are the source's first `use` segments.
  EXPECT_EQ(d::import_fallback("use std::fmt;\nuse store::Record;\n", 4, "/r/tests/a.rs"), Text("Tests for store."));
  // An import alone is not enough: the same `use store::Record;` gives nothing for a layer 1 file
  // outside the tests folder.
  EXPECT_EQ(d::import_fallback("use store::Record;\n", 1, "/r/src/a.rs"), std::nullopt);
  // `std` is not counted as a module under test, which leaves nothing to name.
  EXPECT_EQ(d::import_fallback("use std::fmt;\n", 4, "/r/tests/a.rs"), std::nullopt);
  // The subsystem is the folder holding the file; without a folder the shorter sentence is used.
  EXPECT_EQ(d::generic_data_fallback("data/x.json"), "Structured data for the data subsystem.");
  EXPECT_EQ(d::generic_data_fallback("x.json"), "Structured data file.");
}

TEST(DefaultDescription, ByExtension) {
  const std::string parse_expansion = tarnwick::swum::expand_identifier("parse_tokens");
  // An ASSERT, because the table's first row expects this expansion as the whole description,
  // which holds only if it counts as high-signal. Stopping here points to the cause instead of a
  // failing row.
  ASSERT_TRUE(d::is_high_signal_summary(parse_expansion)) << parse_expansion;
  // `local` is the path inside the repository, and for Cargo.toml it decides:
  // `/r/crates/app/Cargo.toml` with the local path `Cargo.toml` is the workspace's, while
  // `crates/a/Cargo.toml` is a crate's, and folders named examples or tests give sentences of
  // their own. The layer matters as well: go.sum is configuration in layer 0 but a support file in
  // layer 1. README is recognized in any case and with or without an extension.
  struct Case {
    const char* path;
    std::uint8_t layer;
    const char* local;
    std::string description;
  } cases[] = {
      {"/r/src/parse_tokens.ts", 2, "src/parse_tokens.ts", parse_expansion},
      // A one-word stem expands to "Implements {} functionality.", which passes the
      // high-signal test but for "default" and "function".
      {"/r/src/index.ts", 3, "src/index.ts", "Implements index functionality."},
      {"/r/main.go", 3, "main.go", "Implements main functionality."},
      {"/r/default.c", 1, "default.c", "Default implementation module."},
      {"/r/lib/default.java", 1, "lib/default.java", "Default implementation for the lib subsystem."},
      {"/r/function.h", 1, "function.h", "Function helper module."},
      {"/r/functions.h", 1, "functions.h", "Implements functions functionality."},
      {"/r/x/function.cc", 1, "x/function.cc", "Function helpers for the x subsystem."},
      {"/r/src/domain/maintenance.rs", 3, "src/domain/maintenance.rs", "Application entry point."},
      {"/r/src/library.rs", 1, "src/library.rs", "Library root and public exports."},
      {"/r/src/model/mod.rs", 1, "src/model/mod.rs", "Module definitions for mod."},
      {"/r/doc.go", 1, "doc.go", "Package documentation and generation directives."},
      {"/r/setup.py", 0, "setup.py", "Python package configuration."},
      {"/r/Package.swift", 0, "Package.swift", "Swift package manifest."},
      {"/r/CHANGELOG.md", 0, "CHANGELOG.md", "Release history and notable changes."},
      {"/r/License.md", 0, "License.md", "Project license terms."},
      {"/r/MORVEX.md", 0, "MORVEX.md", "Generated semantic map."},
      {"/r/README.md", 0, "README.md", "Project overview and usage guide."},
      {"/r/docs/guide.md", 0, "docs/guide.md", "Support file for the docs subsystem."},
      {"/r/crates/app/Cargo.toml", 0, "Cargo.toml", "Workspace configuration."},
      {"/r/Cargo.toml", 0, "./Cargo.toml", "Workspace configuration."},
      {"/r/x/Cargo.toml", 0, "examples/demo/Cargo.toml", "Example project configuration."},
      {"/r/x/Cargo.toml", 0, "a\\examples\\demo\\Cargo.toml", "Example project configuration."},
      {"/r/x/Cargo.toml", 0, "tests/fixture/Cargo.toml", "Test fixture configuration."},
      {"/r/x/Cargo.toml", 0, "crates/a/Cargo.toml", "Crate configuration."},
      {"/r/rustfmt.toml", 0, "rustfmt.toml", "Configuration for rustfmt."},
      {"/r/tests/rustfmt.toml", 4, "tests/rustfmt.toml", "Support file for the tests subsystem."},
      {"/r/package.json", 0, "package.json", "Node.js package manifest."},
      {"/r/tsconfig.json", 0, "tsconfig.json", "Configuration for tsconfig."},
      {"/r/config.yaml", 0, "config.yaml", "Configuration for config."},
      {"/r/go.mod", 0, "go.mod", "Go module manifest."},
      {"/r/x.mod", 4, "x.mod", "Support file for x."},
      {"/r/go.sum", 0, "go.sum", "Configuration for go."},
      {"/r/go.sum", 1, "go.sum", "Support file for go."},
      {"/r/notes.txt", 1, "notes.txt", "Support file for notes."},
      {"/r/docs/notes.txt", 1, "docs/notes.txt", "Support file for the docs subsystem."},
      {"/r/Makefile", 1, "Makefile", "Support file for Makefile."},
      {"/r/readme", 1, "readme", "Project overview and usage guide."},
      {"/r/a/README.RST", 1, "a/README.RST", "Project overview and usage guide."},
  };
  // The path names the row in a failure message, but some paths occur more than once, so the
  // expected text is needed to tell those rows apart.
  for (const Case& c : cases) EXPECT_EQ(d::default_description(c.path, c.layer, c.local), c.description) << c.path;
}

TEST(DefaultDescription, DataFiles) {
  // The data description is the stem's expansion followed by " data." when that says
  // something, else the generic data sentence.
  const std::string e = tarnwick::swum::expand_identifier("parse_tokens");
  // The layer makes no difference to this sentence: the .json file in layer 1 and the .yml file in
  // layer 2 get the same wording.
  EXPECT_EQ(d::default_description("/r/data/parse_tokens.json", 1, "data/parse_tokens.json"), e + " data.");
  EXPECT_EQ(d::default_description("/r/data/parse_tokens.yml", 2, "data/parse_tokens.yml"), e + " data.");
  // The expansion of `default` is not high-signal, so the generic sentence takes over, with the
  // folder `data` as its subsystem. The next check has no folder and gets the plain form.
  EXPECT_EQ(d::default_description("/r/data/default.yaml", 1, "data/default.yaml"),
            "Structured data for the data subsystem.");
  EXPECT_EQ(d::default_description("/r/default.json", 1, "default.json"), "Structured data file.");
}
