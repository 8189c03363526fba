// The managed instruction block and the ignore lines, over real files: prose around the
// block kept byte for byte, the one-time backup, and files that are not text left alone.
#include "toolhost/src/adapters/managed.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/src/atomic_file.hpp"
#include "tests/base/src/temp_dir.hpp"
#include "toolhost/src/adapters/repo_install.hpp"

namespace {

namespace fs = std::filesystem;
namespace a = toolhost::adapters;

std::string read(const fs::path& p) { return base::atomic_file::read_file(p).value_or("<none>"); }
// The ASSERT only leaves this helper when it fails, not the calling test, which carries on with
// whatever is on disk.
void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(base::atomic_file::write_file_atomic(p, text).ok()); }

// The markers are fixed here so that the tests can spell out whole files, while the body and the
// backup switch vary per call.
a::HostInstall install(std::string body, bool backup) {
  a::HostInstall i = a::HostInstall("p").set_managed_markdown_body(std::move(body)).set_managed_markdown_markers("<!-- b -->", "<!-- e -->");
  i.backup_markdown = backup;
  return i;
}

a::AdapterAction markdown(const a::HostInstall& i, const fs::path& file) {
  auto action = a::with_action(file, [&] { return a::ensure_managed_markdown(i, file); });
  EXPECT_TRUE(action) << action.message();
  return action ? *action : a::AdapterAction::skipped("error");
}

TEST(ManagedMarkdown, BlockOnTopThenRefreshedInPlace) {
  base_test::TempDir tmp;
  const fs::path file = tmp.path / "CLAUDE.md";
  EXPECT_EQ(markdown(install("Body", true), file), a::AdapterAction::created());
  EXPECT_EQ(read(file), "<!-- b -->\nBody\n<!-- e -->\n");
  // There was no earlier text to save, so creating the file makes no backup even with the switch
  // on.
  EXPECT_FALSE(fs::exists(tmp.path / "CLAUDE.md.bak"));
  EXPECT_EQ(markdown(install("Body", true), file), a::AdapterAction::unchanged());

  // This overwrites the whole file, markers included, so the next run finds no block. It puts a
  // new one on top with one blank line before the prose, and saves the old text first.
  write(file, "# Mine\nprose\n");
  EXPECT_EQ(markdown(install("Body", true), file), a::AdapterAction::updated());
  EXPECT_EQ(read(file), "<!-- b -->\nBody\n<!-- e -->\n\n# Mine\nprose\n");
  EXPECT_EQ(read(tmp.path / "CLAUDE.md.bak"), "# Mine\nprose\n");

  write(file, "before\n<!-- b -->\nold\n<!-- e -->\nafter");
  // The body "New\n" brings its own newline and another goes before the end marker, hence the
  // blank line in the result. "after" still has no final newline, because text outside the markers
  // is not normalised.
  EXPECT_EQ(markdown(install("New\n", true), file), a::AdapterAction::updated());
  EXPECT_EQ(read(file), "before\n<!-- b -->\nNew\n\n<!-- e -->\nafter");
  EXPECT_EQ(read(tmp.path / "CLAUDE.md.bak"), "# Mine\nprose\n") << "the first backup is kept";

  // The end marker first: a new block on top, which the next run refreshes.
  write(file, "<!-- e -->\nx\n<!-- b -->\n");
  // An end marker that stands before the begin marker does not make a block.
  EXPECT_EQ(markdown(install("B", false), file), a::AdapterAction::updated());
  EXPECT_EQ(read(file), "<!-- b -->\nB\n<!-- e -->\n\n<!-- e -->\nx\n<!-- b -->\n");
  // The refresh pairs the first begin marker with the end marker that follows it, so only B
  // becomes C. The stray markers further down stay as prose.
  EXPECT_EQ(markdown(install("C", false), file), a::AdapterAction::updated());
  EXPECT_EQ(read(file), "<!-- b -->\nC\n<!-- e -->\n\n<!-- e -->\nx\n<!-- b -->\n");
}

TEST(ManagedMarkdown, FilesThatAreNotTextAreLeftAlone) {
  base_test::TempDir tmp;
  const fs::path latin1 = tmp.path / "AGENTS.md";
  // The byte E9 would open a three-byte sequence in UTF-8, but a newline follows it, so the text
  // is invalid.
  write(latin1, "caf\xE9\n");
  const a::AdapterAction skipped = markdown(install("B", true), latin1);
  EXPECT_EQ(skipped, a::AdapterAction::skipped(latin1.string() + " could not be read: stream did not contain valid UTF-8"));
  EXPECT_EQ(read(latin1), "caf\xE9\n");
  const fs::path fifo = tmp.path / "CLAUDE.md";
  // A plain blocking open of a FIFO for reading waits for a writer, and there is none here. That
  // the call returns at all is therefore part of the check.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_TRUE(markdown(install("B", true), fifo).is_skipped());
  EXPECT_FALSE(fs::exists(tmp.path / "CLAUDE.md.bak"));
  // Whatever stands at the backup path is kept; the file still gets its block.
  const fs::path prose = tmp.path / "P.md";
  write(prose, "prose\n");
  // A directory takes the backup name, so no backup can be written there.
  fs::create_directories(tmp.path / "P.md.bak");
  EXPECT_EQ(markdown(install("B", true), prose), a::AdapterAction::updated());
  EXPECT_TRUE(fs::is_directory(tmp.path / "P.md.bak"));
}

TEST(ManagedGitignore, OneLine) {
  base_test::TempDir tmp;
  const fs::path dir = tmp.path / ".codex";
  // Takes the folder, not the file: the ignore file is always d / ".gitignore" and the wanted line
  // is always config.toml.
  auto run = [&](const fs::path& d) {
    auto action = a::with_action(d / ".gitignore", [&] { return a::ensure_managed_gitignore(d, "config.toml"); });
    EXPECT_TRUE(action) << action.message();
    return action ? *action : a::AdapterAction::skipped("error");
  };
  // The .codex folder does not exist yet, so this run has to make it as well as the file.
  EXPECT_EQ(run(dir), a::AdapterAction::created());
  EXPECT_EQ(read(dir / ".gitignore"), "config.toml\n");
  EXPECT_EQ(run(dir), a::AdapterAction::unchanged());
  // Spaces around the line, CRLF endings and a missing final newline all still count as the line
  // being present, and the file is not rewritten.
  for (const char* kept : {"  config.toml  \n", "x\r\nconfig.toml\r\n", "config.toml"}) {
    write(dir / ".gitignore", kept);
    EXPECT_EQ(run(dir), a::AdapterAction::unchanged()) << kept;
  }
  // With no newline at the end, plain appending would give "*.tomlconfig.toml". The expected text
  // shows that the line is closed first.
  write(dir / ".gitignore", "*.toml");
  EXPECT_EQ(run(dir), a::AdapterAction::updated()) << "a pattern is not the line";
  EXPECT_EQ(read(dir / ".gitignore"), "*.toml\nconfig.toml\n");
  write(tmp.path / "file", "x");
  EXPECT_EQ(run(tmp.path / "file"),
            a::AdapterAction::skipped((tmp.path / "file").string() + " exists but is not a directory; leaving it untouched"));
  // The link's target does not exist, so the path is neither a usable folder nor simply absent.
  fs::create_symlink(tmp.path / "gone", tmp.path / "dangling");
  EXPECT_TRUE(run(tmp.path / "dangling").is_skipped());
  fs::create_directories(tmp.path / "d" / ".gitignore");
  EXPECT_TRUE(run(tmp.path / "d").is_skipped()) << "a directory where the ignore file goes";
}

}  // namespace
