#pragma once
// The per-machine journal of the user-level sync with the remote:
// `.olvet/durability-events.local.jsonl`, one compact JSON object per line, the last
// 200 events. Recording never fails from the caller's side: the journal is a record,
// not a control path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/enum_words.hpp"

namespace olvet::model::durability_events {

inline constexpr std::string_view journal_file = ".olvet/durability-events.local.jsonl";
inline constexpr std::size_t max_events = 200;

enum class SyncStep { Fetch, FastForwardMain, ReconcileStore, AtomicPush };
enum class StepState { Started, Ok, Skipped, Refused, Failed };

struct StepFields {
  std::optional<std::string> ref_name;
  std::optional<std::string> from_sha;
  std::optional<std::string> to_sha;
  std::optional<std::string> detail;

  StepFields& set_ref_name(std::string_view text) {
    ref_name = std::string(text);
    return *this;
  }
  StepFields& set_detail(std::string_view text) {
    detail = std::string(text);
    return *this;
  }

  friend bool operator==(const StepFields&, const StepFields&) = default;
};

struct DurabilityEvent {
  std::uint64_t cycle_id = 0;
  std::uint32_t seq = 0;
  SyncStep step = SyncStep::Fetch;
  StepState state = StepState::Started;
  std::string at;
  StepFields fields;

  friend bool operator==(const DurabilityEvent&, const DurabilityEvent&) = default;
};

struct SyncCycle {
  std::filesystem::path root;  // as the caller gives it
  std::uint64_t cycle_id = 0;  // Unix milliseconds at the start; 0 before 1970
  std::uint32_t seq = 0;       // the next event's

  // A cycle of the root starting now.
  static SyncCycle start(const std::filesystem::path& root);

  // Appends one event and advances `seq` (it stays at the largest 32-bit value).
  void record(SyncStep step, StepState state, StepFields fields);
};

// One event as its journal line, without the line feed: keys in field order, absent
// optional keys left out.
std::string event_line(const DurabilityEvent& event);

// The events of a journal text that read, in order; blank and unreadable lines skipped.
std::vector<DurabilityEvent> parse_events(std::string_view text);

// Every readable event of the root's journal, oldest first; empty when it is missing
// or does not read as UTF-8.
std::vector<DurabilityEvent> load_events(const std::filesystem::path& root);

// The last `limit` events, still oldest first.
std::vector<DurabilityEvent> recent(const std::filesystem::path& root, std::size_t limit);

}  // namespace olvet::model::durability_events

template <>
struct base::enum_words::EnumWords<olvet::model::durability_events::SyncStep> {
  static constexpr std::string_view name = "SyncStep";
  static constexpr std::array<std::string_view, 4> words = {"fetch", "fast_forward_main", "reconcile_store",
                                                            "atomic_push"};
};

template <>
struct base::enum_words::EnumWords<olvet::model::durability_events::StepState> {
  static constexpr std::string_view name = "StepState";
  static constexpr std::array<std::string_view, 5> words = {"started", "ok", "skipped", "refused", "failed"};
};
