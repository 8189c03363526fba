#pragma once
// Background work of an interactive program (loads, saves, syncs, the programs they start)
// runs below the thread that answers the user: on a busy machine it waits for the CPU,
// not the user's input. Linux keeps the nice value per thread; threads and programs
// started later from a lowered thread inherit it, and it cannot be raised back without
// privilege, so a thread is lowered once, where it starts, and never the UI thread.

namespace base::background_priority {

// The nice value of background threads: about a tenth of the CPU an interactive thread
// gets when both want it, yet no wait at all on an idle machine.
inline constexpr int kNice = 10;

// Lowers the calling thread to `kNice` (when it is not lower already); best effort.
void lower_current_thread();

}  // namespace base::background_priority
