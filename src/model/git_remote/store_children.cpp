/*
 * Builds and runs the git children of store work and turns their raw output into valid UTF-8 text
 * or lines. Commands come from the runtime's store git, optionally given network credentials or
 * pointed at a temporary index, and run to their end with no time limit.
 */
#include "src/model/git_remote/store_children.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "base/src/unicode.hpp"
#include "src/model/git_remote/remote.hpp"
#include "src/model/git_remote/runtime.hpp"

namespace olvet::model::git_remote::store_children {

namespace fs = std::filesystem;
using base::process::Command;
using base::process::Finished;

std::string text_of(std::string_view bytes) { return base::unicode::trim(base::unicode::to_valid_utf8(bytes)); }

// Blank lines inside are kept but a final line end adds none: "a\r\n\nb\n" gives "a", "", "b".
std::vector<std::string> lines_of(std::string_view bytes, bool trimmed) {
  std::vector<std::string> lines;
  const std::string text = base::unicode::to_valid_utf8(bytes);
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Without the npos case, npos + 1 would wrap to 0 and the loop would never end.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(trimmed ? base::unicode::trim_view(line) : line);
  }
  return lines;
}

// A finished child is returned whatever its exit status, so callers must check that themselves.
base::Result<Finished> run_direct(const Command& command) {
  base::process::Outcome outcome = base::process::run(command);
  if (auto* f = std::get_if<Finished>(&outcome)) return std::move(*f);
  if (auto* e = std::get_if<base::process::Failed>(&outcome)) return base::error(e->message);
  return base::error("git did not finish");  // `run` has no time limit
}

// Only picks a name from process id and clock; no file is created here.
TemporaryIndex::TemporaryIndex(std::string_view prefix) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  path = dir / fmt::format("{}-{}-{}", prefix, ::getpid(), nanos);
}

TemporaryIndex::~TemporaryIndex() {
  std::error_code ec;
  // The error code overload keeps a missing file or failed removal from throwing.
  fs::remove(path, ec);
}

Command TemporaryIndex::on(Command command) const {
  // Git then uses this index instead of the repository's own, so this object must outlive the
  // command's run.
  command.set_env("GIT_INDEX_FILE", path.string());
  return command;
}

Command network_git(const fs::path& root, std::vector<std::string> args) {
  Command c = runtime::store_git(root, std::move(args));
  remote::apply_olvet_network_auth_env(root, c);
  return c;
}

}  // namespace olvet::model::git_remote::store_children
