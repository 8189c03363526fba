#pragma once
// The screens of a project window before its store loads: the first-run screen of a
// folder without a store, and the error screen of a store that did not load. They come
// with the next dashboard issue; until then each slot is the screen's outer element.

#include <filesystem>
#include <string>

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::welcome {

struct FirstRunScreenProps {
  std::filesystem::path path;
  // Called when the folder has become a project with a store.
  Callback<> on_ready;

  friend bool operator==(const FirstRunScreenProps&, const FirstRunScreenProps&) = default;
};

struct StoreLoadErrorScreenProps {
  std::filesystem::path path;
  std::string error;
  Callback<> on_retry;

  friend bool operator==(const StoreLoadErrorScreenProps&, const StoreLoadErrorScreenProps&) = default;
};

Node FirstRunScreen(Cx& cx, const FirstRunScreenProps& props);
Node StoreLoadErrorScreen(Cx& cx, const StoreLoadErrorScreenProps& props);

}  // namespace olvet::ui::welcome
