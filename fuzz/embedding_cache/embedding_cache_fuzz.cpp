// Arbitrary bytes through the embedding cache reader and the owner endpoint reader.
// A cache that reads must write and read back equal; the endpoint reader must only
// ever give a record or an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/model/issue_search/cache.hpp"
#include "toolhost/src/sidecar.hpp"

namespace cache = olvet::model::issue_search::cache;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = cache::parse(text); parsed.ok()) {
    const auto bytes = cache::serialise(*parsed);
    if (!bytes) std::abort();  // every float read is finite
    auto again = cache::parse(*bytes);
    if (!again.ok() || !(*again == *parsed)) std::abort();
  }
  (void)toolhost::sidecar::parse_endpoint(text);
  return 0;
}
