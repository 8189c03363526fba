/*
 * Takes a map through reading, parsing and checking, where a failed read or parse ends the command
 * at once with its message. The findings of the check go to standard output as one block, and
 * their counts decide the returned status. One error is enough to fail, while warnings fail the
 * run only in strict mode.
 */
#include "morvex/src/commands/validate_cmd.hpp"

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "morvex/src/parser.hpp"
#include "morvex/src/validator.hpp"

namespace morvex::commands::validate_cmd {

namespace {

void print(std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), stdout); }

std::string finding_line(const error::ValidationIssue& issue) {
  const char* marker = issue.severity == error::Severity::Error ? "X" : "!";
  if (issue.file && issue.line) return fmt::format("{} [{}:{}] {}\n", marker, *issue.file, *issue.line, issue.message);
  if (issue.file) return fmt::format("{} [{}] {}\n", marker, *issue.file, issue.message);
  if (issue.line) return fmt::format("{} [line {}] {}\n", marker, *issue.line, issue.message);
  return fmt::format("{} {}\n", marker, issue.message);
}

}  // namespace

base::Status validate(const std::filesystem::path& path, const std::filesystem::path& root, bool strict) {
  auto text = parser::read_map_file(path);
  if (!text) return base::error(text.message());
  auto parsed = parser::parse(*text);
  if (auto* failure = std::get_if<error::MorvexError>(&parsed)) {
    return base::error("Parse error: " + error::display(*failure));
  }
  const validator::ValidationResult result = validator::validate(std::get<types::MorvexFile>(parsed), root);
  std::size_t errors = 0;
  std::size_t warnings = 0;
  if (!result.issues.empty()) {
    std::string out;
    for (const error::ValidationIssue& issue : result.issues) {
      out += finding_line(issue);
      (issue.severity == error::Severity::Error ? errors : warnings) += 1;
    }
    out += '\n';
    print(out);
  }
  // Without strict, 0 errors and 2 warnings print both findings and still end as valid; with
  // strict the same input fails as "0 errors, 2 warnings".
  if (errors > 0 || (strict && warnings > 0)) {
    (void)std::fflush(stdout);
    return base::error(fmt::format("{} errors, {} warnings", errors, warnings));
  }
  print("* MORVEX is valid\n");
  (void)std::fflush(stdout);
  return base::ok();
}

}  // namespace morvex::commands::validate_cmd
