/*
 * Finds a project's purpose by trying sources in a fixed order and stopping at the first that
 * gives text. resolve_purpose wraps each reader of a manifest, the README or the earlier map in a
 * callable, and small helpers turn a missing or empty value into nullopt so that the search moves
 * on. When the list runs dry, control passes to the terminal prompt or ends in the refusal.
 */
#include "morvex/src/purpose.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "morvex/src/generator.hpp"
#include "morvex/src/parser.hpp"

namespace morvex::purpose {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> description_of(const std::optional<generator::ProjectMetadata>& meta) {
  if (!meta || meta->description.empty()) return std::nullopt;
  return meta->description;
}

// A map that cannot be found, read or parsed counts as no answer, not as an error, since it is
// only one source among several.
std::optional<std::string> map_purpose(const fs::path& output) {
  std::error_code ec;
  if (!fs::exists(output, ec)) return std::nullopt;
  auto text = parser::read_map_file(output);
  if (!text) return std::nullopt;
  auto parsed = parser::parse(*text);
  const auto* map = std::get_if<types::MorvexFile>(&parsed);
  if (map == nullptr || map->purpose.empty()) return std::nullopt;
  return map->purpose;
}

}  // namespace

base::Status purpose_required_error() { return base::error(std::string(kPurposeRequired)); }

base::Result<std::string> prompt_purpose() {
  if (::isatty(STDIN_FILENO) != 1) return base::error(std::string(kPurposeRequired));
  (void)std::fputs("Purpose: ", stdout);
  // The prompt has no newline, so a line-buffered stdout could hold it back until after the read.
  if (std::fflush(stdout) != 0) return base::error(fmt::format("Failed to flush stdout: {}", std::strerror(errno)));
  std::string line;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  if (std::ferror(stdin)) {
    // Saved first because later library calls may overwrite errno; clearerr then lets later reads
    // of stdin start without the old error.
    const int err = errno;
    std::clearerr(stdin);
    return base::error(fmt::format("Failed to read input: {}", std::strerror(err)));
  }
  std::string trimmed = base::unicode::trim(line);
  if (trimmed.empty()) return base::error("Purpose is required");
  return trimmed;
}

base::Result<std::string> resolve_purpose(const fs::path& root, const fs::path& output,
                                          const std::optional<std::string>& given, bool allow_prompt) {
  if (given && !given->empty()) return *given;
  // Callables delay the reading: once pyproject.toml gives a description, no later source is read.
  const std::function<std::optional<std::string>()> sources[] = {
      [&] { return description_of(generator::read_pyproject_metadata(root)); },
      [&] { return description_of(generator::read_cargo_metadata(root)); },
      [&] { return description_of(generator::read_package_json_metadata(root)); },
      [&] { return generator::read_go_package_description(root); },
      [&] { return description_of(generator::read_cmake_metadata(root)); },
      [&] { return generator::read_readme_description(root); },
      [&] { return map_purpose(output); },
  };
  for (const auto& source : sources) {
    if (auto text = source(); text && !text->empty()) return std::move(*text);
  }
  if (allow_prompt) return prompt_purpose();
  return base::error(std::string(kPurposeRequired));
}

}  // namespace morvex::purpose
