/*
 * Builds one Markdown document from the stored style index and hands it on for the clipboard, a
 * file or stdout. build_style_doc puts fixed instructions first, then the excerpts grouped by
 * language and idiom category. run counts the file headings in the finished text for its messages
 * and leaves the delivery to the clipboard module.
 */
#include "morvex/src/style.hpp"

#include <cstdio>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "morvex/src/clipboard.hpp"
#include "morvex/src/index/files.hpp"

namespace morvex::style {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNoStyleIndex =
    "No style index found or style index is empty \u2014 run morvex generate and ensure GEN-06 completed successfully";

constexpr std::string_view kTemplate =
    "# Conventions Template\n"
    "\n"
    "Use this repository style index before writing or editing code.\n"
    "\n"
    "> Analyze the code style samples below and produce a `conventions.md` file covering:\n"
    "> 1. **Error handling** \u2014 how errors are represented and propagated\n"
    "> 2. **State management** \u2014 how mutable state is managed (structs, globals, channels, etc.)\n"
    "> 3. **Naming conventions** \u2014 casing for functions, types, variables, modules\n"
    "> 4. **Import organization** \u2014 grouping and ordering of imports/use statements\n"
    "> 5. **Module structure** \u2014 how files are laid out (public API at top/bottom, helpers, etc.)\n"
    "> 6. **Test conventions** \u2014 test file placement, naming patterns, assertion style\n"
    "\n"
    "---\n"
    "\n"
    "# Style Sample\n";

// Both spellings of C++ share the tag "cpp"; a language not listed gets an empty tag, so its block
// opens with bare backticks.
std::string_view fence_language(std::string_view language) {
  for (std::string_view kept : {"go", "rust", "swift", "python", "typescript", "javascript"}) {
    if (language == kept) return kept;
  }
  if (language == "cpp" || language == "c++") return "cpp";
  return "";
}

// Looks for a line that starts with four '#' and a space, so language and category headings, with
// two and three, are not counted. A change to the file heading in build_style_doc must be repeated
// here.
std::size_t count_files(std::string_view doc) {
  std::size_t n = 0;
  for (std::size_t at = doc.find("\n#### "); at != std::string_view::npos; at = doc.find("\n#### ", at + 1)) ++n;
  return n;
}

}  // namespace

base::Result<std::string> build_style_doc(const fs::path& root) {
  auto read = index::files::read_style(index::index_dir(root));
  if (auto* failure = std::get_if<index::files::ReadFailure>(&read)) {
    // An index that cannot be decoded is reported with its path and cause; other read failures get
    // the same message as an empty index.
    if (failure->kind == index::files::FailureKind::Undecodable) {
      return base::error(fmt::format("Could not parse {}: {}", failure->path.string(), failure->cause));
    }
    return base::error(std::string(kNoStyleIndex));
  }
  const index::StyleIndex& style = std::get<index::StyleIndex>(read);
  if (style.entries.empty()) return base::error(std::string(kNoStyleIndex));

  // Keys and pointers refer into `read`, which must stay alive and unchanged until the text is
  // built. std::map sorts languages and categories, so their order does not depend on the index,
  // while entries of one category keep the index order.
  std::map<std::string_view, std::map<std::string_view, std::vector<const index::StyleExcerpt*>>> groups;
  for (const index::StyleExcerpt& e : style.entries) groups[e.language][e.idiom_category].push_back(&e);
  std::string doc(kTemplate);
  doc += fmt::format("\nGenerated: {}\n", style.generated_at);
  for (const auto& [language, categories] : groups) {
    doc += fmt::format("\n## {}\n", language);
    for (const auto& [category, entries] : categories) {
      doc += fmt::format("\n### {}\n", category);
      for (const index::StyleExcerpt* e : entries) {
        doc += fmt::format("\n#### {}\n\n```{}\n{}\n```\n", e->file, fence_language(language),
                           fmt::join(e->excerpts, "\n"));
      }
    }
  }
  return doc;
}

base::Status run(const fs::path& root, bool to_stdout, const std::optional<fs::path>& output) {
  auto doc = build_style_doc(root);
  if (!doc.ok()) return doc.error();
  const std::size_t files = count_files(*doc);
  // The doubled braces come out of formatting as "{}": with 3 files the second message is "* Style
  // sample: 3 files written to {}", its placeholder still open.
  return clipboard::deliver_chat_text(*doc, to_stdout, output,
                                      {fmt::format("* Style sample: {} files copied to clipboard", files),
                                       fmt::format("* Style sample: {} files written to {{}}", files),
                                       fmt::format("* Style sample: {} files written to stdout", files)});
}

}  // namespace morvex::style
