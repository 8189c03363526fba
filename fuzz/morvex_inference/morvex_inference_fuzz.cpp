// The inference rules and the map entry builder on arbitrary text. The first byte picks
// the file's path among the extensions and directories the rules name; the rest, made
// valid UTF-8 as every mapped file is, is the file's text. Every file must get a
// description, empty only when its own documentation text is, and a layer of at most 4,
// and its entry at most four exports and nine evidence lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/unicode.hpp"
#include "morvex/src/cpp_inference.hpp"
#include "morvex/src/doc_extractor.hpp"
#include "morvex/src/doc_filter.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/generator/entry.hpp"
#include "morvex/src/generator_go.hpp"
#include "morvex/src/inference.hpp"
#include "morvex/src/inference/describe.hpp"
#include "morvex/src/inference/layer.hpp"
#include "morvex/src/inference_fallback.hpp"
#include "morvex/src/inference_html.hpp"
#include "morvex/src/stereotype.hpp"
#include "tarnwick/src/taxonomy/rules.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kPaths[] = {
      "src/lib.rs",
      "src/main.rs",
      "tests/flow.rs",
      "benches/b.rs",
      "src/store/mod.rs",
      "cmd/tool/main.go",
      "pkg/api/store.go",
      "pkg/doc.go",
      "x_test.go",
      "app/cli.py",
      "setup.py",
      "web/index.ts",
      "web/app.spec.ts",
      "web/x.tsx",
      "lib/a.js",
      "lib/m.mjs",
      "src/widget.cpp",
      "include/widget.h",
      "res/resource.h",
      "src/stdafx.h",
      "views/plot.cpp",
      "src/mainframe.cc",
      "Sources/App/main.swift",
      "Package.swift",
      "site/index.html",
      "web/styles.css",
      "Cargo.toml",
      "crates/a/Cargo.toml",
      "package.json",
      "go.mod",
      "config.yaml",
      "README.md",
      "docs/Guide.MD",
      "vendor/x/types.rs",
      "examples/demo.go",
      "fixtures/models.rs",
      "notes.txt",
      "Makefile",
  };
  static const tarnwick::taxonomy::rules::Taxonomy taxonomy = tarnwick::taxonomy::rules::built_in_taxonomy();
  if (size == 0) return 0;
  const std::string_view local = kPaths[data[0] % (sizeof(kPaths) / sizeof(kPaths[0]))];
  const std::string text =
      base::unicode::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  // A root that does not exist: the paired-header lookup finds nothing on disk.
  const std::filesystem::path path = std::filesystem::path("/nonexistent-morvex-fuzz-root") / local;
  const std::string path_text = path.native();

  (void)morvex::stereotype::classify(local, text);
  (void)morvex::inference_fallback::extract_import_modules(text);
  (void)morvex::inference_fallback::is_predominantly_reexports(text);
  (void)morvex::doc_filter::looks_like_item_doc(text);
  (void)morvex::inference_html::extract_title(text);
  (void)morvex::inference::describe::first_doc_sentence(text);
  const auto cpp = morvex::cpp_inference::infer_metadata(local, path_text, text, std::nullopt);
  if (cpp && cpp->description.empty()) std::abort();

  const std::uint8_t layer = morvex::inference::layer::infer_layer(local, path_text, text);
  if (layer > 4) std::abort();
  // Only an empty documentation text, such as a docstring of six quotes, leaves a description empty.
  const std::optional<std::string> file_doc = morvex::doc_extractor::extract_doc_comment_for_file(path_text, text);
  if (file_doc) (void)morvex::doc_filter::looks_like_item_doc(*file_doc);
  const bool empty_doc = file_doc && file_doc->empty();
  if (morvex::inference::infer_what(local, path_text, text, nullptr, nullptr, layer, std::nullopt).empty() &&
      !empty_doc) {
    std::abort();
  }

  const morvex::generator::CachedFileFacts cached = morvex::generator::extract_file_facts(path_text, text, {});
  morvex::types::FileEntry entry =
      morvex::generator::entry::create_entry_for_record(local, local, path, cached, layer, std::nullopt, taxonomy);
  if (entry.description.empty() && !empty_doc) std::abort();
  if (entry.exports && entry.exports->size() > 4) std::abort();
  if (entry.evidence_lines.size() > 9) std::abort();
  if (!entry.analysis) std::abort();
  morvex::generator_go::annotate_entry(entry, text);
  return 0;
}
