// The rendered map and the index files as resources, listed and read through the server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "morvex/src/mcp/mod.hpp"
#include "tests/morvex/src/git_repo.hpp"
#include "toolhost/src/server.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Sends one JSON-RPC request to a server built just for it and returns the whole reply, so a
// caller picks "result" or "error" itself. Since no server outlives its request, nothing is
// carried in memory between two calls: the tests change files on disk and ask again, and the later
// answer can only come from what the disk then holds.
Json call(const fs::path& root, const std::string& method, Json params = Json::object()) {
  const auto server = toolhost::server::McpServer::make(morvex::mcp::server_config_for(root, {}));
  const Json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", std::move(params)}};
  const auto line = server.handle_line(request.dump());
  EXPECT_TRUE(line.has_value());
  return line ? Json::parse(*line) : Json();
}

Json entry(const fs::path& path, std::string name, std::string description, std::string mime) {
  return {{"uri", "file://" + path.string()}, {"name", name}, {"description", description}, {"mimeType", mime}};
}

// The order here is the order the listing must have, and position i pairs with kDescriptions[i],
// so a name added or moved in one array needs the same change in the other.
const char* const kIndexFiles[] = {"project.json", "files.json",   "subsystems.json", "symbols.json",
                                   "edges.json",   "quality.json", "style.json"};
const char* const kDescriptions[] = {
    "L0 project index: name, purpose, subsystems, counts.", "Per-file index entries (purpose, kind, tags).",
    "Subsystem index: names, purposes, members.",          "Symbol index: definitions, visibility, doc comments.",
    "Dependency edges between files.",                      "Per-file quality and hotspot signals.",
    "Persisted coding-style samples."};
constexpr const char* kMapDescription = "The rendered morvex: project purpose, subsystems, and layers.";

TEST(MorvexResources, AnEmptyRootOffersNothing) {
  morvex_test::TempRepo repo;
  EXPECT_EQ(call(repo.root, "resources/list")["result"], Json({{"resources", Json::array()}}));
}

TEST(MorvexResources, TheMapThenTheIndexFilesInOrderOnlyRegularFiles) {
  morvex_test::TempRepo repo;
  repo.write("MORVEX.md", "# map\n");
  // Each file holds its own name, so the read further down proves which file was served and not
  // merely that one was.
  for (const char* f : kIndexFiles) repo.write(std::string(".morvex/") + f, std::string("{\"f\":\"") + f + "\"}");
  // Stands in the index directory but not in kIndexFiles, so a listing that took every JSON file
  // there would fail the comparison.
  repo.write(".morvex/doc_concepts.json", "{}");
  // The file has to go first, because create_directories fails where a regular file already has
  // the name. The two skipped entries thus cover two cases: edges.json exists as a directory,
  // quality.json not at all.
  fs::remove(repo.root / ".morvex/edges.json");
  fs::create_directories(repo.root / ".morvex/edges.json");  // not a regular file
  fs::remove(repo.root / ".morvex/quality.json");
  Json expected = Json::array({entry(repo.root / "MORVEX.md", "MORVEX.md", kMapDescription, "text/markdown")});
  for (std::size_t i = 0; i < std::size(kIndexFiles); ++i) {
    const std::string f = kIndexFiles[i];
    if (f == "edges.json" || f == "quality.json") continue;
    expected.push_back(entry(repo.root / ".morvex" / f, ".morvex/" + f, kDescriptions[i], "application/json"));
  }
  EXPECT_EQ(call(repo.root, "resources/list")["result"]["resources"], expected);

  const std::string uri = "file://" + (repo.root / ".morvex/symbols.json").string();
  EXPECT_EQ(call(repo.root, "resources/read", {{"uri", uri}})["result"],
            Json({{"contents", Json::array({{{"uri", uri}, {"mimeType", "application/json"}, {"text", "{\"f\":\"symbols.json\"}"}}})}}));
  // Gone since it was listed: unknown now.
  fs::remove(repo.root / ".morvex/symbols.json");
  // The same uri that was just read is now refused with -32602, the JSON-RPC code for invalid
  // params.
  const Json gone = call(repo.root, "resources/read", {{"uri", uri}});
  EXPECT_EQ(gone["error"], Json({{"code", -32602}, {"message", "unknown resource uri: " + uri}}));
  // A path that was never offered gets the same message as a removed one, so a read is bounded by
  // the offered resources and not by what the disk holds.
  const Json unknown = call(repo.root, "resources/read", {{"uri", "file:///etc/passwd"}});
  EXPECT_EQ(unknown["error"], Json({{"code", -32602}, {"message", "unknown resource uri: file:///etc/passwd"}}));
  for (const Json& params : {Json::object(), Json{{"uri", "  "}}, Json{{"uri", 7}}}) {
    const Json refused = call(repo.root, "resources/read", params)["error"];
    EXPECT_EQ(refused["code"], -32602);
    EXPECT_EQ(refused["message"], "Missing resource uri in params");
  }
  // The uri is compared as given, untrimmed.
  EXPECT_EQ(call(repo.root, "resources/read", {{"uri", " " + uri}})["error"]["message"], "unknown resource uri:  " + uri);
}

