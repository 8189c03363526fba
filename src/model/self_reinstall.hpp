#pragma once
// Rebuilds and reinstalls the program from a source checkout of its own repository with
// CMake. The installed executable is renamed aside first, never overwritten, so running
// copies keep their image; images set aside by earlier runs are deleted first.
//
// The install prefix is CMAKE_INSTALL_PREFIX when set, else `.local` in the home
// directory (HOME, else USERPROFILE); executables go to its `bin`. The install command
// configures the checkout into `build-reinstall` inside it, builds the `olvet` target
// and runs `cmake --install` with that prefix, always copying, on the terminal's streams.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::self_reinstall {

inline constexpr std::string_view kExecutable = "olvet";
inline constexpr std::string_view kBuildFolder = "build-reinstall";
// The build toolchain's install command, as the reinstall report names it.
inline constexpr std::string_view kInstallCommand = "cmake --install";

struct ReinstallReport {
  std::filesystem::path bin_dir;
  std::string executable;  // "olvet"
  std::vector<std::filesystem::path> cleaned;
  std::optional<std::filesystem::path> moved_aside;
  std::int32_t exit_code = 0;
};

// The install prefix as described above, or an error naming the three variables.
base::Result<std::filesystem::path> install_prefix();

// Deletes every entry of `bin_dir` whose name begins with "olvet.old-"; the paths
// deleted, in listing order. Failures are skipped.
std::vector<std::filesystem::path> clean_left_over_images(const std::filesystem::path& bin_dir);

// "{executable}.old-{seconds since 1970}".
std::filesystem::path aside_path(const std::filesystem::path& executable, std::int64_t unix_seconds);

base::Result<ReinstallReport> reinstall(const std::filesystem::path& checkout);

}  // namespace olvet::model::self_reinstall
