// The project tool: the machine's project library and the linked projects of the call's
// repository, with their keys, the registry's refusals and their states after a target
// is gone.
#include "base/src/atomic_file.hpp"
#include "src/mcp/family_fixture.hpp"
#include "src/model/model_paths.hpp"
#include "src/model/project_registry.hpp"
#include "src/model/project_store/container.hpp"
#include "src/model/workspace.hpp"

namespace {

using family_test::Family;
using family_test::Json;
namespace fs = std::filesystem;

// The linked folders lie beside each other under the fixture's own home, outside the repository
// the calls are made for. `others` is built from `f`, and members are initialised in the order
// they are declared, so `f` has to stay first.
struct ProjectToolTest : ::testing::Test {
  Family f;
  fs::path others = f.project.home.dir.root / "others";

  // A project a link may name: a git work tree with its store, or with a code map only.
  fs::path folder(const std::string& name, bool with_store = false) const {
    const fs::path dir = others / name;
    fs::create_directories(dir);
    git_test::git(dir, {"init", "-q", "-b", "main"});
    if (with_store) {
      // A folder that gets a store also gets a project id, which the link reports. One with only
      // the directory below has none, and its link says null.
      EXPECT_TRUE(olvet::model::model_paths::init_project_store(dir).ok());
    } else {
      fs::create_directories(dir / ".morvex");
    }
    return dir;
  }
  Json project(Json args) const { return f.value("olvet_project", std::move(args)); }
  std::string project_error(Json args) const { return f.error("olvet_project", std::move(args)); }
  // The files the registry lives in, as bytes.
  std::string registry_files() const {
    // A file that does not exist is written down as "(none)", so a comparison before and after a
    // refused call also notices a file that was newly created.
    std::string out;
    for (const char* name : {"linked-projects.toml", "linked-projects.local.toml"}) {
      auto bytes = base::atomic_file::read_file(f.root() / ".olvet" / name);
      out += std::string(name) + ":" + (bytes.ok() ? *bytes : std::string("(none)")) + "\n";
    }
    return out;
  }
};

TEST_F(ProjectToolTest, KeysFromNamesAndArguments) {
  EXPECT_EQ(project({{"op", "list"}}), (Json{{"op", "list"}, {"projects", Json::array()}}));
  EXPECT_EQ(project_error({{"op", "discover"}, {"path", "x"}}), "unsupported field(s): path");
  // The extra fields are reported in alphabetical order and before the path is looked at, since
  // "nowhere" does not exist either. The fields allowed depend on the operation: `path` is refused
  // in `discover` and `key` in `list`.
  EXPECT_EQ(project_error({{"op", "link"}, {"path", "nowhere"}, {"zeta", 1}, {"alpha", 2}}),
            "unsupported field(s): alpha, zeta");
  EXPECT_EQ(project_error({{"op", "list"}, {"key", "k"}}), "unsupported field(s): key");
  // A link writes into its target: a folder that is no project is refused, and stays as it was.
  const fs::path plain = others / "plain";
  fs::create_directories(plain);
  const std::string refused = project_error({{"op", "link"}, {"path", plain.string()}});
  // The tool reports the resolved path, which differs from the given one where a folder above it
  // is a symbolic link. The paths are made canonical before they are compared.
  const std::string named = "root '" + fs::canonical(plain).string() + "' is not a project this server answers for";
  EXPECT_TRUE(refused.starts_with(named)) << refused;
  EXPECT_TRUE(fs::is_empty(plain));

  const fs::path mine = fs::canonical(folder("My Project", true));
  // The id is read from the target's own store, so the check below proves that the link carries
  // that id and not one made up for it.
  const std::string mine_id = olvet::model::project_store::container::load_meta(mine)->project.project_id;
  ASSERT_FALSE(mine_id.empty());
  // Without a key, one is derived from the folder name: lower case, with a hyphen for the blank.
  // The label keeps the name as it is.
  EXPECT_EQ(project({{"op", "link"}, {"path", mine.string()}}).at("project"),
            (Json{{"available", true},
                  {"health", "resolved"},
                  {"key", "my-project"},
                  {"label", "My Project"},
                  {"project_id", mine_id},
                  {"recovery", nullptr},
                  {"repo", nullptr},
                  {"resolved", true},
                  {"root", mine.string()}}));

  folder("web.app");
  const std::string web = (others / "web.app").string();
  // The derivation keeps the dot, which a key may not contain, so the call fails instead of
  // guessing further. With a key given, the same folder can be linked.
  EXPECT_EQ(project_error({{"op", "link"}, {"path", web}}), "invalid linked-project key 'web.app'");
  const Json linked = project({{"op", "link"}, {"path", web}, {"key", "web-app"}});
  EXPECT_EQ(linked.at("project").at("label"), "web.app");
  EXPECT_EQ(linked.at("project").at("project_id"), nullptr);

  folder("two");
  // A key that is given keeps its capitals and underscore; only a derived one is turned to lower
  // case.
  EXPECT_EQ(project({{"op", "link"}, {"path", (others / "two").string()}, {"key", "Alpha_2"}}).at("project").at("key"),
            "Alpha_2");
  folder("three");
  EXPECT_EQ(project({{"op", "link"}, {"path", (others / "three").string()}, {"key", " beta "}, {"label", " B "},
                     {"repo", " https://example.com/b.git "}})
                .at("project")
                .at("key"),
            "beta");
  // Taken after four good links. The two calls that follow fail on the form of the key and on a
  // key already in use, and neither may touch the files.
  const std::string before = registry_files();
  EXPECT_EQ(project_error({{"op", "link"}, {"path", (others / "three").string()}, {"key", "a b"}}),
            "invalid linked-project key 'a b'");
  EXPECT_EQ(project_error({{"op", "link"}, {"path", (others / "three").string()}, {"key", "beta"}}),
            "A linked project with key 'beta' already exists");
  EXPECT_EQ(registry_files(), before);

  // A relative path is taken from the call's repository, not the server's folder.
  fs::create_directories(f.root() / "docs");
  const Json docs = project({{"op", "link"}, {"path", "docs"}});
  EXPECT_EQ(docs.at("project").at("key"), "docs");
  // The key comes from the folder named in the call, but the root is the top of the repository
  // that holds it. A project may thus be linked to itself.
  EXPECT_EQ(docs.at("project").at("root"), fs::canonical(f.root()).string());

  for (const std::string& bad : {std::string("missing"), std::string("file.txt")}) {
    // The file is written just before its turn, so one message is shown to cover both a path that
    // is not there and one that is no folder.
    if (bad == "file.txt") f.project.home.dir.write("others/file.txt", "x");
    const std::string path = (others / bad).string();
    EXPECT_EQ(project_error({{"op", "link"}, {"path", path}}), "project path '" + path + "' is not an existing directory");
  }
}

TEST_F(ProjectToolTest, TheEleventhLinkAndStatesAfterTheTargetIsGone) {
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(project({{"op", "link"}, {"path", folder("p" + std::to_string(i)).string()}}).is_object());
  }
  // Nine links plus this one make ten, the most a project may have. It is the only one with a
  // repository address, which decides its state once its folder is gone.
  ASSERT_TRUE(project({{"op", "link"}, {"path", folder("with-repo").string()}, {"repo", "https://example.com/r.git"}})
                  .is_object());
  const std::string before = registry_files();
  // The eleventh folder is a valid project with a new key, so only the number of links can be the
  // reason for the refusal.
  EXPECT_EQ(project_error({{"op", "link"}, {"path", folder("eleventh").string()}}),
            "Cannot add more than 10 linked projects");
  EXPECT_EQ(registry_files(), before);

