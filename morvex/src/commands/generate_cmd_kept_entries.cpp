// The binary form of the kept analysis's map entries: written here, read in
// generate_cmd_kept_entries_read.cpp (each entry holds a whole file's analysis).

#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd::kept_form {

void write_part(base::binary_form::Writer& w, const generator::collect::EntryMemo& v) { base::binary_form::write(w, v); }

}  // namespace morvex::commands::generate_cmd::kept_form
