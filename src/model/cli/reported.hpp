#pragma once
// A failure a command printed itself: the command ends with exit status 1 and nothing
// more is printed for it (no "Error: " line).

#include <string>

namespace olvet::model::cli {

struct ReportedFailure {
  std::string message;

  friend bool operator==(const ReportedFailure&, const ReportedFailure&) = default;
};

}  // namespace olvet::model::cli
