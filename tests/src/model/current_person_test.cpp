// The machine's current person on real files.
#include "src/model/current_person.hpp"

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "src/model/workspace.hpp"
#include "tests/src/model/git_remote/git_fixture.hpp"

namespace {

namespace fs = std::filesystem;
namespace cp = olvet::model::current_person;
using olvet::model::workspace::Workspace;

// Builds the workspace in memory only. The ids are registered exactly as given, so "Bob" keeps its
// capital, which the mismatch further down depends on.
Workspace with_people(const fs::path& root, std::vector<std::string> ids) {
  Workspace w;
  w.root = root;
  for (auto& id : ids) {
    olvet::model::model_types::Person p;
    p.user_id = std::move(id);
    w.people.push_back(std::move(p));
  }
  return w;
}

TEST(CurrentPerson, SetTrimsLowerCasesAndReadsBack) {
  morvex_test::TempRepo dir;
  const Workspace w = with_people(dir.root, {"alice", "Bob"});
  // The id is trimmed and lower-cased before it is looked up, so "  Alice \t" finds "alice", and
  // that form is both returned and written.
  auto stored = cp::set_current_person(w, "  Alice \t");
  ASSERT_TRUE(stored.ok()) << stored.message();
  EXPECT_EQ(*stored, "alice");
  EXPECT_EQ(git_test::file_text(dir.root / cp::kCurrentPersonFile), "user_id = \"alice\"\n");
  EXPECT_EQ(cp::load_current_person(dir.root), "alice");

  // The registered id is compared after lower-casing, so an upper-case registration never matches.
  EXPECT_EQ(cp::set_current_person(w, "Bob").message(),
            "Person 'bob' not found — register with `olvet people add` first");
  EXPECT_EQ(cp::load_current_person(dir.root), "alice") << "a refused id leaves the file";
}

TEST(CurrentPerson, RefusalsCreateNoFile) {
  morvex_test::TempRepo dir;
  const Workspace w = with_people(dir.root, {"alice"});
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {
      {"   ", "Person user_id must not be empty"},
      {"", "Person user_id must not be empty"},
      {"carol", "Person 'carol' not found — register with `olvet people add` first"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp::set_current_person(w, c.id).message(), c.message) << c.id;
    // Looks for the folder and not just the file: the id must be checked before anything is
    // created on disk.
    EXPECT_FALSE(fs::exists(dir.root / ".olvet")) << c.id;
  }
}

TEST(CurrentPerson, WriteFailuresNameThePath) {
  morvex_test::TempRepo dir;
  dir.write(".olvet", "a file where the folder belongs");
  const Workspace w = with_people(dir.root, {"alice"});
  const std::string message = cp::set_current_person(w, "alice").message();
  // `rfind` with position 0 tests for a prefix. The rest of the message is the system's reason and
  // is left open.
  EXPECT_EQ(message.rfind("Failed to create " + (dir.root / ".olvet").string() + ": ", 0), 0u) << message;

  morvex_test::TempRepo other;
  // Creating this path also creates `.olvet`, so the folder step succeeds and only the write can
  // fail, which reaches the second message.
  fs::create_directories(other.root / cp::kCurrentPersonFile);  // a folder where the file belongs
  const std::string write_failure = cp::set_current_person(with_people(other.root, {"alice"}), "alice").message();
  EXPECT_EQ(write_failure.rfind("Failed to write " + (other.root / cp::kCurrentPersonFile).string() + ": ", 0), 0u)
      << write_failure;
}

TEST(CurrentPerson, UnreadableFilesReadAsNoPerson) {
  // Reading trims the id but keeps its case, so "  Dora " gives "Dora", where setting would have
  // lower-cased it. No list of people is consulted. Unknown keys are ignored, while a blank id, a
  // number, a repeated key, broken syntax or invalid UTF-8 all read as no person instead of an
  // error.
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"user_id = \"alice\"\nextra = 1\n", "alice"},
      {"user_id = \"  Dora \"\n", "Dora"},
      {"", std::nullopt},
      {"other = \"x\"\n", std::nullopt},
      {"user_id = \"   \"\n", std::nullopt},
      {"user_id = 5\n", std::nullopt},
      {"user_id = \"a\"\nuser_id = \"b\"\n", std::nullopt},
      {"user_id = \n", std::nullopt},
      {"user_id = \"\xff\xfe\"\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps one row's file from answering for the next.
    morvex_test::TempRepo dir;
    dir.write(std::string(cp::kCurrentPersonFile), c.text);
    EXPECT_EQ(cp::load_current_person(dir.root), c.expected) << c.text;
  }
  // A missing file gives the same answer as an unreadable one.
  morvex_test::TempRepo none;
  EXPECT_EQ(cp::load_current_person(none.root), std::nullopt);
}

}  // namespace
