#include "src/ui/welcome.hpp"

namespace olvet::ui::welcome {

Node FirstRunScreen(Cx&, const FirstRunScreenProps&) { return h("div").cls("welcome-screen"); }

Node StoreLoadErrorScreen(Cx&, const StoreLoadErrorScreenProps&) { return h("div").cls("welcome-screen"); }

}  // namespace olvet::ui::welcome
