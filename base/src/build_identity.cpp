/*
 * Produces a string that identifies the running executable, computed on the first call of
 * this_program and handed out unchanged afterwards. The GNU build id is preferred and read from
 * the program's own notes as they lie in memory; when no such note is found, the device, inode,
 * size and modification time of the executable file take its place.
 */
#include "base/src/build_identity.hpp"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "base/src/file_stamp.hpp"
#include "base/src/sha256.hpp"

namespace base::build_identity {

namespace {

constexpr std::uint32_t kBuildIdNote = NT_GNU_BUILD_ID;

// The build id among the notes of the main program's segments, as hexadecimal digits.
int find_build_id(struct dl_phdr_info* info, std::size_t, void* out) {
  auto* found = static_cast<std::string*>(out);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
    std::size_t left = segment.p_memsz;
    while (left >= sizeof(ElfW(Nhdr))) {
      ElfW(Nhdr) note;
      std::memcpy(&note, at, sizeof note);
      // Name and descriptor are each padded to four bytes: a descriptor of 5 bytes takes (5 + 3) &
      // ~3 = 8, and the next note starts after the padding.
      const std::size_t name_size = (note.n_namesz + 3u) & ~std::size_t{3};
      const std::size_t desc_size = (note.n_descsz + 3u) & ~std::size_t{3};
      const std::size_t whole = sizeof note + name_size + desc_size;
      // A note that claims more bytes than the segment has left ends the walk of this segment.
      if (whole > left) break;
      const auto* name = at + sizeof note;
      if (note.n_type == kBuildIdNote && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 && note.n_descsz > 0) {
        sha256::append_hex(*found, std::span<const std::uint8_t>(name + name_size, note.n_descsz));
        return 1;
      }
      at += whole;
      left -= whole;
    }
  }
  return 1;  // the first object is the main program: stop there
}

std::string compute() {
  std::string id;
  dl_iterate_phdr(find_build_id, &id);
  if (!id.empty()) return "build-id:" + id;
  struct stat st {};
  if (::stat("/proc/self/exe", &st) == 0) {
    return fmt::format("file:{}:{}:{}:{}", st.st_dev, st.st_ino, st.st_size, file_stamp::nanoseconds(st.st_mtim));
  }
  return {};
}

}  // namespace

const std::string& this_program() {
  static const std::string identity = compute();
  return identity;
}

}  // namespace base::build_identity
