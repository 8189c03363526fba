#include "tests/morvex/src/parse_counter.hpp"

#include <tree_sitter/api.h>

#include <atomic>

namespace {

std::atomic<std::uint64_t> parses{0};

}  // namespace

// The linker sends the library's calls here (--wrap), and the real entry is __real_.
extern "C" TSTree* __real_ts_parser_parse_with_options(TSParser* parser, const TSTree* old_tree, TSInput input,
                                                        TSParseOptions options);
extern "C" TSTree* __wrap_ts_parser_parse_with_options(TSParser* parser, const TSTree* old_tree, TSInput input,
                                                        TSParseOptions options) {
  parses.fetch_add(1, std::memory_order_relaxed);
  return __real_ts_parser_parse_with_options(parser, old_tree, input, options);
}

namespace morvex_test {

std::uint64_t parse_count() { return parses.load(std::memory_order_relaxed); }

}  // namespace morvex_test
