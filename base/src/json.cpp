/*
 * Turns text into JSON values and back, with the library's parse exceptions turned into error
 * results.
 */
#include "base/src/json.hpp"

#include <nlohmann/json.hpp>

namespace base::json {

Result<Json> parse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return error(std::string("invalid JSON: ") + e.what());
  }
}

// An indent of -1 means no line breaks, and `false` leaves non-ASCII characters unescaped.
std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace base::json
