#pragma once
// A reader of the safetensors weights format: an 8-byte little-endian header length,
// a JSON header naming each tensor's element type, shape and byte range, then the
// data. The file is mapped into memory and its tensors are viewed in place; every
// offset and shape is checked against the file before anything is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.hpp"

namespace olvet::model::issue_search::embed_safetensors {

struct TensorInfo {
  std::string dtype;                 // "F32", "I64", ...
  std::vector<std::uint64_t> shape;  // row-major
  std::uint64_t begin = 0;           // byte range inside the data section
  std::uint64_t end = 0;
};

// The header of a weights file, checked against the file's size.
struct Header {
  std::map<std::string, TensorInfo, std::less<>> tensors;
  std::uint64_t data_start = 0;  // offset of the data section in the file
};

// Reads and checks the header of the file bytes `file` (the whole file).
base::Result<Header> parse_header(std::string_view file);

struct Mapping;

// A weights file mapped into memory, with its checked header.
struct WeightsFile {
  std::shared_ptr<Mapping> mapping;
  Header header;

  // The F32 tensor's values, viewed in place (copied once when the file places them
  // unaligned). Fails when the tensor is missing, not F32 or of another shape.
  // The view lives as long as `mapping`.
  base::Result<std::span<const float>> f32(std::string_view name,
                                           const std::vector<std::uint64_t>& shape);
  bool has(std::string_view name) const;
};

// Maps the file read-only and checks its header; the error names the path.
base::Result<WeightsFile> map_file(const std::filesystem::path& path);

// The same over bytes already in memory (kept alive by the result).
WeightsFile from_bytes(std::string bytes, Header header);

}  // namespace olvet::model::issue_search::embed_safetensors
