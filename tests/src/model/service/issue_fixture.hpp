#pragma once
// Small in-memory issues for the service tests.

#include <string>

#include "src/model/model_types.hpp"

namespace service_test {

// Recorded (and, when Active, started) on 2026-01-01, in the active document.
inline olvet::model::model_types::Issue issue(
    std::string id, olvet::model::model_types::Status status = olvet::model::model_types::Status::Backlog) {
  olvet::model::model_types::Issue i;
  i.id = std::move(id);
  i.title = "Title " + i.id;
  i.status = status;
  i.recorded_at = "2026-01-01T00:00:00Z";
  if (status == olvet::model::model_types::Status::Active) i.started_at = "2026-01-01T00:00:00Z";
  i.source_file = "issues-active.md";
  return i;
}

}  // namespace service_test
