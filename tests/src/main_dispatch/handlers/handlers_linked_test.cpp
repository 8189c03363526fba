// The names and keys that `link` derives and checks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_dispatch/handlers/handlers_linked.hpp"

namespace {

namespace linked = olvet::main_dispatch::handlers::handlers_linked;

TEST(LinkedNames, AUrlGivesItsLastSegmentWithoutEveryGitSuffix) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"git@github.com:owner/tracker.git", "tracker"},
      {"https://github.com/owner/tracker.git", "tracker"},
      {"ssh://git@example.org:2222/group/tracker.git.git", "tracker"},
      {"git@github.com:owner/deep/tracker", "tracker"},
      {"git@github.com:tracker", "tracker"},
      {"git@github.com:owner/", ""},
      {"host:path", "path"},
      {"plain", "plain"},
      {"file:///srv/repos/tracker.git", "tracker"},
      {"-upload-pack=evil", "-upload-pack=evil"},
  };
  for (const auto& [url, name] : cases) EXPECT_EQ(linked::url_name(url), name) << url;
}

TEST(LinkedNames, AFolderGivesItsLastComponent) {
  // A trailing slash is ignored. Paths with no usable last component ("/", ".", "..") and a
  // component that is not valid UTF-8 (the byte 0xFF) fall back to "project".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"../My_Repo", "My_Repo"}, {"/srv/tracker/", "tracker"}, {"/", "project"},
      {"..", "project"},         {".", "project"},             {"a/\xff", "project"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(linked::folder_name(path), name) << path;
}

TEST(LinkedNames, KeysAreDerivedLowerCaseAndChecked) {
  EXPECT_EQ(linked::default_key("My_Repo Two"), "my-repo-two");
  // Only ASCII letters are lowered, so the capital Ü survives. The derived key is then one that
  // valid_key refuses, as the table below shows, so deriving a key does not replace checking it.
  EXPECT_EQ(linked::default_key("Ünï"), "Ünï");
  // Upper case passes and surrounding blanks are ignored, but a blank inside, a dot or a non-ASCII
  // letter fails, as does a key of blanks alone.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Tracker", true}, {"a-b_c9", true}, {"  padded  ", true}, {"", false},  {"   ", false},
      {"a.b", false},    {"a b", false},   {"Ünï", false},       {"-", true},
  };
  for (const auto& [key, valid] : cases) EXPECT_EQ(linked::valid_key(key), valid) << key;
}

}  // namespace
