#include "src/ui/library.hpp"

namespace olvet::ui::library {

Node Library(Cx&, const LibraryProps&) { return h("div").cls("v3shell"); }

}  // namespace olvet::ui::library
