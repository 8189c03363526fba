#include "morvex/src/commands/doc_staleness.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/src/process.hpp"
#include "morvex/src/temp_repo.hpp"

namespace ds = morvex::commands::doc_staleness;
namespace idx = morvex::index;
using morvex_test::EnvGuard;
using morvex_test::TempRepo;
using tarnwick::doc_comment::LinkedDocComment;
using tarnwick::doc_linker::DocSymbolKind;

namespace {

const std::string kA(40, 'a');
const std::string kB = "0123456789ABCDEFabcdef0123456789abcdef01";

std::string git(const std::filesystem::path& root, std::vector<std::string> args) {
  base::process::Command c{"git", {"-C", root.string()}};
  for (auto& a : args) c.arg(std::move(a));
  c.set_env("LANG", "C").set_env("GIT_TERMINAL_PROMPT", "0");
  c.set_env("GIT_AUTHOR_NAME", "t").set_env("GIT_AUTHOR_EMAIL", "t@x").set_env("GIT_COMMITTER_NAME", "t");
  c.set_env("GIT_COMMITTER_EMAIL", "t@x").set_env("GIT_AUTHOR_DATE", "2024-01-01T00:00:00Z");
  c.set_env("GIT_COMMITTER_DATE", "2024-01-01T00:00:00Z");
  c.unset_env("GIT_DIR").unset_env("GIT_WORK_TREE").unset_env("GIT_INDEX_FILE");
  const auto r = base::process::run(c);
  const auto* done = std::get_if<base::process::Finished>(&r);
  EXPECT_TRUE(done != nullptr && done->success()) << (done != nullptr ? done->err : "");
  return done != nullptr ? done->out : "";
}

}  // namespace

TEST(BlameLineCommits, HeadersOnly) {
  struct Case {
    const char* name;
    std::string blame;
    std::vector<std::string> ids;
  } cases[] = {
      {"header with a group count", kA + " 1 1 2\nauthor x\n\tcode\n" + kB + " 2 2\n\tmore\n", {kA, kB}},
      {"39 digits", kA.substr(1) + " 1 1\n", {}},
      {"41 digits", kA + "a 1 1\n", {}},
      {"a sign in the line number", kA + " +1 1\n", {}},
      {"a letter past f", std::string(39, 'a') + "g 1 1\n", {}},
      {"two tokens", kA + " 1\n", {}},
      {"content shaped like a header", "\t" + kA + " 12 12\n" + kB + " 3 3\n", {kB}},
      {"leading blank", " " + kA + " 1 1\n", {}},
      {"carriage returns and no final line feed", kA + " 1 1\r\n\tx\r\n" + kB + " 2 2", {kA, kB}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ds::blame_line_commits(c.blame), c.ids) << c.name;
}

TEST(BlameLineCommits, AgreeWithGitsOwnPerLineIds) {
  TempRepo repo;
  EnvGuard home{"HOME", repo.root.c_str()};
  git(repo.root, {"init", "-q"});
  repo.write("src/a.rs", "fn one() {}\nfn two() {}\nfn three() {}\n");
  git(repo.root, {"add", "."});
  git(repo.root, {"commit", "-qm", "first"});
  repo.write("src/a.rs", "fn one() {}\nfn two_changed() {}\nfn three() {}\n");
  git(repo.root, {"commit", "-qam", "second"});
  // The third commit adds a source line that reads like a blame header.
  const std::string header_like = "\t" + kA + " 12 12";
  repo.write("src/a.rs", "fn one() {}\nfn two_changed() {}\n" + kA + " 1 1\n" + header_like + "\nfn three() {}\n");
  git(repo.root, {"commit", "-qam", "third"});

  const auto ids = ds::blame_line_commits(git(repo.root, {"blame", "--line-porcelain", "--", "src/a.rs"}));
  std::vector<std::string> expected;
  std::istringstream plain(git(repo.root, {"blame", "--root", "-l", "-s", "--", "src/a.rs"}));
  for (std::string line; std::getline(plain, line);) expected.push_back(line.substr(0, 40));
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(ids, expected);
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_NE(expected[1], expected[2]);
}

TEST(LinkedDocsFor, ExactKindNameAndText) {
  auto doc = [](std::string text, std::optional<std::string> name, DocSymbolKind kind) {
    LinkedDocComment d;
    d.text = std::move(text);
    d.symbol_name = std::move(name);
    d.symbol_kind = kind;
    return d;
  };
  const std::vector<LinkedDocComment> linked = {
      doc("Parses input.", "parse", DocSymbolKind::Function),
      doc("Parses input!", "parse", DocSymbolKind::Function),  // one character off
      doc("Parses input.", "parse", DocSymbolKind::Type),
      doc("Parses input.", std::nullopt, DocSymbolKind::Unattached),
      doc("Parses input.", "other", DocSymbolKind::Function),
      doc("Parses input.", "parse", DocSymbolKind::Function),
  };
  idx::SymbolEntry symbol;
  symbol.name = "parse";
  symbol.doc_comment = "Parses input.";
  EXPECT_EQ(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol),
            (std::vector<const LinkedDocComment*>{&linked[0], &linked[5]}));
  EXPECT_EQ(ds::linked_docs_for(linked, DocSymbolKind::Type, symbol),
            (std::vector<const LinkedDocComment*>{&linked[2]}));
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Unattached, symbol).empty());
  symbol.doc_comment = "Parses input";
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol).empty());
  symbol.doc_comment.reset();
  EXPECT_TRUE(ds::linked_docs_for(linked, DocSymbolKind::Function, symbol).empty());
}
