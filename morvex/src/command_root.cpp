/*
 * Answers questions about a parsed command by visiting its variant and testing at compile time
 * which fields each command struct has. The helper templates pick the root, the write mark and the
 * path fields, so a new struct with the usual field names is mostly handled without a change here.
 * `architecture` is a group whose fields sit in its leaf, so it needs a case of its own in each
 * helper.
 */
#include "morvex/src/command_root.hpp"

#include <concepts>
#include <cstring>
#include <type_traits>
#include <variant>

namespace morvex::command_root {

namespace fs = std::filesystem;
namespace c = cli::commands;

namespace {

// The command structs that write into the repository say so.
template <class T>
constexpr bool kWrites = requires { T::writes; };

// A new sub-command without a `root` field does not compile until it is listed in the first
// branch. `override` is listed although its leaf has a root, which is ignored here.
template <class T>
fs::path root_of(const T& command) {
  if constexpr (std::is_same_v<T, c::Concat> || std::is_same_v<T, c::Analyze> ||
                std::is_same_v<T, c::InstallProtocol> || std::is_same_v<T, c::Override>) {
    return ".";
  } else if constexpr (std::is_same_v<T, c::Architecture>) {
    return std::visit([](const auto& leaf) { return leaf.root; }, command.command);
  } else {
    return command.root;
  }
}

// "src/a.cpp" against "/w" becomes "/w/src/a.cpp"; ".." parts are kept as they are.
void anchor(fs::path& path, const fs::path& cwd) {
  if (path.is_relative()) path = cwd / path;
}

template <class T>
void anchor_fields(T& command, const fs::path& cwd) {
  if constexpr (requires { command.root; }) anchor(command.root, cwd);
  // Only a `file` held as a path is anchored. Where it is text, as in `inspect` or `callers`, it
  // stays as typed.
  if constexpr (requires { { command.file } -> std::same_as<fs::path&>; }) anchor(command.file, cwd);
  if constexpr (requires { command.output; }) {
    if (command.output) anchor(*command.output, cwd);
  }
  if constexpr (requires { command.chat_output; }) {
    if (command.chat_output) anchor(*command.chat_output, cwd);
  }
  if constexpr (requires { command.paths; }) {
    for (fs::path& path : command.paths) anchor(path, cwd);
  }
  if constexpr (std::is_same_v<T, c::Architecture>) {
    std::visit([&](auto& leaf) { anchor(leaf.root, cwd); }, command.command);
  }
}

}  // namespace

bool authorised(const char* value) {
  return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0 ||
                              std::strcmp(value, "TRUE") == 0);
}

bool is_write_command(const cli::Commands& command) {
  // The group struct carries no `writes` mark, so its leaf decides.
  if (const auto* group = std::get_if<c::Architecture>(&command)) {
    return std::holds_alternative<cli::architecture::Generate>(group->command);
  }
  return std::visit([](const auto& leaf) { return kWrites<std::remove_cvref_t<decltype(leaf)>>; }, command);
}

fs::path command_root(const cli::Commands& command) {
  return std::visit([](const auto& leaf) { return root_of(leaf); }, command);
}

void anchor_relative_paths(cli::Commands& command, const fs::path& cwd) {
  // Compared as written: "./" is not "." and does get anchored.
  if (command_root(command) == fs::path(".")) return;
  std::visit([&](auto& leaf) { anchor_fields(leaf, cwd); }, command);
}

}  // namespace morvex::command_root
