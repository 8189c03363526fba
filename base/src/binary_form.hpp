#pragma once
// A compact binary form of plain values, for what a program keeps for itself between its
// runs (never for exchange: a reader expects exactly the types its writer had). Integers
// are LEB128 varints (signed ones zigzagged), floats their bits, texts and containers
// their length and then their elements (those of unordered sets and maps in key order,
// so that equal values have one form), optional values and variants a leading tag, and
// a record its members in the order that `binary_fields` lists them.
//
// A record type opts in with a function found by argument-dependent lookup,
//   constexpr auto binary_fields(const T*) { return std::tuple{&T::a, &T::b, ...}; }
// listing every member, each by its pointer or, for one that is not kept (it reads back
// as its default), as `Skipped<&T::c>{}`. The list must name as many members as the
// aggregate has: a member added later and not listed stops the build instead of being
// lost silently.
//
// Reading is checked: short, long or malformed input fails, never reads past its end
// and never reserves more elements than the remaining bytes could hold.
//
// Heavy on templates: include it only in the .cpp files that write or read a form.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace base::binary_form {

class Writer {
 public:
  void unsigned_int(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  void raw(const void* data, std::size_t n) { out_.append(static_cast<const char*>(data), n); }
  void text(std::string_view s) {
    unsigned_int(s.size());
    out_.append(s);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : at_(in.data()), end_(in.data() + in.size()) {}

  bool unsigned_int(std::uint64_t& v) {
    v = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (at_ == end_) return false;
      const auto byte = static_cast<unsigned char>(*at_++);
      // The tenth byte may carry the top bit only.
      if (shift == 63 && byte > 1) return false;
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool raw(void* data, std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) return false;
    std::memcpy(data, at_, n);
    at_ += n;
    return true;
  }
  // A length of elements that each take at least one byte of what remains.
  bool count(std::size_t& n) {
    std::uint64_t v = 0;
    if (!unsigned_int(v) || v > remaining()) return false;
    n = static_cast<std::size_t>(v);
    return true;
  }
  bool text(std::string_view& s) {
    std::size_t n = 0;
    if (!count(n)) return false;
    s = std::string_view(at_, n);
    at_ += n;
    return true;
  }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }
  bool at_end() const { return at_ == end_; }

 private:
  const char* at_;
  const char* end_;
};

template <auto Member>
struct Skipped {};

// ----- the number of members of an aggregate --------------------------------------------

namespace detail {

struct AnyMember {
  template <class T>
  operator T&() const&&;  // never called: only asked whether it would do
};

template <class T, class Sequence>
struct InitialisedBy;
template <class T, std::size_t... I>
struct InitialisedBy<T, std::index_sequence<I...>> {
  template <std::size_t>
  using Any = AnyMember;
  static constexpr bool value = requires { T{Any<I>{}...}; };
};

template <class T, std::size_t N = 0>
constexpr std::size_t aggregate_arity() {
  if constexpr (InitialisedBy<T, std::make_index_sequence<N + 1>>::value) {
    return aggregate_arity<T, N + 1>();
  } else {
    return N;
  }
}

template <class T>
concept Record = requires(const T* p) { binary_fields(p); };

template <class T>
struct IsSkipped : std::false_type {};
template <auto M>
struct IsSkipped<Skipped<M>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
struct IsSharedConst : std::false_type {};
template <class T>
struct IsSharedConst<std::shared_ptr<const T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// Sets and maps, ordered or not: elements added one by one.
template <class T>
concept Associative = requires(T c, typename T::value_type v) {
  typename T::key_type;
  c.insert(std::move(v));
  c.size();
};

template <class T>
concept Unordered = Associative<T> && requires { typename T::hasher; };

template <class K, class V>
const K& key_of(const std::pair<K, V>& e) {
  return e.first;
}
template <class K>
const K& key_of(const K& e) {
  return e;
}

}  // namespace detail

template <class T>
void write(Writer& w, const T& v);
template <class T>
bool read(Reader& r, T& v);

namespace detail {

template <class T>
void write_record(Writer& w, const T& v) {
  constexpr auto fields = binary_fields(static_cast<const T*>(nullptr));
  static_assert(std::tuple_size_v<decltype(fields)> == aggregate_arity<T>(),
                "binary_fields must list every member of the record");
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              using F = std::remove_cvref_t<decltype(field)>;
              if constexpr (!IsSkipped<F>::value) write(w, v.*field);
            }(),
            ...);
      },
      fields);
}

template <class T>
bool read_record(Reader& r, T& v) {
  constexpr auto fields = binary_fields(static_cast<const T*>(nullptr));
  return std::apply(
      [&](const auto&... field) {
        return ([&] {
          using F = std::remove_cvref_t<decltype(field)>;
          if constexpr (IsSkipped<F>::value) {
            return true;
          } else {
            return read(r, v.*field);
          }
        }() && ...);
      },
      fields);
}

template <class V, std::size_t I = 0>
bool read_alternative(Reader& r, V& v, std::size_t index) {
  if constexpr (I < std::variant_size_v<V>) {
    if (index == I) return read(r, v.template emplace<I>());
    return read_alternative<V, I + 1>(r, v, index);
  } else {
    return false;
  }
}

}  // namespace detail

