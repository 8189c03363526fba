/*
 * Decodes the whole PNG with libpng's simplified API on every call, then formats one pixel from
 * the buffer.
 */
#include "tests/src/ui/host/png_pixels.hpp"

#include <png.h>

#include <cstdio>
#include <vector>

namespace ui_host_test {

std::string png_pixel(const std::filesystem::path& file, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
  // Must precede the sizing and the read: both take three bytes a pixel from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  if (x < 0 || y < 0 || static_cast<png_uint_32>(x) >= image.width || static_cast<png_uint_32>(y) >= image.height) {
    return {};
  }
  // Rows are packed, top first: width 1440, x 2, y 1 gives (1440 + 2) * 3 = 4326.
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3;
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", pixels[at], pixels[at + 1], pixels[at + 2]);
  return text;
}

}  // namespace ui_host_test
