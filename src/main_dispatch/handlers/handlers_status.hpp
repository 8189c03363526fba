// The live orientation report of one project: what `olvet status` prints and the status
// tool serves as JSON. Fields are in declared order; the JSON writers sort keys.
#pragma once

#include "src/main_dispatch/handlers/handler_exit.hpp"
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/json.hpp"
#include "src/main_dispatch/card.hpp"
#include "src/model/durability_state.hpp"
#include "src/model/gates.hpp"
#include "src/model/project_store/types.hpp"
#include "src/model/publisher.hpp"
#include "src/model/service_decisions.hpp"
#include "toolhost/src/adapters/readiness.hpp"

namespace olvet::model::workspace {
struct Workspace;
}
namespace olvet::model::opened_store {
struct OpenedStore;
}
namespace olvet::model::project_store::store_index {
struct IssueIndex;
}

namespace olvet::main_dispatch::handlers::handlers_status {

struct BinaryCurrencyReport {
  std::string state;  // "current", "behind" or "unknown"
  std::string build_commit;
  std::optional<std::string> source_tip;
  std::optional<std::uint32_t> behind_by;
  std::optional<std::string> remedy;
  std::optional<std::string> reason;
  std::optional<std::string> binary_path;

  friend bool operator==(const BinaryCurrencyReport&, const BinaryCurrencyReport&) = default;
};

struct StoreOwnerReport {
  std::string state;  // "running" or "unavailable"
  std::string workspace_root;
  std::optional<std::uint64_t> started_at_unix_secs;
  std::size_t completed_mutations = 0;
  std::size_t full_loads = 0;
  std::optional<std::string> error;

  friend bool operator==(const StoreOwnerReport&, const StoreOwnerReport&) = default;
};

struct StoreSyncReport {
  std::string store_ref = "refs/olvet/store";
  std::string state;  // "synced", "behind", "unverified", "unknown", "no_remote", "retry_publish"
  std::uint32_t ahead_by = 0;
  bool remote_unknown = false;
  std::optional<std::string> last_pushed_at;
  std::string system_action;  // "none", "observe", "background_retry"
  std::string attention;      // "synced", "behind", "unverified", "unsynced", "not_syncing"
  std::optional<std::uint64_t> minutes_stale;
  std::string currency;  // "local_only", "verified", "behind", "unverified"
  // Set when this report's own fetch of origin's store ref did not get through: why,
  // and when the last fetch that did was (nothing when none ever did).
  std::optional<std::string> fetch_error;
  std::optional<std::string> last_fetched_at;

  friend bool operator==(const StoreSyncReport&, const StoreSyncReport&) = default;
};

struct CodeBranchOption {
  std::string id;
  std::string label;
  std::string consequence;
  std::vector<std::string> git_steps;

  friend bool operator==(const CodeBranchOption&, const CodeBranchOption&) = default;
};

// Equality is order-sensitive: the dashboard notices a re-ordered decision as a new one.
struct CodeBranchDecision {
  std::string question;
  std::string recommended;  // the id of one option
  std::vector<CodeBranchOption> options;

  friend bool operator==(const CodeBranchDecision&, const CodeBranchDecision&) = default;
};

struct CodeBranchReport {
  std::optional<std::string> branch;
  std::optional<std::string> upstream;
  bool clean = true;
  bool dirty = false;
  std::optional<std::uint32_t> ahead_by;
  std::optional<std::uint32_t> behind_by;
  bool diverged = false;
  bool fast_forward_possible = false;
  std::string agent_action = "none";  // "none", "fast_forward", "investigate", "ask_human"
  std::optional<CodeBranchDecision> decision;

  friend bool operator==(const CodeBranchReport&, const CodeBranchReport&) = default;
};

struct WorktreeState {
  struct NotGitRepo {
    friend bool operator==(const NotGitRepo&, const NotGitRepo&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Present {
    std::string path;
    friend bool operator==(const Present&, const Present&) = default;
  };
  std::variant<NotGitRepo, None, Present> value;

  friend bool operator==(const WorktreeState&, const WorktreeState&) = default;
};

struct ContractView {
  bool complete = true;
  std::vector<std::string> missing;  // in the contract's field order

  friend bool operator==(const ContractView&, const ContractView&) = default;
};

struct FocusReport {
  std::string id;
  std::string title;
  std::string status_label;  // "ACTIVE", "BACKLOG", "DONE", "DECLINED"
  WorktreeState worktree;
  ContractView scope;
  ContractView resolution;
  bool umbrella_ready = false;

  friend bool operator==(const FocusReport&, const FocusReport&) = default;
};

struct BlockedReport {
  std::vector<std::string> commands;
  std::string reason;

  friend bool operator==(const BlockedReport&, const BlockedReport&) = default;
};

struct LifecycleAlert {
  std::string issue_id;
  std::string state;  // "unstarted_focus" or "stranded_resolved"
  std::string detail;
  std::string recovery;

