#pragma once
// The per-user library of projects lives in base, where both programs' tool servers
// read it; the product names it as it always did.

#include "base/src/project_library.hpp"

namespace olvet::model {

namespace project_registry = base::project_library;

}  // namespace olvet::model
