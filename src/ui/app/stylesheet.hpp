#pragma once
// The dashboard's one stylesheet: the CSS files of src/ui/app/style/, joined at build
// time in the order CMakeLists.txt lists them (the cascade depends on it).

#include <string_view>

namespace olvet::ui::app {

extern const std::string_view kStylesheet;

}  // namespace olvet::ui::app