  fs::remove_all(others / "with-repo");
  fs::remove_all(others / "p0");
  const Json listed = project({{"op", "list"}});
  // Deleting the folders removes no link. p0 comes first and with-repo last, at index 9.
  ASSERT_EQ(listed.at("projects").size(), 10u);
  EXPECT_EQ(listed.at("projects").at(0),
            (Json{{"available", false},
                  {"health", "unresolved"},
                  {"key", "p0"},
                  {"label", "p0"},
                  {"project_id", nullptr},
                  {"recovery", "Relink this key to an existing local repository, or provide a portable repo hint."},
                  {"repo", nullptr},
                  {"resolved", false},
                  {"root", nullptr}}));
  // The folder is gone here too, but the address remains, so the link counts as available. Without
  // one, p0 is unresolved and gets the advice on how to recover.
  EXPECT_EQ(listed.at("projects").at(9).at("health"), "remote_available");
  EXPECT_EQ(listed.at("projects").at(9).at("repo"), "https://example.com/r.git");
  EXPECT_EQ(listed.at("projects").at(9).at("available"), true);

  EXPECT_EQ(project_error({{"op", "unlink"}, {"key", "nope"}}), "No linked project with key 'nope' found");
  // The form of the key is checked before the key is looked up, so this is not reported as a link
  // that was not found.
  EXPECT_EQ(project_error({{"op", "unlink"}, {"key", "a b"}}), "invalid linked-project key 'a b'");
  // A link can be removed after its target has gone, and the answer describes the link that was
  // taken out.
  const Json unlinked = project({{"op", "unlink"}, {"key", "p0"}});
  EXPECT_EQ(unlinked.at("op"), "unlink");
  EXPECT_EQ(unlinked.at("project").at("health"), "unresolved");
  EXPECT_EQ(project({{"op", "list"}}).at("projects").size(), 9u);
}

