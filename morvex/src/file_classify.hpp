#pragma once
// Lexical classification of repository paths: production source, tests,
// vendored code, generated output, documentation and the rest. Looks at the
// path text alone, never at the file system.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/src/file_context.hpp"

namespace morvex::file_classify {

enum class FileCategory : std::uint8_t {
  Documentation,
  LockFile,
  ConfigOrScript,
  Vendor,
  Test,
  BenchmarkOrExample,
  Generated,
  Asset,
  Source,
};

// All but Vendor, Test and Source: files that carry no program semantics.
bool is_non_semantic(FileCategory category);

// The category of a root-relative path; either separator is accepted.
FileCategory classify(std::string_view path);

// The kind recorded in the index for the file.
tarnwick::file_context::FileContextKind context_kind(std::string_view path);

bool is_in_bench_or_example_dir(std::string_view path);

// Whether the dependency graph leaves the file out: a non-semantic category,
// or a jsconfig.json / tsconfig.*.json anywhere.
bool is_non_semantic_dependency_artifact(std::string_view path);

// The normal form: fully lower-cased, backslashes replaced by slashes.
std::string normal_form(std::string_view path);

// Predicates on the normal form (and its file name or extension).
bool is_fixture(std::string_view normal, std::string_view file_name);
bool is_asset_dir(std::string_view normal);
bool is_config_or_manifest(std::string_view file_name, std::string_view extension);
bool is_benchmark_or_example(std::string_view normal);
// A directory that vendoring tools name (`_vendor`, `_vendored`, `vendored`, `_bundled`,
// `bower_components`).
bool is_vendoring_dir(std::string_view normal);
bool is_script(std::string_view normal, std::string_view file_name, std::string_view extension);
// Whether any directory component equals one of `names`.
bool has_dir_marker(const std::vector<std::string_view>& dir_components, std::initializer_list<std::string_view> names);

}  // namespace morvex::file_classify
