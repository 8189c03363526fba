// The facts bundle and the export extractor on arbitrary text: the first byte picks a
// grammar's extension (or one without a grammar), the rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/src/exports/extract.hpp"
#include "tarnwick/src/facts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kExts[] = {"rs", "go", "py", "ts", "tsx", "js", "jsx", "mjs", "c",
                                               "h",  "cc", "cpp", "hpp", "swift", "java", ""};
  if (size == 0) return 0;
  const std::string_view ext = kExts[data[0] % (sizeof(kExts) / sizeof(kExts[0]))];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = ext.empty() ? std::string("fuzz") : "fuzz." + std::string(ext);
  const auto facts = tarnwick::facts::Facts::extract_for_ext_uncached(path, text, ext);
  const auto exports = tarnwick::exports::extract::extract_exports(path, text);
  return facts.functions.size() + exports.size() > 1u << 30 ? 1 : 0;
}