  friend bool operator==(const LifecycleAlert&, const LifecycleAlert&) = default;
};

struct DurabilityReport {
  model::durability_state::DurabilityState state = model::durability_state::DurabilityState::NoRepository;
  std::string summary;
  bool on = false;
  std::optional<std::string> remote;

  friend bool operator==(const DurabilityReport&, const DurabilityReport&) = default;
};

struct PublishLine {
  std::string label;  // "main" or "store"
  std::uint32_t ahead_by = 0;
  bool remote_unknown = false;
  bool watermark_matches_tip = false;
  std::optional<std::string> last_pushed_at;
  std::uint32_t behind_by = 0;  // commits of the last fetch that the local ref lacks
  bool origin_has_none = false;  // the store: origin had no store ref at the last look
  bool started_apart = false;    // the store: it and origin's share no history

  friend bool operator==(const PublishLine&, const PublishLine&) = default;
};

struct UrgentReviewReport {
  std::size_t ready_count = 0;
  std::size_t blocked_count = 0;
  std::vector<std::string> top_ready;  // at most 5
  std::optional<std::string> guidance;

  friend bool operator==(const UrgentReviewReport&, const UrgentReviewReport&) = default;
};

struct StatusReport {
  std::string root;
  bool store_ok = true;
  BinaryCurrencyReport binary_currency;
  std::vector<model::project_store::types::QuarantinedRecord> quarantined_records;
  StoreOwnerReport owner;
  std::string active_plan;
  StoreSyncReport store_sync;
  CodeBranchReport code_branch;
  std::optional<FocusReport> focus;
  std::string recommended_next;
  std::optional<BlockedReport> blocked;
  DurabilityReport durability;
  std::vector<PublishLine> publish;
  model::publisher::PublishHealth publish_health;
  std::vector<std::string> leaked_worktrees;
  std::optional<LifecycleAlert> lifecycle_alert;
  std::vector<model::service_decisions::GoverningDecisionRef> governing_decisions;
  UrgentReviewReport urgent_review;
  std::vector<model::gates::HotfixNag> nag;
  std::vector<toolhost::adapters::HostReadinessReport> host_readiness;

  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

// ----- JSON: one writer per record; every object's keys in ascending byte order ---------

base::json::Json to_json(const BinaryCurrencyReport& report);
base::json::Json to_json(const StoreOwnerReport& report);
base::json::Json to_json(const StoreSyncReport& report);
base::json::Json to_json(const CodeBranchOption& option);
base::json::Json to_json(const CodeBranchDecision& decision);
base::json::Json to_json(const CodeBranchReport& report);
base::json::Json to_json(const WorktreeState& state);
base::json::Json to_json(const ContractView& view);
base::json::Json to_json(const FocusReport& report);
base::json::Json to_json(const BlockedReport& report);
base::json::Json to_json(const LifecycleAlert& alert);
base::json::Json to_json(const DurabilityReport& report);
base::json::Json to_json(const PublishLine& line);
base::json::Json to_json(const UrgentReviewReport& report);
base::json::Json to_json(const StatusReport& report);

// ----- the code branch and the program's own currency ------------------------------------

// Runs `git -C dir args…`; the trimmed standard output (lossy UTF-8) when git exited 0.
std::optional<std::string> git_output(const std::filesystem::path& dir, const std::vector<std::string>& args);

// Never changes the repository; no git runs without one.
CodeBranchReport code_branch_report(const std::optional<std::filesystem::path>& repository);

// The build settings and the running executable's path, as `binary_currency_report` reads them.
struct BuildFacts {
  std::string build_commit;               // "unknown" or empty when the build had none
  std::filesystem::path build_source;     // the checkout the program was built from
  std::string toolchain_home_name;        // ".local"
  std::string release_build_command;      // "scripts/build.sh"
};

BinaryCurrencyReport binary_currency_report();
BinaryCurrencyReport binary_currency_report(const BuildFacts& facts,
                                            const std::optional<std::filesystem::path>& executable);

// ----- assembly, focus and the command -------------------------------------------------

// Never fails: every source that cannot be read degrades to its stated value.
StatusReport status_report_with_workspace(const std::filesystem::path& root, model::workspace::Workspace ws);

card::CommandCard render_status_card(const StatusReport& report);
std::string publish_line(const PublishLine& line);
std::string contract_label(const ContractView& view);
std::string host_readiness_line(const toolhost::adapters::HostReadinessReport& report);

// The ids of the issues the report reads besides their number, from the store's issue
// index; nothing when the store's sections do not read (every issue is read then).
std::optional<std::vector<std::string>> status_issue_ids(const model::project_store::store_index::IssueIndex& index,
                                                         const std::filesystem::path& root,
                                                         const std::filesystem::path& store_root);
// The workspace the report is made from: those issues in brief, or every issue when the
// index cannot stand for the store.
base::Result<model::workspace::Workspace> status_workspace(model::opened_store::OpenedStore& store,
                                                           const std::filesystem::path& root);

// Prints the card and returns 0; a workspace that does not load ends the process with 1.
HandlerExit run_status(const std::filesystem::path& root);

}  // namespace olvet::main_dispatch::handlers::handlers_status