TEST(MorvexResources, ALinkedWorktreeOffersTheMainWorktreesIndexUnderItsOwnNames) {
  morvex_test::GitRepo main_repo;
  main_repo.write("src/lib.rs", "pub fn run() {}\n");
  main_repo.commit("first");
  // Written after the commit and so untracked: the linked checkout gets src/lib.rs but neither map
  // nor index. Had they been committed, the linked worktree would hold its own copies and the
  // listing could not show whose index it offers.
  main_repo.write("MORVEX.md", "# main map\n");
  main_repo.write(".morvex/project.json", "{}");
  main_repo.write(".morvex/files.json", "[]");
  const fs::path linked = main_repo.root().parent_path() / (main_repo.root().filename().string() + "-linked");
  main_repo.git({"worktree", "add", "-q", linked.string(), "-b", "linked"});
  // The expected uris use the path with symbolic links resolved, which differs from root() when
  // the temporary directory is reached through a link.
  const fs::path main_root = fs::canonical(main_repo.root());
  const Json listed = call(linked, "resources/list")["result"]["resources"];
  EXPECT_EQ(listed, Json::array({entry(main_root / ".morvex/project.json", ".morvex/project.json", kDescriptions[0],
                                       "application/json"),
                                 entry(main_root / ".morvex/files.json", ".morvex/files.json", kDescriptions[1],
                                       "application/json")}));
  // Its own map only.
  std::ofstream(linked / "MORVEX.md") << "# linked map\n";
  EXPECT_EQ(call(linked, "resources/list")["result"]["resources"][0],
            entry(linked / "MORVEX.md", "MORVEX.md", kMapDescription, "text/markdown"));
  // The linked tree stands beside the main repository, not inside it, so it is removed here. Git
  // refuses to remove a worktree with untracked files, such as the map just written, unless
  // forced.
  main_repo.git({"worktree", "remove", "--force", linked.string()});
}

TEST(MorvexResources, PathsWithBlanksNumberSignsAndInvalidUtf8AreNotEscaped) {
  morvex_test::TempRepo parent;
  // The byte 0xFF is never valid in UTF-8, so JSON text cannot carry this directory name as it is.
  // The listing shows U+FFFD in its place, while the blank and the number sign stay as they are.
  const fs::path root = parent.root / "a b#c\xff";
  fs::create_directories(root / ".morvex");
  std::ofstream(root / ".morvex/project.json") << "{\"ok\":true}";
  const std::string uri = "file://" + (parent.root / "a b#c\uFFFD/.morvex/project.json").string();
  const Json listed = call(root, "resources/list")["result"]["resources"];
  // Stops the test here on an empty listing, since listed[0] would then be out of range.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["uri"], uri);
  // No directory on disk has the name with U+FFFD, so turning the uri straight back into a path
  // would find nothing. The read succeeds only if the uri is matched against the one that was
  // listed.
  EXPECT_EQ(call(root, "resources/read", {{"uri", uri}})["result"]["contents"][0]["text"], "{\"ok\":true}");
}

}  // namespace
