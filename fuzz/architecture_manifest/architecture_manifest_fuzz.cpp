// A bundle's manifest.json made of arbitrary bytes: it reads or fails with one message;
// every manifest that reads yields its contract problems and its projection paths
// without a crash, and written anew it reads back to the same manifest.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/src/json/codec.hpp"
#include "morvex/src/commands/architecture_generate_cmd.hpp"

namespace {

namespace ag = morvex::commands::architecture_generate_cmd;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "fuzz finding: %s\n", what);
  std::abort();
}

const std::filesystem::path& manifest_path() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::filesystem::path& path = *new std::filesystem::path([] {
    std::string dir = (std::filesystem::temp_directory_path() / "morvex-architecture-manifest-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) finding("no temporary folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(manifest_path().parent_path(), ec);
    });
    return std::filesystem::path(dir) / "manifest.json";
  }());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(manifest_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto read = ag::read_manifest(manifest_path());
  if (!read.ok()) {
    if (read.message().empty()) finding("a failure without a message");
    return 0;
  }
  const ag::ArchitectureManifest& m = *read;
  for (const char* profile : {"ai", " Human ", ""}) {
    for (const std::string& problem : ag::manifest_contract_problems(m, profile)) {
      if (problem.empty()) finding("an empty contract problem");
    }
  }
  std::vector<std::string> paths;
  for (const auto& d : m.documents) paths.push_back(d.path);
  for (const char* bundle : {"./docs/architecture", "/tmp/out", "."}) {
    const auto out = ag::projection_output_paths(".", bundle, paths);
    if (!out.contains("MORVEX.md")) finding("the projection paths lack MORVEX.md");
  }
  const auto text = ag::manifest_json(m);
  if (!text.ok()) return 0;
  const auto again = base::json::codec::from_json<ag::ArchitectureManifest>(*text);
  if (!again.ok()) finding("a written manifest does not read");
  if (!(*again == m)) finding("a written manifest reads back differently");
  return 0;
}
