// Arbitrary bytes through the text handling of the landing checks: the Rust test-range
// scanner and the hunk walk of the scope check, the contract parser and commit message,
// the kestrune record and its stored copy, the verifier's record, the verification facts
// the subsystem name of a path, and a hotfix's file list against a dirty list. The first
// byte picks the reader; the rest is its input.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/atomic_file.hpp"
#include "src/model/commit_message.hpp"
#include "src/model/gates.hpp"
#include "src/model/scope_check.hpp"
#include "src/model/verification_signal.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = olvet::model::scope_check;
namespace g = olvet::model::gates;
namespace vs = olvet::model::verification_signal;
using olvet::model::model_types::Issue;

std::size_t line_count(std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) {
    ++lines;
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

void test_ranges(std::string_view text) {
  const auto ranges = sc::cfg_test_ranges(text);
  const std::size_t lines = line_count(text);
  std::uint64_t previous = 0;
  for (const auto& [first, last] : ranges) {
    if (first == 0 || first > last || last > lines || first <= previous) std::abort();
    previous = last;
  }
  // The text as a zero-context diff against its own ranges.
  (void)sc::diff_confined_to_ranges(text, ranges, ranges);
  (void)sc::diff_confined_to_ranges(text, {}, {{1, UINT64_MAX}});
}

void commit_message(std::string_view text) {
  for (const auto& section : olvet::model::commit_message::parse_contract_sections(text)) {
    if (section.heading.empty()) std::abort();
  }
  Issue issue;
  const auto cut = text.find('\n');
  issue.id = std::string(text.substr(0, std::min<std::size_t>(cut, 12)));
  issue.title = std::string(text.substr(0, cut));
  issue.labels = {std::string(text.substr(0, 4))};
  issue.resolution = std::string(text);
  const std::string message = olvet::model::commit_message::synthesize_commit_message(issue);
  // One subject line, a blank line after it, no final line feed.
  const auto end = message.find('\n');
  if (end == std::string::npos || message.compare(end, 2, "\n\n") != 0 || message.ends_with('\n')) std::abort();
}

void artifact(std::string_view text) {
  static const fs::path dir = [] {
    std::string tmpl = "/tmp/olvet-fuzz-checks.XXXXXX";
    return fs::path(::mkdtemp(tmpl.data()));
  }();
  if (!base::atomic_file::write_file_atomic(dir / vs::kKestruneFile, text).ok()) return;
  const auto outcome = vs::KestruneVerification::read(dir);
  if (vs::KestruneVerification::from_recorded_json(outcome.recorded_json()) != outcome) std::abort();
  (void)outcome.card_label();
}

void stored_copy(std::string_view text) {
  const auto outcome = vs::KestruneVerification::from_recorded_json(text);
  if (vs::KestruneVerification::from_recorded_json(outcome.recorded_json()) != outcome) std::abort();
  (void)outcome.card_label();
}

void signal(std::string_view text) {
  (void)vs::parse_verification_signal(text);
}

// Each fact read back from what its reader gave, written again, is the same value.
void facts(std::string_view text) {
  Issue issue;
  for (const auto key : {g::kVerificationRequirementsFact, g::kVerificationCandidateFact, g::kVerificationResultsFact,
                         g::kVerificationWaiversFact}) {
    g::set_issue_fact(issue, key, std::string(text));
  }
  const auto requirements = g::verification_requirements(issue);
  const auto results = g::verification_results(issue);
  const auto waivers = g::verification_waivers(issue);
  const auto candidate = g::verification_candidate(issue);
  g::set_issue_fact(issue, g::kVerificationRequirementsFact, g::verification_json(requirements));
  g::set_issue_fact(issue, g::kVerificationResultsFact, g::verification_json(results));
  g::set_issue_fact(issue, g::kVerificationWaiversFact, g::verification_json(waivers));
  if (candidate) g::set_issue_fact(issue, g::kVerificationCandidateFact, g::verification_json(*candidate));
  if (g::verification_requirements(issue) != requirements || g::verification_results(issue) != results ||
      g::verification_waivers(issue) != waivers || g::verification_candidate(issue) != candidate) {
    std::abort();
  }
  if (candidate) (void)g::verification_evaluation(issue, *candidate);
}

void subsystem_name(std::string_view text) {
  const std::string name = sc::path_prefix_subsystem(text);
  if (name.empty() || name.find('/') != std::string::npos) std::abort();
  (void)sc::is_measured_path(text);
}

// Lines as the sent file entries, up to an empty line; the lines after it as the dirty list.
void hotfix_files(std::string_view text) {
  std::vector<std::string> sent, dirty;
  std::vector<std::string>* into = &sent;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t lf = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, lf - start);
    if (line.empty() && into == &sent) {
      into = &dirty;
    } else {
      into->emplace_back(line);
    }
    start = lf + 1;
  }
  const auto files = g::normalize_hotfix_files(sent);
  if (!files.ok()) {
    if (!files.message().starts_with("invalid hotfix file path '") &&
        files.message() != "hotfix requires at least one enumerated tracked file") {
      std::abort();
    }
    return;
  }
  if (files->empty() || !std::is_sorted(files->begin(), files->end()) ||
      std::adjacent_find(files->begin(), files->end()) != files->end()) {
    std::abort();
  }
  for (const auto& f : *files) {
    if (f.empty() || f.front() == '/' || f == ".." || f.starts_with("../") || f.ends_with("/..") ||
        f.find("/../") != std::string::npos || f.find('\\') != std::string::npos) {
      std::abort();
    }
  }
  const auto in = [](const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  const bool has_outside = std::any_of(dirty.begin(), dirty.end(), [&](const auto& d) { return !in(*files, d); });
  const bool has_unlisted = std::any_of(files->begin(), files->end(), [&](const auto& f) { return !in(dirty, f); });
  const auto exact = g::require_exact_hotfix_files(*files, dirty);
  if (exact.ok() != (!has_outside && !has_unlisted)) std::abort();
  if (exact.ok()) return;
  // One line (no entry holds a line feed), the outside part first.
  const std::string& error = exact.message();
  if (error.find('\n') != std::string::npos) std::abort();
  constexpr std::string_view outside = "dirty tracked files outside files[]: ";
  constexpr std::string_view unlisted = "files[] entries are not dirty tracked files: ";
  if (!error.starts_with(has_outside ? outside : unlisted)) std::abort();
  if (has_outside && has_unlisted && error.find("; " + std::string(unlisted)) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0: test_ranges(text); break;
    case 1: commit_message(text); break;
    case 2: artifact(text); break;
    case 3: stored_copy(text); break;
    case 4: signal(text); break;
    case 5: facts(text); break;
    case 6: subsystem_name(text); break;
    default: hotfix_files(text); break;
  }
  return 0;
}
