#pragma once
// The screens of a project window before its store loads. The first-run screen looks
// for the folder's store on the blocking pool, checks out a store the repository's
// remote holds, and otherwise offers to set the folder up (or says why the store could
// not be obtained, with a retry); the store-error screen shows why a store that exists
// did not load, with a retry. Outcomes are sentences on the screen, never dialogs.

#include <filesystem>
#include <string>
#include <variant>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::welcome {

// The welcome card's look, shared with the set-up screen: a full-window layer centring a
// 440 px card in the theme's colours.
inline constexpr char kWelcomeStyle[] =
    ".welcome-screen{position:fixed;inset:0;z-index:50;display:flex;align-items:center;justify-content:center;"
    "background:var(--bg);color:var(--ink);font-family:var(--sans)}"
    ".welcome-card{width:440px;max-width:90vw;padding:36px 32px;text-align:center;background:var(--bg);"
    "border:1px solid var(--rule);border-radius:8px;box-sizing:border-box}"
    ".welcome-icon{color:var(--ink2);margin-bottom:12px}"
    ".welcome-card h1{font-size:18px;margin:0 0 12px;color:var(--ink)}"
    ".welcome-desc{font-size:13px;line-height:1.5;color:var(--ink2);margin:0 0 12px}"
    ".welcome-path{font-size:11px;font-family:var(--mono);color:var(--ink2);word-break:break-all;opacity:.8;"
    "margin:0 0 14px}"
    ".welcome-error{font-size:12px;color:#c0392b;overflow-wrap:anywhere;word-break:break-word;margin:0 0 14px}"
    ".welcome-actions{display:flex;flex-direction:column;align-items:stretch;gap:10px;margin:6px 0 12px}"
    ".welcome-hint,.welcome-spinner{font-size:11px;color:var(--ink2);margin:0}";

// The result of the store check, made on the blocking pool.
namespace first_run {
struct Ready {
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct NeedsSetup {
  friend bool operator==(const NeedsSetup&, const NeedsSetup&) = default;
};
struct Unreachable {
  std::string why;
  friend bool operator==(const Unreachable&, const Unreachable&) = default;
};
}  // namespace first_run
using FirstRun = std::variant<first_run::Ready, first_run::NeedsSetup, first_run::Unreachable>;

// Ready when the folder (or its repository's main root) holds a store, or does once the
// store ref has been checked out (fetched from the remote when needed); Unreachable with
// the check-out's failure; else NeedsSetup. Blocks on git and the network.
FirstRun check_first_run(const std::filesystem::path& folder);

inline constexpr std::string_view kCheckDidNotFinish = "the project check did not finish";

namespace phase {
struct Checking {
  friend bool operator==(const Checking&, const Checking&) = default;
};
struct Welcome {
  friend bool operator==(const Welcome&, const Welcome&) = default;
};
struct Unreachable {
  std::string why;
  friend bool operator==(const Unreachable&, const Unreachable&) = default;
};
struct SetUp {
  bool force_new_store = false;
  friend bool operator==(const SetUp&, const SetUp&) = default;
};
}  // namespace phase
using Phase = std::variant<phase::Checking, phase::Welcome, phase::Unreachable, phase::SetUp>;

struct FirstRunScreenProps {
  std::filesystem::path folder;
  // Called once the folder's store is ready.
  Callback<> on_ready;

  friend bool operator==(const FirstRunScreenProps&, const FirstRunScreenProps&) = default;
};

struct StoreLoadErrorScreenProps {
  std::filesystem::path folder;
  // The load failure, shown unchanged.
  std::string error;
  Callback<> on_retry;

  friend bool operator==(const StoreLoadErrorScreenProps&, const StoreLoadErrorScreenProps&) = default;
};

Node FirstRunScreen(Cx& cx, const FirstRunScreenProps& props);
Node StoreLoadErrorScreen(Cx& cx, const StoreLoadErrorScreenProps& props);

}  // namespace olvet::ui::welcome
