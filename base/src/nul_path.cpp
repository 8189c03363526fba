#include "base/src/nul_path.hpp"

namespace base::nul_path {

bool names_no_file(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace base::nul_path
