#pragma once
// The dashboard's top-level view choice. The first value is the decision registry; the
// content pane tests only for it.

namespace olvet::ui {

enum class View { Decisions, Board };

}  // namespace olvet::ui
