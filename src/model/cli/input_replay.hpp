#pragma once
// Whether a command's input can be read a second time. A command refused as stale runs
// again on a fresh load and reads its files again; standard input, a pipe or a device
// cannot give the same text twice, so a command that read one is not run again, unless
// it was read ahead, before the command waited its turn.

#include <filesystem>
#include <optional>
#include <string>

namespace olvet::model::cli::input_replay {

// Called by a reader of standard input, or of a named file that is no regular file.
void note_unrepeatable_input();

// Nothing unrepeatable was read since the last `reset`.
bool input_repeatable();

void reset();

// Reads `path` now when it names no regular file (a pipe, a terminal, a device): a
// command waiting on its input then holds no writer turn meanwhile, and each run reads
// the same text. A read that fails keeps nothing; the command's own read says why.
void read_ahead(const std::filesystem::path& path);

// The text `read_ahead` read from `path`, if it did.
std::optional<std::string> read_earlier(const std::filesystem::path& path);

}  // namespace olvet::model::cli::input_replay
