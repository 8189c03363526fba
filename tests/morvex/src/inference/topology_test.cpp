/*
 * Checks the pass that replaces vague descriptions of files carrying a topology tag. Each row
 * builds a map of one layer with one entry, has apply_topology_inference change it in place and
 * reads the description back. The tag chooses the sentence: DomainContract names the subsystem,
 * GlobalUtil speaks of use across domains. Rows without a tag, with documentation of their own or
 * with specific wording must come back unchanged.
 */
#include "morvex/src/inference/topology.hpp"

#include <gtest/gtest.h>

namespace topo = morvex::inference::topology;
namespace types = morvex::types;

TEST(TopologyInference, RewritesGenericDescriptionsOfTaggedFiles) {
  using T = types::TopologyTag;
  // The noun is the file's stem with `_` and `-` as spaces and its case kept, and the subsystem is
  // the parent folder treated likewise: `src/my-app/wire_format.rs` gives "wire format" and "my
  // app". A package folder keeps its leading underscore, as `_pytest` shows.
  struct Case {
    const char* path;
    std::optional<T> tag;
    const char* description;
    bool file_doc;
    const char* expected;
  } cases[] = {
      {"src/store/record_types.rs", T::DomainContract, "Handles record types.", false,
       "Defines shared record types for the store subsystem."},
      {"src/net/socket-pool.ts", T::GlobalUtil, "Socket pool functionality.", false,
       "Provides shared socket pool used across multiple domains."},
      {"src/Schema_Types.rs", T::GlobalUtil, "Implements schema types", false,
       "Provides shared Schema Types used across multiple domains."},
      {"src/my-app/wire_format.rs", T::DomainContract, "Implements wire", false,
       "Defines shared wire format for the my app subsystem."},
      // A package's own module is named by its package.
      {"src/flask/__init__.py", T::GlobalUtil, "Implements flask functionality.", false,
       "Provides shared flask package used across multiple domains."},
      {"src/store/mod.rs", T::DomainContract, "Handles store.", false, "Defines shared store package for the store subsystem."},
      {"__init__.py", T::GlobalUtil, "Implements x functionality.", false, "Implements x functionality."},
      {"src/_pytest/__init__.py", T::GlobalUtil, "Implements x functionality.", false,
       "Provides shared _pytest package used across multiple domains."},
      // Kept: own documentation, specific text, a plain stem, a plain or no directory.
      {"src/store/record_types.rs", T::DomainContract, "Handles record types.", true, "Handles record types."},
      {"src/store/record_types.rs", T::DomainContract, "Record types of the store.", false,
       "Record types of the store."},
      {"src/store/record_types.rs", std::nullopt, "Handles record types.", false, "Handles record types."},
      {"src/mod_types.rs", T::DomainContract, "Handles mod types.", false, "Handles mod types."},
      {"record_types.rs", T::DomainContract, "Handles record types.", false, "Handles record types."},
      {"src/util.rs", T::GlobalUtil, "Handles util.", false, "Handles util."},
      {"lib/helpers.py", T::DomainContract, "Handles helpers.", false, "Handles helpers."},
      {"src/a/Index.ts", T::GlobalUtil, "Handles index.", false, "Handles index."},
  };
  for (const Case& c : cases) {
    // Several rows share a path, so the description is added to tell them apart.
    SCOPED_TRACE(std::string(c.path) + " / " + c.description);
    types::MorvexFile map;
    types::FileEntry e;
    e.path = c.path;
    e.topology = c.tag;
    e.description = c.description;
    e.has_file_doc = c.file_doc;
    // The braces copy `e` into the layer, so its fields must be set before this line, and the
    // result is read from the map because `e` itself does not change.
    map.layers.push_back(types::Layer{1, "Domain (Engine)", {e}});
    topo::apply_topology_inference(map);
    EXPECT_EQ(map.layers[0].entries[0].description, c.expected);
  }
}
