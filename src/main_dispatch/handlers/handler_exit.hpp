#pragma once
// What a command's handler gives the dispatcher: its exit code and what its failure is.

#include <memory>

#include "base/src/result.hpp"

namespace olvet::model::opened_store {
struct OpenedStore;
}

namespace olvet::main_dispatch::handlers {

// A handler's exit code and, for a failure that came after the change was saved, that the
// saved change is still to be committed (so that a retry files no duplicate).
struct HandlerExit {
  int code = 0;
  bool commit_despite_failure = false;
  // What the failure is, as the layer that failed said: a run refused as stale that
  // saved nothing runs again.
  base::ErrorKind kind = base::ErrorKind::other;
  // The store the handler opened, handed on to the dispatcher's commit of its change
  // (the repository open and the issue index read once per command); none: opened again.
  std::shared_ptr<model::opened_store::OpenedStore> store;

  HandlerExit(int exit_code = 0) : code(exit_code) {}  // NOLINT: a plain code converts
  static HandlerExit failed_after_save() {
    HandlerExit exit(1);
    exit.commit_despite_failure = true;
    return exit;
  }
};

}  // namespace olvet::main_dispatch::handlers
