#pragma once
// The project library shown while no project is current. It comes with the next
// dashboard issue; until then its slot is the screen's outer element alone.

#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::library {

struct LibraryProps {
  friend bool operator==(const LibraryProps&, const LibraryProps&) = default;
};

Node Library(Cx& cx, const LibraryProps& props);

}  // namespace olvet::ui::library
