/*
 * Reads tensors out of a safetensors file, without copying them where alignment allows. `map_file`
 * maps the file and hands its bytes to `parse_header`, which has `read_tensor` check each tensor
 * entry against the size of the data section; `WeightsFile::f32` relies on those checks when it
 * turns a byte range into a float view. The bytes and any aligned copies belong to one `Mapping`,
 * shared by copies of the `WeightsFile`, and views are valid only while it lives. `from_bytes`
 * checks nothing, so its header must come from `parse_header` over the same bytes.
 */
#include "src/model/issue_search/embed_safetensors.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/owned_fd.hpp"

namespace olvet::model::issue_search::embed_safetensors {

// Owns the bytes behind the views: either an `mmap` region or the text in `owned`, with `data`
// pointing at whichever it is. Copying is off because a second destructor would unmap the region
// again, and a copied `data` would point into the other object's text.
struct Mapping {
  const char* data = nullptr;
  std::size_t size = 0;
  bool mapped = false;
  std::string owned;
  // Tensors the file places at an offset that is not a multiple of 4, copied once.
  std::vector<std::unique_ptr<float[]>> aligned_copies;

  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (mapped) ::munmap(const_cast<char*>(data), size);
  }
};

namespace {

// Bytes per element of every element type the format defines.
std::uint64_t element_size(std::string_view dtype) {
  static constexpr std::pair<std::string_view, std::uint64_t> kSizes[] = {
      {"BOOL", 1}, {"U8", 1},  {"I8", 1},  {"F8_E5M2", 1}, {"F8_E4M3", 1}, {"I16", 2},
      {"U16", 2},  {"F16", 2}, {"BF16", 2}, {"I32", 4},    {"U32", 4},     {"F32", 4},
      {"F64", 8},  {"I64", 8}, {"U64", 8}};
  for (const auto& [name, size] : kSizes) {
    if (name == dtype) return size;
  }
  return 0;
}

std::string shape_text(const std::vector<std::uint64_t>& shape) {
  return fmt::format("[{}]", fmt::join(shape, ", "));
}

base::Result<std::uint64_t> read_u64(const nlohmann::json& v, std::string_view what) {
  if (!v.is_number_unsigned()) {
    return base::error(fmt::format("{} is not a non-negative integer", what));
  }
  return v.get<std::uint64_t>();
}

base::Result<TensorInfo> read_tensor(const std::string& name, const nlohmann::json& v,
                                     std::uint64_t data_size) {
  auto fail = [&](std::string why) {
    return base::error(fmt::format("tensor \"{}\": {}", name, why));
  };
  if (!v.is_object()) return fail("its entry is not an object");
  TensorInfo t;
  auto dtype = v.find("dtype");
  if (dtype == v.end() || !dtype->is_string()) return fail("no \"dtype\" text");
  t.dtype = dtype->get<std::string>();
  const std::uint64_t esize = element_size(t.dtype);
  if (esize == 0) return fail(fmt::format("unknown dtype \"{}\"", t.dtype));
  auto shape = v.find("shape");
  if (shape == v.end() || !shape->is_array()) return fail("no \"shape\" array");
  std::uint64_t bytes = esize;
  for (const auto& d : *shape) {
    auto n = read_u64(d, "a dimension");
    if (!n) return fail(n.message());
    t.shape.push_back(*n);
    // Testing by division keeps the product from wrapping. For F32 `[2, 3]` over 24 data bytes,
    // `bytes` goes 4, 8, 24; over 20, 8 exceeds 20 / 3 = 6 and `bytes` becomes 21, which no range
    // inside the section can equal. A zero dimension skips the division and gives 0 bytes.
    if (*n != 0 && bytes > data_size / *n) {
      // Larger than the whole data section: cannot match its byte range.
      bytes = data_size + 1;
    } else {
      bytes *= *n;
    }
  }
  auto offsets = v.find("data_offsets");
  if (offsets == v.end() || !offsets->is_array() || offsets->size() != 2) {
    return fail("no \"data_offsets\" pair");
  }
  auto begin = read_u64((*offsets)[0], "an offset");
  if (!begin) return fail(begin.message());
  auto end = read_u64((*offsets)[1], "an offset");
  if (!end) return fail(end.message());
  t.begin = *begin;
  t.end = *end;
  if (t.begin > t.end || t.end > data_size) {
    return fail(fmt::format("data offsets [{}, {}] lie outside the {} data bytes", t.begin,
                            t.end, data_size));
  }
  if (bytes != t.end - t.begin) {
    return fail(fmt::format("shape {} of {} needs other than the {} bytes of its offsets",
                            shape_text(t.shape), t.dtype, t.end - t.begin));
  }
  return t;
}

}  // namespace

