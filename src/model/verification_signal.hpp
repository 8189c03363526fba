#pragma once
// Outside verification evidence, read only and advisory: the record that the tool
// `kestrune` leaves in an issue's worktree, with the copy of it kept on the issue, and the
// record an outside verifier writes for one tree under `.olvet/verification/`. Nothing
// here fails: every problem is one of the outcomes, or no signal.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/src/enum_words.hpp"
#include "base/src/json.hpp"

namespace olvet::model::verification_signal {

inline constexpr std::string_view kKestruneFile = "kestrune-verification.json";
inline constexpr std::string_view kKestruneSchemaV1 = "kestrune.verification.v1";

enum class KestruneStamp { Cleared, Findings, NotRun };
enum class KestruneFamilyStatus { Ran, Skipped, Error };

struct KestruneFamilyEvidence {
  KestruneFamilyStatus status = KestruneFamilyStatus::Ran;
  std::uint64_t finding_count = 0;
  friend bool operator==(const KestruneFamilyEvidence&, const KestruneFamilyEvidence&) = default;
};

struct KestruneFamilies {
  KestruneFamilyEvidence newly_dead;
  KestruneFamilyEvidence blast_radius;
  KestruneFamilyEvidence contract_drift;
  KestruneFamilyEvidence surface_delta;
  KestruneFamilyEvidence policy_ratchet;
  friend bool operator==(const KestruneFamilies&, const KestruneFamilies&) = default;
};

struct KestruneVerification {
  struct Recorded {
    std::string schema_version;
    KestruneStamp stamp = KestruneStamp::NotRun;
    KestruneFamilies families;
    friend bool operator==(const Recorded&, const Recorded&) = default;
  };
  struct Missing {
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct Malformed {
    std::string detail;
    friend bool operator==(const Malformed&, const Malformed&) = default;
  };
  struct UnsupportedVersion {
    std::string schema_version;  // as found in the file
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };

  std::variant<Recorded, Missing, Malformed, UnsupportedVersion> value = Missing{};

  // The record in `dir` at this moment; Missing without a directory or a file.
  static KestruneVerification read(const std::optional<std::filesystem::path>& dir);
  // One line, no line break.
  std::string card_label() const;
  // The stored copy: compact JSON, "state" first, then the variant's members in order.
  std::string recorded_json() const;
  // A stored copy back; strict on "state" and the variant's own members, other members
  // ignored; anything else unreadable is Malformed "recorded completion evidence is malformed".
  static KestruneVerification from_recorded_json(std::string_view text);

  friend bool operator==(const KestruneVerification&, const KestruneVerification&) = default;
};

// The same members as the stored copy, as a JSON value (keys in ascending order).
void to_json(base::json::Json& out, const KestruneVerification& outcome);

// An outside verifier's verdict on one tree: the content of .olvet/verification/<tree>.json.
struct VerificationSignal {
  std::string tree_sha;
  std::string verifier;
  std::string verdict;
  std::optional<std::string> recorded_at;
  std::optional<std::string> detail;
  friend bool operator==(const VerificationSignal&, const VerificationSignal&) = default;
};

// The file's text as a signal: one object, members in any order, unknown ones ignored; none
// when one of the five is repeated, a required one is missing, or a type is wrong.
std::optional<VerificationSignal> parse_verification_signal(std::string_view text);

// The tree id of HEAD in `dir`, or none.
std::optional<std::string> landing_tree_sha(const std::filesystem::path& dir);

// The verifier's record for the tree of HEAD in `completed_dir`, kept under `repo_root`'s
// .olvet/verification, when its tree_sha names that tree exactly; else none.
std::optional<VerificationSignal> completion_signal(const std::optional<std::filesystem::path>& completed_dir,
                                                    const std::optional<std::filesystem::path>& repo_root);

}  // namespace olvet::model::verification_signal

namespace base::enum_words {

template <>
struct EnumWords<olvet::model::verification_signal::KestruneStamp> {
  static constexpr std::string_view name = "KestruneStamp";
  static constexpr std::array<std::string_view, 3> words{"cleared", "findings", "not_run"};
};
template <>
struct EnumWords<olvet::model::verification_signal::KestruneFamilyStatus> {
  static constexpr std::string_view name = "KestruneFamilyStatus";
  static constexpr std::array<std::string_view, 3> words{"ran", "skipped", "error"};
};

}  // namespace base::enum_words
