#include "base/src/binary_form.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace form = base::binary_form;

namespace sample {

enum class Colour : std::uint8_t { Red, Green = 7 };

struct Inner {
  std::string name;
  std::optional<std::int64_t> offset;
  friend bool operator==(const Inner&, const Inner&) = default;
};
constexpr auto binary_fields(const Inner*) { return std::tuple{&Inner::name, &Inner::offset}; }

struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
constexpr auto binary_fields(const Empty*) { return std::tuple{}; }

struct Outer {
  bool flag = false;
  Colour colour = Colour::Red;
  std::uint64_t big = 0;
  std::int32_t small = 0;
  float ratio = 0;
  double weight = 0;
  std::array<unsigned char, 4> digest{};
  std::vector<Inner> inners;
  std::map<std::string, std::vector<std::string>> by_name;
  std::set<std::string, std::less<>> names;
  std::unordered_map<std::string, std::uint32_t> counts;
  std::variant<Empty, std::string, Inner> either;
  std::pair<std::uint64_t, std::uint64_t> span;
  std::shared_ptr<const Inner> shared;
  std::string not_kept = "default";
  friend bool operator==(const Outer& a, const Outer& b) {
    const bool shared_same = (a.shared == nullptr) == (b.shared == nullptr) && (!a.shared || *a.shared == *b.shared);
    return a.flag == b.flag && a.colour == b.colour && a.big == b.big && a.small == b.small && a.ratio == b.ratio &&
           a.weight == b.weight && a.digest == b.digest && a.inners == b.inners && a.by_name == b.by_name &&
           a.names == b.names && a.counts == b.counts && a.either == b.either && a.span == b.span && shared_same &&
           a.not_kept == b.not_kept;
  }
};
constexpr auto binary_fields(const Outer*) {
  return std::tuple{&Outer::flag,  &Outer::colour, &Outer::big,    &Outer::small,   &Outer::ratio,
                    &Outer::weight, &Outer::digest, &Outer::inners, &Outer::by_name, &Outer::names,
                    &Outer::counts, &Outer::either, &Outer::span,   &Outer::shared,  form::Skipped<&Outer::not_kept>{}};
}

Outer full() {
  Outer o;
  o.flag = true;
  o.colour = Colour::Green;
  o.big = std::numeric_limits<std::uint64_t>::max();
  o.small = std::numeric_limits<std::int32_t>::min();
  o.ratio = -0.25f;
  o.weight = 1e300;
  o.digest = {1, 0, 255, 128};
  o.inners = {{"a", std::nullopt}, {"", -1}, {std::string("nul\0inside", 10), std::numeric_limits<std::int64_t>::max()}};
  o.by_name = {{"x", {"1", "2"}}, {"y", {}}};
  o.names = {"b", "a"};
  o.counts = {{"k", 3}, {"l", 0}};
  o.either = Inner{"chosen", 5};
  o.span = {1, 1u << 20};
  o.shared = std::make_shared<const Inner>(Inner{"shared", 9});
  return o;
}

template <class T>
std::string bytes_of(const T& o) {
  form::Writer w;
  form::write(w, o);
  return w.bytes();
}

}  // namespace sample

TEST(BinaryForm, EveryKindOfValueReadsBackAsWritten) {
  const sample::Outer o = sample::full();
  sample::Outer back;
  back.not_kept = "default";
  ASSERT_TRUE(form::read_all(sample::bytes_of(o), back));
  sample::Outer want = o;
  EXPECT_EQ(back, want);

  // Defaults, an empty alternative, a member not kept.
  sample::Outer plain;
  plain.not_kept = "changed";
  sample::Outer read_plain;
  ASSERT_TRUE(form::read_all(sample::bytes_of(plain), read_plain));
  EXPECT_EQ(read_plain.not_kept, "default");
  read_plain.not_kept = "changed";
  EXPECT_EQ(read_plain, plain);
}

// Equal values have one form: an unordered map's or set's whatever the order its
// elements came in, as a reader that compares forms needs.
TEST(BinaryForm, EqualUnorderedContainersHaveOneForm) {
  std::unordered_map<std::string, std::uint32_t> forwards;
  std::unordered_map<std::string, std::uint32_t> backwards;
  std::unordered_set<std::uint64_t> up;
  std::unordered_set<std::uint64_t> down;
  for (std::uint32_t i = 0; i < 500; ++i) {
    forwards.emplace("key " + std::to_string(i), i);
    backwards.emplace("key " + std::to_string(499 - i), 499 - i);
    up.insert(i * 7919u);
    down.insert((499 - i) * 7919u);
  }
  backwards.rehash(4096);
  ASSERT_EQ(forwards, backwards);
  EXPECT_EQ(sample::bytes_of(forwards), sample::bytes_of(backwards));
  EXPECT_EQ(sample::bytes_of(up), sample::bytes_of(down));
  // And a map read back writes the bytes it came from.
  std::unordered_map<std::string, std::uint32_t> back;
  ASSERT_TRUE(form::read_all(sample::bytes_of(backwards), back));
  EXPECT_EQ(sample::bytes_of(back), sample::bytes_of(forwards));
}

// Whatever the bytes, a read ends: a cut or altered input fails or gives some value, but
// never reads beyond its end nor reserves what it could not hold.
TEST(BinaryForm, DamagedInputFailsWithoutReadingPastItsEnd) {
  const std::string bytes = sample::bytes_of(sample::full());
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    sample::Outer v;
    // A copy of exactly `cut` bytes, so that a read beyond it shows under a sanitizer.
    const std::unique_ptr<char[]> part(new char[cut == 0 ? 1 : cut]);
    std::memcpy(part.get(), bytes.data(), cut);
    EXPECT_FALSE(form::read_all(std::string_view(part.get(), cut), v)) << "cut at " << cut;
  }
  EXPECT_FALSE(form::read_all(bytes + "x", *std::make_unique<sample::Outer>())) << "trailing bytes";
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string altered = bytes;
      altered[at] = static_cast<char>(static_cast<unsigned char>(altered[at]) ^ flip);
      sample::Outer v;
      (void)form::read_all(altered, v);
    }
  }
  // A length far beyond the input, a variant index beyond its alternatives, a bool of 2,
  // a number out of its type's range, a varint that never ends.
  const auto fails = [](std::string in, auto value) { return !form::read_all(in, value); };
  EXPECT_TRUE(fails(std::string("\xff\xff\xff\xff\x0f", 5), std::vector<std::uint64_t>{}));
  EXPECT_TRUE(fails(std::string("\x03", 1), std::variant<std::uint8_t, bool>{}));
  EXPECT_TRUE(fails(std::string("\x02", 1), false));
  EXPECT_TRUE(fails(std::string("\x80\x02", 2), std::uint8_t{}));
  EXPECT_TRUE(fails(std::string(11, '\xff'), std::uint64_t{}));
}
