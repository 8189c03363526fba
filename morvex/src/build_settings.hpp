#pragma once
// What the build recorded about itself, written at build time into generated sources
// (cmake/build_settings.cmake): the commit it was built from ("unknown" outside a
// checkout) and the absolute path of the checkout it was built from.

namespace morvex::build_settings {

extern const char build_commit[];
extern const char build_source_path[];

}  // namespace morvex::build_settings
