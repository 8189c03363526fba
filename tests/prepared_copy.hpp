#pragma once
// A folder many tests start from (a bare origin and a clone with a pushed commit, say),
// made once per run of a test program's build under TMPDIR and copied into each test's
// own folder in process: the steps that make it are not what those tests are about,
// and each test program runs one test per process.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "base/src/file_lock.hpp"

namespace test_support {

// The start of the names of the prepared copies named `name` of this test program (at
// its path: another checkout's is another program), of any build.
inline std::string prepared_family(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return fmt::format("olvet-prepared-{}-{}-{:x}-{}-", name, program.filename().string(),
                     std::hash<std::string>{}(program.string()), ::geteuid());
}

// Where the prepared copy named `name` of this test program's build lives: a rebuilt
// program makes its folders again.
inline std::filesystem::path prepared_folder(const std::string& name) {
  struct stat self {};
  (void)::stat("/proc/self/exe", &self);
  return std::filesystem::temp_directory_path() /
         fmt::format("{}{:x}-{:x}-{:x}", prepared_family(name), static_cast<std::uint64_t>(self.st_ino),
                     static_cast<std::uint64_t>(self.st_size), static_cast<std::uint64_t>(self.st_mtim.tv_sec));
}

// The prepared folder named `name` of this test program's build, filled by `make` (given
// an empty folder of its own) when no test of this build made it yet; empty when `make`
// failed. A test asking while another process makes it waits for that one instead of
// making it too: the tests that share it start together.
inline std::filesystem::path prepared(const std::string& name,
                                      const std::function<bool(const std::filesystem::path&)>& make) {
  namespace fs = std::filesystem;
  const fs::path folder = prepared_folder(name);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return folder;
  const fs::path lock_path = folder.string() + ".lock";
  // Held until this function returns, made or not; without it each test makes its own.
  const base::file_lock::Held turn(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (turn.held()) (void)base::file_lock::lock(turn.fd());
  if (fs::is_directory(folder, ec)) return folder;
  std::string pattern = (folder.parent_path() / (folder.filename().string() + ".making-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  const fs::path making = pattern;
  if (!make(making)) {
    fs::remove_all(making, ec);
    return {};
  }
  // Whole or not at all: the first to finish names it.
  if (::rename(making.c_str(), folder.c_str()) != 0) {
    fs::remove_all(making, ec);
  } else {
    // Those of earlier builds of this program are not used again.
    const std::string own = folder.filename().string();
    const std::string family = prepared_family(name);
    for (const auto& entry : fs::directory_iterator(folder.parent_path(), ec)) {
      const std::string other = entry.path().filename().string();
      if (other.starts_with(own)) continue;
      if (other.starts_with(family) && other.find(".making-") == std::string::npos) fs::remove_all(entry.path(), ec);
    }
  }
  return fs::is_directory(folder, ec) ? folder : fs::path();
}

// Copies the folder `make` fills into `into` (which must not exist yet), making it first
// when no test of this build did (see `prepared`).
inline bool copy_prepared(const std::string& name, const std::function<bool(const std::filesystem::path&)>& make,
                          const std::filesystem::path& into) {
  const std::filesystem::path folder = prepared(name, make);
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::copy(folder, into,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
  return !ec;
}

// `file` with every `from` replaced by `to`: a prepared folder's absolute paths made
// the copy's own.
inline bool replace_in_file(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace test_support
