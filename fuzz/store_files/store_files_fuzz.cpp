// Arbitrary bytes as a store file of every stored type and as the older single-file
// store. The first byte chooses the reader (its low three bits) and whether the rest is
// compressed first (bit 3), so that mutations also reach the envelope, the checksum and
// the typed readers behind the decompression. Whatever reads must encode and read back
// equal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/model/project_store/migration.hpp"
#include "src/model/project_store/shard.hpp"

namespace {

using namespace olvet::model::project_store;

// Small enough that no input runs into the time-out.
constexpr std::size_t kBound = std::size_t{4} << 20;

template <class T>
void check(std::string_view bytes) {
  auto value = shard::decode_shard<T>("fuzz.rec", bytes, kBound);
  if (!value) return;
  for (std::uint32_t wire : {2u, 3u}) {
    auto encoded = shard::encode_shard("fuzz.rec", *value, wire);
    if (!encoded) std::abort();
    auto back = shard::decode_shard<T>("fuzz.rec", *encoded, kBound);
    if (!back || !(*back == *value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string packed;
  if ((selector & 8) != 0) {
    auto c = shard::compress(bytes);
    if (!c) return 0;
    packed = std::move(*c);
    bytes = packed;
  }
  switch (selector & 7) {
    case 0: check<issue_types::IssueRecord>(bytes); break;
    case 1: check<decision_types::DecisionRecord>(bytes); break;
    case 2: check<milestone_types::MilestoneRecord>(bytes); break;
    case 3: check<milestone_types::EpicRecord>(bytes); break;
    case 4: check<people_types::PersonRecord>(bytes); break;
    case 5: check<shard::StoreMeta>(bytes); break;
    default: (void)migration::decode_project_store_file("project.olvet", bytes, kBound); break;
  }
  return 0;
}
