// The layers of the tree, checked: base -> tarnwick, toolhost -> morvex -> olvet
// (src). Every library gets the repository root as its include directory, so a
// wrong include would still compile; this reads the #include lines of every source
// and test file instead and names each one that reaches a layer it must not use.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "source_dir.hpp"

namespace fs = std::filesystem;

namespace {

// The namespaces of the libraries' own code.
constexpr std::string_view kLibraryNamespaces[] = {"olvet", "morvex", "base", "toolhost", "tarnwick"};

struct Layer {
  std::string_view dir;  // below the root, and below tests/ for its tests
  std::vector<std::string_view> uses;  // the layers its files may include, itself among them
};

// tarnwick and toolhost are siblings: neither includes the other.
const std::vector<Layer>& layers() {
  static const std::vector<Layer> table = {
      {"base", {"base"}},
      {"tarnwick", {"base", "tarnwick"}},
      {"toolhost", {"base", "toolhost"}},
      {"morvex", {"base", "tarnwick", "toolhost", "morvex"}},
      {"src", {"base", "tarnwick", "toolhost", "morvex", "src"}},
  };
  return table;
}

// The layer of a path relative to the root (a test belongs to the layer it tests).
const Layer* layer_of(const fs::path& relative) {
  auto it = relative.begin();
  if (it == relative.end()) return nullptr;
  if (*it == "tests" && ++it == relative.end()) return nullptr;
  const std::string first = it->string();
  for (const Layer& layer : layers()) {
    if (layer.dir == first) return &layer;
  }
  return nullptr;
}

// The target of an #include line, or nothing for any other line.
std::optional<std::string> included(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || line.substr(i, 7) != "include") return std::nullopt;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string_view::npos || (line[i] != '"' && line[i] != '<')) return std::nullopt;
  const char close = line[i] == '"' ? '"' : '>';
  const std::size_t end = line.find(close, i + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(i + 1, end - i - 1));
}

// What is wrong with `file` (relative to `root`) including `target`, or nothing.
// A quoted path is first taken beside the file, then from the root.
std::optional<std::string> violation(const fs::path& root, const fs::path& file, const std::string& target) {
  const Layer* from = layer_of(file);
  if (from == nullptr) return std::nullopt;
  fs::path beside = (file.parent_path() / target).lexically_normal();
  const Layer* to = fs::exists(root / beside) ? layer_of(beside) : layer_of(fs::path(target).lexically_normal());
  if (to == nullptr) return std::nullopt;  // a system or third-party header
  if (std::find(from->uses.begin(), from->uses.end(), to->dir) != from->uses.end()) return std::nullopt;
  return std::string(from->dir) + " must not include from " + std::string(to->dir);
}

bool is_source(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc" || ext == ".c";
}

}  // namespace

TEST(Layers, RuleTable) {
  const fs::path root = test_support::source_dir();
  ASSERT_FALSE(root.empty()) << "set OLVET_SOURCE_DIR to the checkout";
  struct Case {
    const char* file;
    const char* target;
    bool allowed;
  } cases[] = {
      {"base/src/a.cpp", "base/src/result.hpp", true},
      {"base/src/a.cpp", "tarnwick/src/facts.hpp", false},
      {"base/src/a.cpp", "src/model/model_types.hpp", false},
      {"base/src/toml/a.cpp", "toml++/toml.h", true},
      {"tarnwick/src/a.cpp", "base/src/regex.hpp", true},
      {"tarnwick/src/a.cpp", "toolhost/src/a.hpp", false},
      {"toolhost/src/a.cpp", "tarnwick/src/a.hpp", false},
      {"toolhost/src/a.cpp", "morvex/src/config.hpp", false},
      {"morvex/src/a.cpp", "tarnwick/src/facts.hpp", true},
      {"morvex/src/a.cpp", "toolhost/src/a.hpp", true},
      {"morvex/src/a.cpp", "src/model/lang.hpp", false},
      {"src/main.cpp", "morvex/src/config.hpp", true},
      {"tests/base/src/a_test.cpp", "src/model/project_store/record_samples.hpp", false},
      {"tests/src/model/a_test.cpp", "base/src/toml/record_round_trip.hpp", true},
      {"tests/tarnwick/src/harvester/tree/lang_test.cpp", "../walk_fixture.hpp", true},
      {"tests/base/src/a_test.cpp", "../../tarnwick/src/harvester/walk_fixture.hpp", false},
      {"bench/records/records_bench.cpp", "src/model/project_store/issue_types.hpp", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!violation(root, c.file, c.target).has_value(), c.allowed) << c.file << " -> " << c.target;
  }
  EXPECT_EQ(included("  #  include \"base/src/a.hpp\" // why"), "base/src/a.hpp");
  EXPECT_EQ(included("#include <vector>"), "vector");
  EXPECT_EQ(included("  \"#include \\\"util/io.hpp\\\"\\n\""), std::nullopt);
  EXPECT_EQ(included("// #include \"src/a.hpp\""), std::nullopt);
}

