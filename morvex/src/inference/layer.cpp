/*
 * Places a file in a layer by ordered tests, where the first that applies returns: test names and
 * bench or example directories, config files, entry points, the C++ rules, and last the stereotype
 * of the text. The order of the checks in infer_placement is therefore their priority. Answers
 * that need no stereotype are wrapped by fixed, while by_stereotype classifies the text and also
 * reports engine code. A file that may be program or library is classified with command-line
 * detection off to find its library layer.
 */
#include "morvex/src/inference/layer.hpp"

#include <string>
#include <utility>

#include "base/src/text_match.hpp"
#include "base/src/unicode.hpp"
#include "morvex/src/cpp_inference.hpp"
#include "morvex/src/file_classify.hpp"
#include "morvex/src/stereotype.hpp"
#include "tarnwick/src/semantic_language.hpp"

namespace morvex::inference::layer {

namespace {

using base::text_match::contains;
using base::text_match::contains_any;
using base::text_match::ends_with_any;
using base::text_match::equals_any;
using stereotype::Stereotype;

// A directory counts only at the start of the path or after a slash, so "a/test/b.rs" matches
// "test/" but "latest/b.rs" does not.
bool under_test_dir(std::string_view p) {
  for (std::string_view dir : {"test/", "tests/", "__tests__/", "spec/", "specs/", "testdata/"}) {
    if (p.starts_with(dir) || contains(p, "/" + std::string(dir))) return true;
  }
  return false;
}

bool entry_by_extension(std::string_view p, std::string_view ext) {
  if (ext == "rs") return contains(p, "main") || ends_with_any(p, {"lib.rs", "mod.rs"});
  if (ext == "go") return p.ends_with("main.go");
  if (ext == "py") return ends_with_any(p, {"__main__.py", "app.py"});
  if (ext == "ts" || ext == "js") return ends_with_any(p, {"index.ts", "index.js", "main.ts", "main.js"});
  if (equals_any(ext, {"cpp", "c", "cc", "cxx"})) return p.ends_with("main.cpp");
  if (ext == "html") return p.ends_with("index.html");
  if (ext == "swift") return p.ends_with("main.swift");
  return false;
}

// Every known stereotype has a fixed layer; only Unknown falls back to the words in the path,
// which must already be lower-cased.
std::uint8_t layer_of(Stereotype s, std::string_view lowered) {
  switch (s) {
    case Stereotype::Config:
      return 0;
    case Stereotype::Entry:
      return 3;
    case Stereotype::Types:
    case Stereotype::Service:
    case Stereotype::Persistence:
    case Stereotype::Error:
      return 1;
    case Stereotype::WebFramework:
    case Stereotype::Utility:
    case Stereotype::Parser:
    case Stereotype::Formatter:
      return 2;
    case Stereotype::Cli:
      return 3;
    case Stereotype::Test:
      return 4;
    case Stereotype::Unknown:
      return infer_layer_from_name(lowered);
  }
  // Reached only by a value that matches no case; with no default above, a compiler can warn about
  // a new enumerator left out.
  return infer_layer_from_name(lowered);
}

// The layer of the stereotype step, and whether it is engine layer 2 by the stereotype
// alone.
std::pair<std::uint8_t, bool> by_stereotype(std::string_view local_path, std::string_view lowered,
                                            std::string_view source, bool with_cli, Stereotype* out = nullptr) {
  const Stereotype s = stereotype::classify(local_path, source, with_cli);
  if (out != nullptr) *out = s;
  const std::uint8_t layer = layer_of(s, lowered);
  // An Unknown file that gets layer 2 from its name counts as engine code too; WebFramework is the
  // one layer 2 stereotype that does not.
  const bool engine = layer == 2 && s != Stereotype::WebFramework;
  return {layer, engine};
}

Placement fixed(std::uint8_t layer) { return {layer, std::nullopt, false}; }

bool in_cmd_dir(std::string_view p) { return contains(p, "/cmd/") || p.starts_with("cmd/"); }

}  // namespace

bool is_entrypoint(std::string_view p, std::string_view ext) {
  // Tested before the names, so "tests/main.go" is no entry point although its ending matches.
  if (under_test_dir(p)) return false;
  if (entry_by_extension(p, ext)) return true;
  return in_cmd_dir(p);
}

std::uint8_t infer_layer_from_name(std::string_view p) {
  // Domain words win over adapter words: "parser_types.rs" holds both "parser" and "types" and
  // gets 1.
  if (contains_any(p, {"types", "model", "schema", "error"})) return 1;
  if (contains_any(p, {"util", "helper", "common", "lang", "export", "doc", "parser", "swum", "inference"})) return 2;
  return 1;
}

Placement infer_placement(std::string_view local_path, std::string_view path, std::string_view source) {
  const std::string lowered = base::unicode::to_lower(local_path);
  const std::string ext = tarnwick::semantic_language::extension_of(path);
  // Tests come before config, so a YAML file whose name marks it as a test gets 4 and not 0. The
  // ".spec." form counts for ts and js only.
  if (stereotype::names_a_test(lowered) || stereotype::is_spec_segment_in_path(lowered) ||
      ((ext == "ts" || ext == "js") && contains(lowered, ".spec."))) {
    return fixed(4);
  }
  if (file_classify::is_in_bench_or_example_dir(local_path)) return fixed(4);
  if (equals_any(ext, {"md", "mod", "sum", "yml", "toml", "yaml"})) return fixed(0);
  // These need their full names because their extensions are mostly too broad for the list above:
  // another .json or .py file goes on to the later rules.
  if (ends_with_any(lowered, {"go.mod", "go.sum", "package.json", "tsconfig.json", "pyproject.toml", "setup.py",
                              "setup.cfg", "package.swift"})) {
    return fixed(0);
  }
  if (is_entrypoint(lowered, ext) || ext == "css" || ext == "html") {
    // "app.py" names a module as often as a program; "__main__.py" and cmd/ are programs.
    if (ext != "py" || !lowered.ends_with("app.py") || in_cmd_dir(lowered)) return fixed(3);
    // Left here are Python files ending in "app.py" outside cmd/. They stay in layer 3 but carry a
    // second answer: a Service stereotype gives {3, 1, false}, a Utility one {3, 2, true}.
    const auto [library, engine] = by_stereotype(local_path, lowered, source, false);
    return {3, library, engine};
  }
  // An answer from the C++ rules is final, and the stereotype is then not computed.
  if (const auto cpp = cpp_inference::infer_layer(lowered, path)) return fixed(*cpp);
  Stereotype s = Stereotype::Unknown;
  const auto [layer, engine] = by_stereotype(local_path, lowered, source, true, &s);
  // A second classification runs only for Cli. If the text then reads as a Parser, the result is
  // {3, 2, true}: layer 3 now, layer 2 as library code.
  if (s == Stereotype::Cli) {
    const auto [library, library_engine] = by_stereotype(local_path, lowered, source, false);
    return {layer, library, library_engine};
  }
  return {layer, std::nullopt, engine};
}

std::uint8_t infer_layer(std::string_view local_path, std::string_view path, std::string_view source) {
  return infer_placement(local_path, path, source).layer;
}

}  // namespace morvex::inference::layer
