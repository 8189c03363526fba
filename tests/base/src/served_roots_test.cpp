// Which folders the tool servers answer for, one of each kind: projects (a git work tree
// with a code map or a store, a linked worktree of one, a folder the user enabled) and
// the folders never served whatever they hold.
#include "base/src/served_roots.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/src/env_guard.hpp"
#include "base/src/project_library.hpp"
#include "base/src/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace sr = base::served_roots;
using base_test::EnvGuard;

void touch(const fs::path& p, const std::string& text = "x\n") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The members depend on their order: the temporary directory exists before its path is resolved,
// and the guards build their values from that path. Each test that makes a Machine gets its own
// home, configuration, cache and data folders.
struct Machine {
  base_test::TempDir tmp;
  // Resolved up front because the expected roots and messages are compared with resolved paths.
  // With a TMPDIR reached through a symlink, the texts would differ otherwise.
  fs::path t = fs::canonical(tmp.path);
  EnvGuard home{"HOME", (t / "home").c_str()};
  EnvGuard config{"XDG_CONFIG_HOME", (t / "config").c_str()};
  EnvGuard cache{"XDG_CACHE_HOME", (t / "cache").c_str()};
  EnvGuard data{"OLVET_DATA_DIR", (t / "data").c_str()};

  // Writing one file in each of config/olvet and cache/morvex makes those folders exist, so the
  // refusals for them are about what they are and not about a missing folder.
  Machine() {
    fs::create_directories(t / "home");
    touch(t / "config/olvet/serve-token");
    touch(t / "cache/morvex/embed.py");
  }
  // A git work tree (a `.git` with a HEAD), holding what `extra` names.
  fs::path repo(const std::string& name, const std::string& extra = "") const {
    touch(t / name / ".git/HEAD", "ref: refs/heads/main\n");
    if (!extra.empty()) touch(t / name / extra);
    return t / name;
  }
};

TEST(ServedRoots, ProjectsAreServedAndEveryOtherFolderIsRefusedWithWhatToDo) {
  Machine m;
  const fs::path& t = m.t;
  const fs::path mapped = m.repo("mapped", ".morvex/project.json");
  const fs::path configured = m.repo("configured", "morvex.toml");
  const fs::path stored = m.repo("stored", ".olvet/store.meta");
  const fs::path bare = m.repo("bare", "README.md");
  // A linked worktree of the mapped repository: its `.git` file leads to the main tree.
  touch(mapped / ".git/worktrees/wt/commondir", "../..\n");
  // The link takes two steps: this file names the worktree's folder inside the main .git, and
  // commondir there leads on. From .git/worktrees/wt, "../.." is the main .git again.
  touch(t / "wt/.git", "gitdir: " + (mapped / ".git/worktrees/wt").string() + "\n");
  // This folder has a store but no .git, so it depends on the registration below to be served.
  touch(t / "enabled/.olvet/store.meta");
  touch(t / "plain/notes.txt");
  touch(t / "home/inside/notes.txt");
  ASSERT_TRUE(base::project_library::register_project(t / "enabled").ok());
  // Registration itself succeeds for the home folder; the refusal comes from accept, which shows
  // that being enabled does not override it.
  ASSERT_TRUE(base::project_library::register_project(t / "home").ok());  // never served all the same
  fs::create_directory_symlink(mapped, t / "link");

  // Both shared endings are joined to a path: this one starts with the quote that closes the
  // root's name, while the next follows the name of the folder being protected.
  const std::string not_a_project =
      "' is not a project this server answers for: it is not a git work tree that holds a code map (.morvex/ or "
      "morvex.toml) or an Olvet store (.olvet/), nor a folder you enabled. To enable it, run `olvet enable` in it (or "
      "`morvex generate` there, for the code map alone), then retry.";
  const std::string ours = ", where olvet and morvex keep their configuration, tokens, data or caches; name a project "
                           "folder instead";
  const struct {
    fs::path folder;
    // The root that accept returns, which may differ from the folder asked for: the symlink t/link
    // yields the mapped repository it points to. No value means a refusal.
    std::optional<fs::path> served;
    std::string refusal;  // the whole message when refused
  } cases[] = {
      {mapped, mapped, ""},
      {t / "link", mapped, ""},
      {configured, configured, ""},
      {stored, stored, ""},
      {t / "wt", t / "wt", ""},
      {t / "enabled", t / "enabled", ""},
      {t / "enabled/.olvet", std::nullopt, "root '" + (t / "enabled/.olvet").string() + not_a_project},
      {bare, std::nullopt, "root '" + bare.string() + not_a_project},
      {mapped / ".morvex", std::nullopt, "root '" + (mapped / ".morvex").string() + not_a_project},
      {t / "plain", std::nullopt, "root '" + (t / "plain").string() + not_a_project},
      {t / "home/inside", std::nullopt, "root '" + (t / "home/inside").string() + not_a_project},
      {t / "home", std::nullopt, "root '" + (t / "home").string() + "' is refused: it is your home folder; name the "
                                                                   "project folder inside it"},
      {"/", std::nullopt, "root '/' is refused: it is the whole filesystem; name the project folder instead"},
      {mapped / ".git", std::nullopt,
       "root '" + (mapped / ".git").string() +
           "' is refused: it lies inside a .git folder, git's own data; name the work tree that holds it"},
      {t / "config/olvet", std::nullopt,
       "root '" + (t / "config/olvet").string() + "' is refused: it is " + (t / "config/olvet").string() + ours},
      {t / "config", std::nullopt,
       "root '" + (t / "config").string() + "' is refused: it holds " + (t / "config/olvet").string() + ours},
      {t / "cache/morvex", std::nullopt,
       "root '" + (t / "cache/morvex").string() + "' is refused: it is " + (t / "cache/morvex").string() + ours},
      {t, std::nullopt, "root '" + t.string() + "' is refused: it holds " + (t / "config/olvet").string() + ours},
      {t / "plain/notes.txt", std::nullopt, "root '" + (t / "plain/notes.txt").string() + "' is not a folder"},
  };
  for (const auto& c : cases) {
    // The whole message is compared, so the table also fixes which reason wins. The temporary root
    // holds the configuration, cache and data folders alike, and its refusal names config/olvet.
    const auto got = sr::accept(c.folder);
    if (c.served) {
      ASSERT_TRUE(got.ok()) << c.folder << ": " << got.message();
      EXPECT_EQ(*got, *c.served);
      // A served row ends here, because got has no error to inspect.
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.folder;
    EXPECT_EQ(got.error().kind, base::ErrorKind::refused) << c.folder;
    EXPECT_EQ(got.message(), c.refusal);
  }
  // The data folder, where the library itself lies, is one of ours.
  const auto data = sr::accept(t / "data");
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.message(), "root '" + (t / "data").string() + "' is refused: it is " + (t / "data").string() + ours);
  const auto missing = sr::accept(t / "missing");
  ASSERT_FALSE(missing.ok());
  // A folder that does not exist has a kind of its own, whereas plain/notes.txt, which exists but
  // is a file, is refused like the other rows.
  EXPECT_EQ(missing.error().kind, base::ErrorKind::not_found);
  // The path may name a file deep inside; the answer is the protected folder around it, not the
  // file's parent as such.
  EXPECT_EQ(sr::our_folder_holding(t / "config/olvet/serve-token"), t / "config/olvet");
  // The project's own .morvex does not count as one of the protected folders, even when reached
  // through the link.
  EXPECT_EQ(sr::our_folder_holding(t / "link/.morvex/project.json"), std::nullopt);
}

}  // namespace
