/*
 * Builds safetensors files in memory and takes them through parse_header, from_bytes and f32. The
 * first test expects parse_header to refuse headers that disagree with the bytes around them, with
 * the exact message. The second reads the same tensors from two layouts of the data and checks
 * that f32 insists on name, type and shape.
 */
#include "src/model/issue_search/embed_safetensors.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "tests/src/model/issue_search/tiny_model.hpp"

namespace {

namespace st = olvet::model::issue_search::embed_safetensors;

// A file of a JSON header (as given) and `data` bytes.
std::string file_of(const std::string& header, const std::string& data) {
  // The header length comes first, as 8 bytes with the lowest first: a header of 300 bytes starts
  // with 2c 01 and six zeros. It counts the header alone, not these 8 bytes or the data.
  std::string out(8, '\0');
  for (int b = 0; b < 8; ++b) out[b] = static_cast<char>((header.size() >> (8 * b)) & 0xFF);
  return out + header + data;
}

TEST(EmbeddingSafetensors, RefusesHeadersThatDoNotMatchTheFile) {
  const std::string data(16, '\0');
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  // Literals with zero bytes are given their length, or std::string would stop at the first zero.
  // In the overflow case 2^32 * 2^32 wraps to 0 in 64 bits, which would seem to fit the 0 bytes of
  // the offsets. Shape [5] does need the 20 bytes its offsets span, but only 16 are there.
  const Case cases[] = {
      {"short", std::string(5, '\0'), "the file has 5 bytes, fewer than the 8 of its header length"},
      {"length past the end", std::string("\xff\0\0\0\0\0\0\0{}", 10),
       "header length 255 runs past the end of the 10-byte file"},
      {"huge length", std::string("\xff\xff\xff\xff\xff\xff\xff\xff{}", 10),
       "header length 18446744073709551615 runs past the end of the 10-byte file"},
      {"not JSON", file_of("{\"a\":", data), "the header is not JSON"},
      {"not an object", file_of("[1]", data), "the header is not a JSON object"},
      {"offsets outside", file_of(R"({"w":{"dtype":"F32","shape":[5],"data_offsets":[0,20]}})", data),
       "tensor \"w\": data offsets [0, 20] lie outside the 16 data bytes"},
      {"offsets reversed", file_of(R"({"w":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})", data),
       "tensor \"w\": data offsets [8, 4] lie outside the 16 data bytes"},
      {"shape against bytes", file_of(R"({"w":{"dtype":"F32","shape":[2,3],"data_offsets":[0,16]}})", data),
       "tensor \"w\": shape [2, 3] of F32 needs other than the 16 bytes of its offsets"},
      {"shape overflowing", file_of(R"({"w":{"dtype":"F32","shape":[4294967296,4294967296,4],"data_offsets":[0,0]}})", data),
       "tensor \"w\": shape [4294967296, 4294967296, 4] of F32 needs other than the 0 bytes of its offsets"},
      {"negative dimension", file_of(R"({"w":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", data),
       "tensor \"w\": a dimension is not a non-negative integer"},
      {"unknown dtype", file_of(R"({"w":{"dtype":"F31","shape":[1],"data_offsets":[0,4]}})", data),
       "tensor \"w\": unknown dtype \"F31\""},
      {"no offsets", file_of(R"({"w":{"dtype":"F32","shape":[1]}})", data), "tensor \"w\": no \"data_offsets\" pair"},
  };
  for (const auto& c : cases) {
    auto h = st::parse_header(c.file);
    ASSERT_FALSE(h.ok()) << c.name;
    EXPECT_EQ(h.message(), c.message) << c.name;
  }
}

TEST(EmbeddingSafetensors, ViewsF32TensorsInPlaceOrAligned) {
  std::map<std::string, tiny_model::RawTensor> tensors = {
      {"a", tiny_model::f32_tensor({2, 2}, {1.5f, -2.0f, 3.25f, 0.0f})},
      {"b", {"I64", {1}, std::string(8, '\0')}},
  };
  // The data is 24 bytes: 16 for the four floats of a and 8 for b. What lies between the first 8
  // bytes and these is the header.
  const std::string aligned = tiny_model::write_safetensors(tensors);
  // The same tensors behind a header of odd length: the data starts unaligned.
  const std::string header = aligned.substr(8, aligned.size() - 8 - 24);
  const std::string data = aligned.substr(aligned.size() - 24);
  // A space after the JSON leaves its meaning unchanged, and the offsets stay right because they
  // count from the start of the data.
  for (const std::string& file : {aligned, file_of(header + " ", data)}) {
    auto h = st::parse_header(file);
    ASSERT_TRUE(h.ok()) << h.message();
    // The parsed header is moved away here, so h must not be read again. The file string outlives
    // w within each pass.
    auto w = st::from_bytes(file, std::move(*h));
    auto a = w.f32("a", {2, 2});
    ASSERT_TRUE(a.ok()) << a.message();
    EXPECT_EQ(std::vector<float>(a->begin(), a->end()), (std::vector<float>{1.5f, -2.0f, 3.25f, 0.0f}));
    // Four values would fill [4] as well, but the shape has to match exactly, not just the count.
    EXPECT_EQ(w.f32("a", {4}).message(), "tensor \"a\" has shape [2, 2], expected [4]");
    EXPECT_EQ(w.f32("b", {1}).message(), "tensor \"b\" is I64, not F32");
    EXPECT_EQ(w.f32("c", {1}).message(), "tensor \"c\" is missing");
  }
}

}  // namespace
