#include "src/model/cli/input_replay.hpp"

#include <atomic>

namespace olvet::model::cli::input_replay {

namespace {

std::atomic<bool> unrepeatable{false};

}  // namespace

void note_unrepeatable_input() { unrepeatable = true; }

bool input_repeatable() { return !unrepeatable; }

void reset() { unrepeatable = false; }

}  // namespace olvet::model::cli::input_replay
