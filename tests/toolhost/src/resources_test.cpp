// Listing and reading resources: exact URIs, fixed text, files that go away.
#include "toolhost/src/resources.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/base/src/temp_dir.hpp"

namespace {

namespace resources = toolhost::resources;
using resources::Json;
using resources::ResourceEntry;

// Runs one provider, offering a fixed text and a file on disk, through list and read. A read looks
// for an entry whose URI equals the requested one and then returns its text, so an unknown URI and
// an unreadable file fail with different messages. The steps share one file and depend on their
// order: it is read, removed, then written again with bad bytes.
TEST(Resources, ListAndRead) {
  base_test::TempDir dir;
  const auto file = dir.path / "map.md";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // anything reads it.
  std::ofstream(file) << "# map\n";
  const resources::Provider provider = [&](const toolhost::types::ToolContext&) {
    return std::vector<ResourceEntry>{
        ResourceEntry::text("test://static-text", "fixed", "static", "a fixed text", "text/plain"),
        ResourceEntry::file(file, "map", "the map", "text/markdown")};
  };
  const toolhost::types::ToolContext context{"t", dir.path};
  EXPECT_EQ(base::json::dump_compact(resources::list(provider, context)),
            R"({"resources":[{"description":"a fixed text","mimeType":"text/plain","name":"static","uri":"test://static-text"},)"
            R"({"description":"the map","mimeType":"text/markdown","name":"map","uri":"file://)" +
                file.string() + R"("}]})");
  auto fixed = resources::read(provider, context, "test://static-text");
  ASSERT_TRUE(fixed.ok());
  EXPECT_EQ(base::json::dump_compact(*fixed),
            R"({"contents":[{"mimeType":"text/plain","text":"fixed","uri":"test://static-text"}]})");
  auto read = resources::read(provider, context, "file://" + file.string());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ((*read)["contents"][0]["text"], "# map\n");

  // One trailing slash is enough to make the URI unknown; nothing is normalised.
  auto unknown = resources::read(provider, context, "test://static-text/");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.message(), "unknown resource uri: test://static-text/");
  // The provider still offers the entry, so the next read gets past the URI match and fails on the
  // file itself.
  std::filesystem::remove(file);
  auto gone = resources::read(provider, context, "file://" + file.string());
  ASSERT_FALSE(gone.ok());
  // Only the prefix is compared, as the reason after it comes from the system.
  EXPECT_EQ(gone.message().rfind("failed to read " + file.string() + ": ", 0), 0u) << gone.message();
  // The byte 0xff can't occur in UTF-8, so the whole read fails instead of returning altered text.
  std::ofstream(file) << "bad \xff";
  auto invalid = resources::read(provider, context, "file://" + file.string());
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.message(), "failed to read " + file.string() + ": stream did not contain valid UTF-8");
}

}  // namespace
