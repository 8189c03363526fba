#pragma once
// Where a launch's time goes: the first moments of the process, each named and stamped
// with the wall clock (so they line up with the page's own marks and with the caller that
// started the process). Bounded: only the first marks are kept, the rest are dropped.
// The test driver's "marks" command reads them.

#include <string>
#include <string_view>

namespace olvet::ui::launch_marks {

// Notes `what` now.
void mark(std::string_view what);
// Every mark so far as a JSON array of [name, milliseconds since the Unix epoch].
std::string json();

}  // namespace olvet::ui::launch_marks
