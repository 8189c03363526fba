// The include adapter against the compiler: for every source file of base/src, the
// headers of base/src that the compiler opens directly (its -H listing at depth one)
// are the adapter's targets over a map of all of base/src. A header that a deeper
// include opened first is not listed again at depth one (#pragma once): such a target
// must be listed deeper.

#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/src/atomic_file.hpp"
#include "base/src/process.hpp"
#include "morvex/src/lang_cpp/includes.hpp"
#include "tests/source_dir.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_words(const std::string& command) {
  std::vector<std::string> out;
  std::istringstream in(command);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

struct Listing {
  std::set<std::string> direct;  // depth one
  std::set<std::string> deeper;
};

// The headers below `src_root` that the compiler opens, relative to `repo`.
Listing compiler_includes(const nlohmann::json& entry, const fs::path& repo, const fs::path& src_root) {
  std::vector<std::string> words = split_words(entry.at("command").get<std::string>());
  base::process::Command cmd{words.at(0), {}};
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-o" || words[i] == "-MF" || words[i] == "-MT") {
      ++i;
    } else if (words[i] != "-c" && words[i] != "-MD" && words[i] != entry.at("file").get<std::string>()) {
      cmd.arg(words[i]);
    }
  }
  // Preprocessing alone opens every header a compilation opens, in the same order, at a
  // tenth of the cost of parsing the file.
  cmd.arg("-H").arg("-E").arg("-o").arg("/dev/null").arg(entry.at("file").get<std::string>());
  const auto outcome = base::process::run(cmd);
  const auto* done = std::get_if<base::process::Finished>(&outcome);
  Listing out;
  if (done == nullptr || !done->success()) {
    ADD_FAILURE() << "the compiler failed on " << entry.at("file") << (done ? done->err : "");
    return out;
  }
  std::istringstream err(done->err);
  for (std::string line; std::getline(err, line);) {
    const std::size_t dots = line.find_first_not_of('.');
    if (dots == 0 || dots == std::string::npos || line[dots] != ' ') continue;
    const fs::path header = fs::weakly_canonical(line.substr(dots + 1));
    if (!header.string().starts_with(src_root.string() + "/")) continue;
    (dots == 1 ? out.direct : out.deeper).insert(header.lexically_relative(repo).string());
  }
  return out;
}

}  // namespace

TEST(CppIncludesLongTest, MatchesTheCompilerOnBaseSources) {
  std::error_code ec;
  const fs::path build_dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  const auto commands_text = base::atomic_file::read_regular_file(build_dir / "compile_commands.json");
  if (!commands_text) GTEST_SKIP() << "no compile_commands.json beside the test program";
  const fs::path repo = fs::weakly_canonical(test_support::source_dir());
  const fs::path src_root = repo / "base/src";
  const nlohmann::json commands = nlohmann::json::parse(*commands_text);

  std::vector<std::string> mapped;
  for (const auto& e : fs::recursive_directory_iterator(src_root)) {
    if (e.is_regular_file()) mapped.push_back(fs::path(e.path()).lexically_relative(repo).string());
  }
  const morvex::deps::adapter::KnownFiles known(mapped);

  std::vector<nlohmann::json> entries;
  for (const auto& entry : commands) {
    const fs::path file = fs::weakly_canonical(entry.at("file").get<std::string>());
    if (file.extension() == ".cpp" && file.string().starts_with(src_root.string() + "/")) entries.push_back(entry);
  }
  ASSERT_GT(entries.size(), 10u);
  // Two compilers at a time.
  for (std::size_t first = 0; first < entries.size(); first += 2) {
    std::vector<std::future<Listing>> running;
    for (std::size_t i = first; i < std::min(first + 2, entries.size()); ++i) {
      running.push_back(std::async(std::launch::async, compiler_includes, std::cref(entries[i]), repo, src_root));
    }
    for (std::size_t i = first; i < first + running.size(); ++i) {
      const fs::path file = fs::weakly_canonical(entries[i].at("file").get<std::string>());
      const std::string rel = file.lexically_relative(repo).string();
      const auto text = base::atomic_file::read_regular_file(file);
      ASSERT_TRUE(text.ok()) << rel;
      std::set<std::string> adapter;
      for (const auto& [target, kind] : morvex::lang_cpp::includes::extract_imports(*text, rel, known)) {
        if (target != rel) adapter.insert(target);
      }
      const Listing listing = running[i - first].get();
      std::set<std::string> expected = listing.direct;
      for (const std::string& target : adapter) {
        if (listing.deeper.contains(target)) expected.insert(target);
      }
      EXPECT_EQ(adapter, expected) << rel;
    }
  }
}
