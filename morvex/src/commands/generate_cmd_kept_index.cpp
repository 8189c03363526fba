// The binary form of the kept analysis's parts of the index files.

#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd::kept_form {

void write_part(base::binary_form::Writer& w, const IndexMemo& v) { base::binary_form::write(w, v); }
bool read_part(base::binary_form::Reader& r, IndexMemo& v) { return base::binary_form::read(r, v); }

}  // namespace morvex::commands::generate_cmd::kept_form
