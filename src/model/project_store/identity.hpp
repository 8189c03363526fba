#pragma once
// How a new project is named: its key from the requested key, and its id from the
// creation time and that key. Pure functions of their arguments.

#include <string>
#include <string_view>

namespace olvet::model::project_store::identity {

// White_Space trimmed from both ends; then each code point maps to one character (A-Z
// lowered, a-z and 0-9 kept, anything else a hyphen); then outer hyphens dropped. Inner
// runs of hyphens stay. May give the empty text.
std::string normalize_project_key(std::string_view key);

// "project-{key}-{time}": the normalised key, and the seed's ASCII letters and digits
// in order with the letters lowered.
std::string generate_project_id(std::string_view seed, std::string_view key);

}  // namespace olvet::model::project_store::identity
