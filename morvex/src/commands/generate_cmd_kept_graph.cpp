// The binary form of the kept analysis's edges of the dependency graph.

#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd::kept_form {

void write_part(base::binary_form::Writer& w, const deps::GraphMemo& v) { base::binary_form::write(w, v); }
bool read_part(base::binary_form::Reader& r, deps::GraphMemo& v) { return base::binary_form::read(r, v); }

}  // namespace morvex::commands::generate_cmd::kept_form