base::Result<Header> parse_header(std::string_view file) {
  if (file.size() < 8) {
    return base::error(fmt::format("the file has {} bytes, fewer than the 8 of its header length",
                                   file.size()));
  }
  std::uint64_t n = 0;
  // Goes from the last byte to the first because the length is little-endian: bytes `10 01`
  // followed by six zeros give 0x0110, which is 272. The cast stops a byte of 0x80 or more from
  // being sign-extended over the higher bits.
  for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(file[i]);
  // Compared with the size minus 8, not as `8 + n`, which could wrap for a huge length.
  if (n > file.size() - 8) {
    return base::error(fmt::format("header length {} runs past the end of the {}-byte file", n,
                                   file.size()));
  }
  Header h;
  h.data_start = 8 + n;
  const std::uint64_t data_size = file.size() - h.data_start;
  nlohmann::json j = nlohmann::json::parse(file.substr(8, n), nullptr, false);
  if (j.is_discarded()) return base::error("the header is not JSON");
  if (!j.is_object()) return base::error("the header is not a JSON object");
  for (const auto& [name, v] : j.items()) {
    if (name == "__metadata__") continue;
    auto t = read_tensor(name, v, data_size);
    if (!t) return t.error();
    h.tensors.emplace(name, std::move(*t));
  }
  return h;
}

bool WeightsFile::has(std::string_view name) const {
  return header.tensors.find(name) != header.tensors.end();
}

base::Result<std::span<const float>> WeightsFile::f32(std::string_view name,
                                                      const std::vector<std::uint64_t>& shape) {
  auto it = header.tensors.find(name);
  if (it == header.tensors.end()) {
    return base::error(fmt::format("tensor \"{}\" is missing", name));
  }
  const TensorInfo& t = it->second;
  if (t.dtype != "F32") {
    return base::error(fmt::format("tensor \"{}\" is {}, not F32", name, t.dtype));
  }
  if (t.shape != shape) {
    return base::error(fmt::format("tensor \"{}\" has shape {}, expected {}", name,
                                   shape_text(t.shape), shape_text(shape)));
  }
  // For F32, `read_tensor` made sure the range holds exactly 4 bytes per element, so the division
  // leaves no rest.
  const std::size_t count = static_cast<std::size_t>((t.end - t.begin) / 4);
  const char* at = mapping->data + header.data_start + t.begin;
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(float) == 0) {
    return std::span<const float>(reinterpret_cast<const float*>(at), count);
  }
  auto copy = std::make_unique<float[]>(count);
  std::memcpy(copy.get(), at, count * sizeof(float));
  // Taken before the move below, which hands over the pointer but leaves the floats where they
  // are; growing the list later does not move them either.
  std::span<const float> view(copy.get(), count);
  mapping->aligned_copies.push_back(std::move(copy));
  return view;
}

base::Result<WeightsFile> map_file(const std::filesystem::path& path) {
  auto fail = [&](std::string why) {
    return base::error(fmt::format("{}: {}", path.string(), why));
  };
  const base::owned_fd::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  auto mapping = std::make_shared<Mapping>();
  mapping->size = static_cast<std::size_t>(st.st_size);
  // `mmap` refuses a length of 0, so an empty file stays unmapped and `parse_header` reports that
  // its header length is missing.
  if (mapping->size > 0) {
    void* p = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p == MAP_FAILED) return fail(std::strerror(errno));
    mapping->data = static_cast<const char*>(p);
    // Set only after the mapping succeeded, so the destructor never unmaps a failed address. The
    // region outlives the descriptor, which closes on return.
    mapping->mapped = true;
  }
  auto header = parse_header(std::string_view(mapping->data ? mapping->data : "", mapping->size));
  if (!header) return fail(header.message());
  return WeightsFile{std::move(mapping), std::move(*header)};
}

WeightsFile from_bytes(std::string bytes, Header header) {
  auto mapping = std::make_shared<Mapping>();
  mapping->owned = std::move(bytes);
  // Read from `owned` after the move: a short text can live inside the string object itself, so an
  // address taken before the move could be wrong.
  mapping->data = mapping->owned.data();
  mapping->size = mapping->owned.size();
  return WeightsFile{std::move(mapping), std::move(header)};
}

}  // namespace olvet::model::issue_search::embed_safetensors
