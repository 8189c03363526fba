// The binary form of the kept analysis's facts of every file with its text, read.

#include "morvex/src/commands/generate_cmd_kept_form.hpp"

namespace morvex::commands::generate_cmd::kept_form {

bool read_part(base::binary_form::Reader& r, generator::FactsCache& v) { return base::binary_form::read(r, v); }

}  // namespace morvex::commands::generate_cmd::kept_form
