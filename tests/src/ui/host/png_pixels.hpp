#pragma once
// The colour of one pixel of a PNG file the test driver wrote, as "#rrggbb"; empty when
// the file does not read or the point is outside it.

#include <filesystem>
#include <string>

namespace ui_host_test {

std::string png_pixel(const std::filesystem::path& file, int x, int y);

}  // namespace ui_host_test