TEST(Layers, NoFileIncludesAboveItsLayer) {
  const fs::path root = test_support::source_dir();
  ASSERT_FALSE(root.empty()) << "set OLVET_SOURCE_DIR to the checkout";
  std::size_t files = 0;
  for (const Layer& layer : layers()) {
    for (const fs::path& top : {root / layer.dir, root / "tests" / layer.dir}) {
      if (!fs::is_directory(top)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_regular_file() || !is_source(entry.path())) continue;
        ++files;
        const fs::path file = entry.path().lexically_relative(root);
        std::ifstream in(entry.path());
        std::string line;
        for (std::size_t number = 1; std::getline(in, line); ++number) {
          const auto target = included(line);
          if (!target) continue;
          if (auto wrong = violation(root, file, *target)) {
            ADD_FAILURE() << file.string() << ":" << number << ": #include \"" << *target << "\": " << *wrong;
          }
        }
      }
    }
  }
  EXPECT_GT(files, 100u) << "the tree was not found at " << root;
}

// The test folders beside tests/src/ui/host that the host's test program compiles, as
// CMakeLists.txt lists them in OLVET_UI_WINDOW_TESTS.
std::vector<std::string> host_test_dirs(const fs::path& root) {
  std::ifstream in(root / "CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view start = "set(OLVET_UI_WINDOW_TESTS";
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(')', from);
  std::istringstream words(text.substr(from + start.size(), to - from - start.size()));
  std::vector<std::string> dirs;
  for (std::string word; words >> word;) dirs.push_back(word);
  return dirs;
}

// The desktop toolkit (GTK, GDK, GLib, WebKitGTK) is heavy to compile and to load: its
// headers appear only in the window host's sources, and only the host (with the dashboard
// program's main) and its own tests include the host, so neither `olvet` nor any other
// library or test program links it.
TEST(Layers, DesktopToolkitHeadersStayInTheWindowHostSources) {
  const fs::path root = test_support::source_dir();
  ASSERT_FALSE(root.empty()) << "set OLVET_SOURCE_DIR to the checkout";
  const auto is_toolkit = [](const std::string& target) {
    for (std::string_view prefix : {"gtk/", "gdk/", "gdk-pixbuf/", "glib", "gio/", "gobject/", "webkit", "jsc/",
                                    "libsoup/", "cairo", "pango/"}) {
      if (target.starts_with(prefix)) return true;
    }
    return false;
  };
  // The window tests outside tests/src/ui/host are compiled into the host's test program too.
  const std::vector<std::string> window_tests = host_test_dirs(root);
  EXPECT_FALSE(window_tests.empty()) << "no OLVET_UI_WINDOW_TESTS in " << (root / "CMakeLists.txt");
  std::size_t host_files = 0;
  for (const fs::path& top : {root / "base", root / "tarnwick", root / "toolhost", root / "morvex", root / "src",
                              root / "tests", root / "bench", root / "fuzz"}) {
    if (!fs::is_directory(top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      const std::string file = entry.path().lexically_relative(root).generic_string();
      const bool host_source = file.starts_with("src/ui/host/") && entry.path().extension() == ".cpp";
      const bool may_include_host =
          file.starts_with("src/ui/host/") || file.starts_with("tests/src/ui/host/") ||
          std::any_of(window_tests.begin(), window_tests.end(),
                      [&](const std::string& dir) { return file.starts_with(dir + "/"); });
      host_files += host_source ? 1 : 0;
      std::ifstream in(entry.path());
      std::string line;
      for (std::size_t number = 1; std::getline(in, line); ++number) {
        const auto target = included(line);
        if (!target) continue;
        if (is_toolkit(*target) && !host_source) {
          ADD_FAILURE() << file << ":" << number << ": #include <" << *target << ">: toolkit headers belong in "
                        << "src/ui/host/*.cpp";
        }
        if (target->starts_with("src/ui/host/") && !may_include_host) {
          ADD_FAILURE() << file << ":" << number << ": #include \"" << *target << "\": only the dashboard "
                        << "program and the host's tests use the window host";
        }
      }
    }
  }
  EXPECT_GT(host_files, 0u) << "the window host was not found under " << root;
}

// A test that declares a function of the libraries itself compiles against its own guess
// of the signature: the declaration belongs in the header beside the definition. At the
// outer level of a library namespace opened in a test, a line ending in ");" is one.
TEST(Layers, TestsDeclareNoFunctionOfTheLibraries) {
  const fs::path root = test_support::source_dir();
  ASSERT_FALSE(root.empty()) << "set OLVET_SOURCE_DIR to the checkout";
  for (const auto& entry : fs::recursive_directory_iterator(root / "tests")) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    std::ifstream in(entry.path());
    std::string line;
    bool inside = false;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
      if (line.starts_with("namespace ")) {
        const std::string_view name = std::string_view(line).substr(10);
        inside = line.ends_with("{") && std::any_of(std::begin(kLibraryNamespaces), std::end(kLibraryNamespaces),
                                                    [&](std::string_view ns) {
                                                      return name.starts_with(ns) &&
                                                             (name.size() == ns.size() || name[ns.size()] == ':' ||
                                                              name[ns.size()] == ' ');
                                                    });
        continue;
      }
      if (line.starts_with("}")) {
        inside = false;
        continue;
      }
      std::string code = line.substr(0, line.find("//"));
      while (!code.empty() && code.back() == ' ') code.pop_back();
      if (inside && !line.starts_with(" ") && code.ends_with(");") && code.find('(') != std::string::npos) {
        ADD_FAILURE() << entry.path().lexically_relative(root).string() << ":" << number << ": " << line
                      << ": declare it in the header of the file that defines it";
      }
    }
  }
}