template <class T>
void write(Writer& w, const T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>) {
    w.unsigned_int(v ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    write(w, static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    w.unsigned_int(v);
  } else if constexpr (std::is_integral_v<T>) {
    const auto s = static_cast<std::int64_t>(v);
    w.unsigned_int((static_cast<std::uint64_t>(s) << 1) ^ static_cast<std::uint64_t>(s >> 63));
  } else if constexpr (std::is_same_v<T, float>) {
    w.unsigned_int(std::bit_cast<std::uint32_t>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    w.unsigned_int(std::bit_cast<std::uint64_t>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.text(v);
  } else if constexpr (IsOptional<T>::value) {
    w.unsigned_int(v ? 1 : 0);
    if (v) write(w, *v);
  } else if constexpr (IsSharedConst<T>::value) {
    w.unsigned_int(v ? 1 : 0);
    if (v) write(w, *v);
  } else if constexpr (IsVariant<T>::value) {
    w.unsigned_int(v.index());
    std::visit([&](const auto& alternative) { write(w, alternative); }, v);
  } else if constexpr (IsPair<T>::value) {
    write(w, v.first);
    write(w, v.second);
  } else if constexpr (IsArray<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, unsigned char>) {
      w.raw(v.data(), v.size());
    } else {
      for (const auto& e : v) write(w, e);
    }
  } else if constexpr (Unordered<T>) {
    // In key order, so that equal contents have one form whatever their insertion history.
    std::vector<const typename T::value_type*> in_order;
    in_order.reserve(v.size());
    for (const auto& e : v) in_order.push_back(&e);
    std::sort(in_order.begin(), in_order.end(), [](const auto* a, const auto* b) { return key_of(*a) < key_of(*b); });
    w.unsigned_int(v.size());
    for (const auto* e : in_order) write(w, *e);
  } else if constexpr (IsVector<T>::value || Associative<T>) {
    w.unsigned_int(v.size());
    for (const auto& e : v) write(w, e);
  } else {
    static_assert(Record<T>, "a record needs binary_fields");
    write_record(w, v);
  }
}

template <class T>
bool read(Reader& r, T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>) {
    std::uint64_t n = 0;
    if (!r.unsigned_int(n) || n > 1) return false;
    v = n == 1;
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> n{};
    if (!read(r, n)) return false;
    v = static_cast<T>(n);
    return true;
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    std::uint64_t n = 0;
    if (!r.unsigned_int(n) || n > std::numeric_limits<T>::max()) return false;
    v = static_cast<T>(n);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    std::uint64_t n = 0;
    if (!r.unsigned_int(n)) return false;
    const auto s = static_cast<std::int64_t>((n >> 1) ^ (~(n & 1) + 1));
    if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) return false;
    v = static_cast<T>(s);
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    std::uint64_t n = 0;
    if (!r.unsigned_int(n) || n > UINT32_MAX) return false;
    v = std::bit_cast<float>(static_cast<std::uint32_t>(n));
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    std::uint64_t n = 0;
    if (!r.unsigned_int(n)) return false;
    v = std::bit_cast<double>(n);
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string_view s;
    if (!r.text(s)) return false;
    v.assign(s);
    return true;
  } else if constexpr (IsOptional<T>::value) {
    bool present = false;
    if (!read(r, present)) return false;
    if (!present) {
      v.reset();
      return true;
    }
    return read(r, v.emplace());
  } else if constexpr (IsSharedConst<T>::value) {
    bool present = false;
    if (!read(r, present)) return false;
    if (!present) {
      v.reset();
      return true;
    }
    auto made = std::make_shared<std::remove_const_t<typename T::element_type>>();
    if (!read(r, *made)) return false;
    v = std::move(made);
    return true;
  } else if constexpr (IsVariant<T>::value) {
    std::size_t index = 0;
    if (!r.count(index)) return false;
    return read_alternative(r, v, index);
  } else if constexpr (IsPair<T>::value) {
    return read(r, v.first) && read(r, v.second);
  } else if constexpr (IsArray<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, unsigned char>) {
      return r.raw(v.data(), v.size());
    } else {
      for (auto& e : v) {
        if (!read(r, e)) return false;
      }
      return true;
    }
  } else if constexpr (IsVector<T>::value) {
    std::size_t n = 0;
    if (!r.count(n)) return false;
    v.clear();
    // Grown as elements are read: a length alone never reserves much.
    v.reserve(std::min<std::size_t>(n, 1024));
    for (std::size_t i = 0; i < n; ++i) {
      if (!read(r, v.emplace_back())) return false;
    }
    return true;
  } else if constexpr (Associative<T>) {
    std::size_t n = 0;
    if (!r.count(n)) return false;
    v.clear();
    for (std::size_t i = 0; i < n; ++i) {
      std::remove_const_t<typename T::key_type> key{};
      if constexpr (requires { typename T::mapped_type; }) {
        typename T::mapped_type value{};
        if (!read(r, key) || !read(r, value)) return false;
        v.emplace(std::move(key), std::move(value));
      } else {
        if (!read(r, key)) return false;
        v.insert(std::move(key));
      }
    }
    return true;
  } else {
    static_assert(Record<T>, "a record needs binary_fields");
    return read_record(r, v);
  }
}

// The whole input is one value.
template <class T>
bool read_all(std::string_view bytes, T& v) {
  Reader r(bytes);
  return read(r, v) && r.at_end();
}

}  // namespace base::binary_form