TEST_F(ProjectToolTest, RelinkToAnotherProjectWarnsOnStandardErrorOnly) {
  const fs::path first = fs::canonical(folder("first", true));
  const fs::path second = fs::canonical(folder("second", true));
  ASSERT_TRUE(project({{"op", "link"}, {"path", first.string()}, {"key", "dep"}}).is_object());
  // `relink` changes an existing link only. An unknown key is refused and creates none.
  EXPECT_EQ(project_error({{"op", "relink"}, {"key", "other"}, {"path", second.string()}}),
            "No linked project with key 'other' found");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const Json relinked = project({{"op", "relink"}, {"key", "dep"}, {"path", second.string()}});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // An MCP server on standard input and output speaks its protocol there, so a warning printed to
  // standard output would corrupt the messages.
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Warning: relinking 'dep'"), std::string::npos) << err;
  EXPECT_EQ(relinked.at("op"), "relink");
  EXPECT_EQ(relinked.at("project").at("root"), second.string());
}

TEST_F(ProjectToolTest, DiscoverReadsTheLibraryAndAnUnreadableOneIsEmpty) {
  const fs::path ready = fs::canonical(folder("ready", true));
  // The machine's library is filled by registering a project, without any link from the repository
  // of the call.
  ASSERT_TRUE(olvet::model::project_registry::register_project(ready).ok());
  const Json found = project({{"op", "discover"}});
  ASSERT_EQ(found.at("projects").size(), 1u);
  EXPECT_EQ(found.at("projects").at(0).at("health"), "ready");
  // A project that is ready has no recovery key at all, while a healthy link in the tests above
  // has one that is null.
  EXPECT_FALSE(found.at("projects").at(0).contains("recovery"));
  EXPECT_EQ(found.at("projects").at(0).at("root"), ready.string());
  // The text is not valid TOML. Discovery then answers with an empty list and no error, so a
  // damaged library does not make the call fail.
  ASSERT_TRUE(base::atomic_file::write_file_atomic(*olvet::model::project_registry::library_file(), "[[broken").ok());
  EXPECT_EQ(project({{"op", "discover"}}), (Json{{"op", "discover"}, {"projects", Json::array()}}));

  // The hub answers discovery without a root, and adds no target then.
  mcp_test::Server hub(f.root(), true);
  const auto a = hub.call("olvet_project", Json{{"op", "discover"}});
  ASSERT_TRUE(a.value) << a.message;
  EXPECT_FALSE(a.value->contains("target"));
  // Even a read such as `list` needs the root here, because the hub has no repository of its own
  // to fall back on.
  EXPECT_EQ(hub.call("olvet_plan", Json{{"op", "list"}}).message,
            "Universal Olvet hub calls require an explicit repository `root`; only `olvet_project` with `op: "
            "\"discover\"` may omit it.");
}

}  // namespace
