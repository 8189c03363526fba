// The binary form of the kept analysis's facts of every file with its text: written here,
// read in generate_cmd_kept_facts_read.cpp (the facts bundle's records are many).

#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd::kept_form {

void write_part(base::binary_form::Writer& w, const generator::FactsCache& v) { base::binary_form::write(w, v); }

}  // namespace morvex::commands::generate_cmd::kept_form
