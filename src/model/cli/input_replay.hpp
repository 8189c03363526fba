#pragma once
// Whether a command's input can be read a second time. A command refused as stale runs
// again on a fresh load and reads its files again; standard input, a pipe or a device
// cannot give the same text twice, so a command that read one is not run again.

namespace olvet::model::cli::input_replay {

// Called by a reader of standard input, or of a named file that is no regular file.
void note_unrepeatable_input();

// Nothing unrepeatable was read since the last `reset`.
bool input_repeatable();

void reset();

}  // namespace olvet::model::cli::input_replay
