#include "morvex/src/commands/callers_cmd.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace morvex::commands::callers_cmd {

std::optional<std::filesystem::path> find_on_path(std::initializer_list<std::string_view> names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view dirs(path);
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      for (std::string_view name : names) {
        std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0) return candidate;
      }
    }
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace morvex::commands::callers_cmd
